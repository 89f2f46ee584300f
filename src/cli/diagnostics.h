#pragma once

// Messages on standard error. Standard output is flushed first, so that when
// both streams go to one file (bckinfo a b >log 2>&1) the lines stand in the
// order in which they were written.

#include <cstdio>

namespace bckinfo::cli {

// Standard error, with standard output flushed before it is used.
std::FILE* diagnosticStream();

// Flushes standard output; returns 0 when everything written to it so far
// has arrived, else the error number of the first write that failed.
int flushStandardOutput();

// "label: text\n", the form perror writes.
void writePerrorForm(const char* label, const char* text);

// The same with the text of the error number errorNumber.
void writePerror(const char* label, int errorNumber);

}  // namespace bckinfo::cli
