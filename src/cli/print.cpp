#include "cli/print.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace bckinfo {
namespace {

// Text printed but not yet handed to standard output. Handing it over a
// few kilobytes at a time, instead of once per line, saves most of the cost
// of stdio's per-call work. On a terminal each call's text goes straight
// on, so that nothing is held back from the user.
char pending[16384];
bool terminalKnown = false;  // held.heldBack says which

}  // namespace

namespace printing {

HeldText held = {pending, pending + sizeof pending, false};

void handOnHeld() {
  if (held.next != pending) {
    std::fwrite(pending, 1, static_cast<std::size_t>(held.next - pending), stdout);
    held.next = pending;
  }
}

void passOnUnlessHeldBack() {
  if (!terminalKnown) {
    terminalKnown = true;
    held.heldBack = isatty(STDOUT_FILENO) == 0;
  }
  if (!held.heldBack) {
    handOnHeld();
  }
}

char* putText(char* out, const char* text, std::size_t limit, std::size_t width) {
  const std::size_t length = strnlen(text, limit);
  const std::size_t padding = width > length ? width - length : 0;
  if (padding + length > static_cast<std::size_t>(held.end - out)) {
    held.next = out;
    handOnHeld();
    out = held.next;
    if (padding + length > sizeof pending) {
      // Longer than the whole buffer: straight on, after what was held.
      for (std::size_t i = 0; i < padding; ++i) std::fputc(' ', stdout);
      std::fwrite(text, 1, length, stdout);
      return out;
    }
  }
  if (padding > 0) {
    out = static_cast<char*>(std::memset(out, ' ', padding)) + padding;
  }
  copyBytes(out, text, length);
  return out + length;
}

}  // namespace printing

void flushPrinted() { printing::handOnHeld(); }

}  // namespace bckinfo
