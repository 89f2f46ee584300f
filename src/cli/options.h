#pragma once

// The option scanner: single letters after a hyphen, several letters behind
// one hyphen, a letter followed by ':' in the accepted letters takes an
// argument. Scanning stops at the first argument that is not an option (a
// lone hyphen is one: it names standard input), and at one that begins with
// two hyphens (consumed). One scan per process: the state below is never reset.

namespace bckinfo::cli {

extern int optionIndex;              // argument to scan next; afterwards, the first operand
extern const char* optionCursor;     // next letter inside a group, or null between arguments
extern const char* optionArgument;   // argument of the last letter that takes one, else null
extern int optionErrorReporting;     // non-zero: errors are reported on standard error

constexpr int kEndOfOptions = -1;

// The next option letter (0 to 255), '?' on an error, kEndOfOptions when the
// options end.
int nextOption(int argc, char* const argv[], const char* optionLetters);

}  // namespace bckinfo::cli
