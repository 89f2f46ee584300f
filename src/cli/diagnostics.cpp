#include "cli/diagnostics.h"

#include <cerrno>
#include <cstring>

#include "cli/print.h"

namespace bckinfo::cli {
namespace {

// The first error met while flushing standard output. Later flushes may
// find nothing left to write, so the error is kept from the first.
int standardOutputError = 0;

}  // namespace

int flushStandardOutput() {
  flushPrinted();
  if (std::fflush(stdout) != 0 && standardOutputError == 0) {
    standardOutputError = errno != 0 ? errno : EIO;
  }
  if (standardOutputError == 0 && std::ferror(stdout)) {
    standardOutputError = EIO;
  }
  return standardOutputError;
}

std::FILE* diagnosticStream() {
  flushStandardOutput();
  return stderr;
}

void writePerrorForm(const char* label, const char* text) {
  std::fprintf(diagnosticStream(), "%s: %s\n", label, text);
}

void writePerror(const char* label, int errorNumber) {
  writePerrorForm(label, std::strerror(errorNumber));
}

}  // namespace bckinfo::cli
