/*
 * Keeps standard output, messages and a status line in the order they were made. A message goes
 * through writeError(), which erases the status, flushes out_ and only then writes the line, or
 * stores it when recording. replay() sends a recording through the same path of another console.
 * statusShown_ links the parts: drawStatus() sets it, and a later call blanks that many
 * characters.
 */
#include "output/console.h"

#include <cerrno>
#include <string>

#include "output/terminal.h"
#include "platform/platform.h"

namespace bckinfo::output {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const std::ptrdiff_t n = platform::writeSome(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to say that standard error failed
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string messageLine(std::string_view label, std::string_view text) {
  std::string line;
  line.reserve(label.size() + text.size() + 3);
  line.append(label).append(": ").append(text).push_back('\n');
  return line;
}

}  // namespace

void writeMessage(std::string_view label, std::string_view text) {
  writeAll(platform::kStandardError, messageLine(label, text));
}

Console::Console(int outputFd, int errorFd)
    : out_(outputFd), errorFd_(errorFd), errorTerminal_(platform::isTerminal(errorFd)) {
  if (out_.terminal() || errorTerminal_) {
    utf8_ = platform::terminalTakesUtf8();
    out_.setUtf8(utf8_);
  }
  if (out_.terminal() && errorTerminal_) {
    out_.beforeTerminalWrite(
        [](void* console) {
          Console& self = *static_cast<Console*>(console);
          // This runs inside out_.flush() while the text is still held, so status() would flush
          // again and come back here without end; drawStatus() leaves out_ alone.
          if (self.statusShown_ > 0) self.drawStatus({});
        },
        this);
  }
}

Console::Console(Recording& recording, const Console& like, std::size_t limit)
    : out_(recording.output, like.out_.terminal(), like.out_.utf8(), limit),
      errorFd_(-1),
      errorTerminal_(like.errorTerminal_),
      utf8_(like.utf8_),
      recording_(&recording),
      limit_(limit) {}

void Console::message(std::string_view label, std::string_view text) {
  writeError(messageLine(errorTerminal_ ? escapeFileName(label, utf8_) : std::string(label), text));
}

void Console::messageText(std::string_view text) { writeError(text); }

void Console::status(std::string_view line) {
  out_.flushIfTerminal();
  drawStatus(line);
}

void Console::drawStatus(std::string_view line) {
  // What fits on one line of the terminal, short of its last column: a
  // line that wraps could not be written over. A character is a byte that
  // does not go on one begun before it.
  const std::size_t columns = platform::terminalColumns(errorFd_);
  const std::size_t room = (columns > 1 ? columns : 80) - 1;
  std::size_t characters = 0;
  std::size_t end = 0;
  for (; end < line.size(); ++end) {
    if ((static_cast<unsigned char>(line[end]) & 0xc0) == 0x80) continue;
    // Tested only where a character begins, so a UTF-8 sequence is not cut in two.
    if (characters == room) break;
    ++characters;
  }
  std::string text = "\r";
  text.append(line.substr(0, end));
  // Blanks cover the old line's tail: 9 characters over 12 need 3 blanks.
  if (statusShown_ > characters) text.append(statusShown_ - characters, ' ');
  if (characters == 0) text.push_back('\r');
  statusShown_ = characters;
  writeAll(errorFd_, text);
}

void Console::writeError(std::string_view text) {
  clearStatus();
  out_.flush();
  if (out_.error() != 0) {
    return;
  }
  if (recording_ != nullptr) {
    // messageBytes_ stays within limit_, so the subtraction cannot wrap: with a limit of 100 and
    // 90 held, 10 bytes fit and 11 fail.
    if (text.size() > limit_ - messageBytes_) {
      out_.fail(EFBIG);
      return;
    }
    messageBytes_ += text.size();
    // The flush above has emptied out_ into the sink, so its size is this message's exact place.
    recording_->messages.push_back({recording_->output.size(), std::string(text)});
  } else {
    writeAll(errorFd_, text);
  }
}

void Console::replay(const Recording& recording) {
  std::string_view output = recording.output;
  std::size_t at = 0;
  for (const Recording::Message& message : recording.messages) {
    // With output "abcdef" and a message after 4, this writes "abcd", then the message; "ef"
    // follows the loop.
    out_.text(output.substr(at, message.after - at));
    at = message.after;
    messageText(message.text);
  }
  out_.text(output.substr(at));
}

}  // namespace bckinfo::output
