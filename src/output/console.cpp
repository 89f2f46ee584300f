#include "output/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "output/terminal.h"

namespace bckinfo::output {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to say that standard error failed
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void writeMessageTo(int fd, std::string_view label, std::string_view text) {
  std::string line;
  line.reserve(label.size() + text.size() + 3);
  line.append(label).append(": ").append(text).push_back('\n');
  writeAll(fd, line);
}

}  // namespace

void writeMessage(std::string_view label, std::string_view text) {
  writeMessageTo(STDERR_FILENO, label, text);
}

Console::Console(int outputFd, int errorFd)
    : out_(outputFd), errorFd_(errorFd), errorTerminal_(isatty(errorFd) == 1) {
  if (out_.terminal() || errorTerminal_) {
    utf8_ = localeIsUtf8();
    out_.setUtf8(utf8_);
  }
}

void Console::message(std::string_view label, std::string_view text) {
  out_.flush();
  if (errorTerminal_) {
    writeMessageTo(errorFd_, escapeFileName(label, utf8_), text);
  } else {
    writeMessageTo(errorFd_, label, text);
  }
}

void Console::messageText(std::string_view text) {
  out_.flush();
  writeAll(errorFd_, text);
}

}  // namespace bckinfo::output
