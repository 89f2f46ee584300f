// libFuzzer target: the input is one saveset, taken through everything the
// program does with an opened operand (block header, backup summary record,
// summary report, volume summary record, volume section), once without and
// once with -v. AddressSanitizer then proves that no input makes the reader
// touch a byte outside what was read.
//
// A short read ends the program; here it jumps back to the harness instead,
// so that fuzzing goes on. Nothing between the harness and the jump owns
// anything that a destructor would have to release.

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "cli/driver.h"
#include "cli/modes.h"
#include "saveset/input.h"
#include "saveset/reader.h"

namespace {

std::jmp_buf harness;

[[noreturn]] void backToHarness() { std::longjmp(harness, 1); }

void summariseOnce(const std::uint8_t* data, std::size_t size, int verbose) {
  bckinfo::cli::verboseMode = verbose;
  bckinfo::saveset::SavesetStream stream;
  bckinfo::saveset::openMemorySaveset(stream, bckinfo::saveset::Bytes(data, size));
  if (setjmp(harness) == 0) {
    bckinfo::cli::summariseSaveset(stream);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reports are not looked at; keep them off the terminal.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    return 1;
  }
  bckinfo::saveset::setFatalReadExit(backToHarness);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  summariseOnce(data, size, 0);
  summariseOnce(data, size, 1);
  return 0;
}
