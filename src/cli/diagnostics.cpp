#include "cli/diagnostics.h"

#include <cstring>

namespace bckinfo::cli {

std::FILE* diagnosticStream() {
  std::fflush(stdout);
  return stderr;
}

void writePerrorForm(const char* label, const char* text) {
  std::fprintf(diagnosticStream(), "%s: %s\n", label, text);
}

void writePerror(const char* label, int errorNumber) {
  writePerrorForm(label, std::strerror(errorNumber));
}

}  // namespace bckinfo::cli
