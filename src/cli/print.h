#pragma once

// Formatted writes to standard output.
//
// print() takes the printf format strings of the reports and dumps and
// writes exactly what std::printf would, through the same buffered
// standard output. It handles the conversions the program uses itself, %d,
// %u, %o, %x and %c (with a 0 flag and a width), %s and %.*s, and the ll
// length, and parses each format string once; any other form goes to
// vfprintf. The compiler checks every call's arguments as for printf.
//
// It exists for speed: a -v dump is a few hundred short lines per saveset,
// and the C library's general printf spends most of the run time parsing
// and setting up for each of them. print() costs a fraction of that, which
// keeps a run over thousands of savesets close to the cost of reading them.
// It also holds its text and passes it on a few kilobytes at a time (at once
// when standard output is a terminal, so that nothing is held back there).

namespace bckinfo {

// format must be a string literal, or at least stay unchanged at its
// address for the rest of the run: its parsed form is kept by address.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands what print() holds to standard output (stdio's buffer). Everything
// that flushes standard output calls this first.
void flushPrinted();

}  // namespace bckinfo
