#pragma once

// The two output streams of a run. Text goes to standard output through a
// held buffer; messages go to standard error at once, each after standard
// output has been flushed, so that when both streams go to one file
// (bckinfo a b >log 2>&1) the lines stand in the order they were written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/writer.h"

namespace bckinfo::output {

// "label: text\n" on standard error in one write, the form perror writes.
// For callers that have written nothing to standard output (the option
// scanner); everyone else goes through Console::message().
void writeMessage(std::string_view label, std::string_view text);

// What a Console wrote while it recorded: standard output's bytes, and each
// message with the number of those bytes written before it.
struct Recording {
  struct Message {
    std::size_t after;
    std::string text;
  };
  std::string output;
  std::vector<Message> messages;

  void clear() {
    output.clear();
    messages.clear();
  }
};

class Console {
 public:
  // Asks once whether each stream is a terminal, and if either is, whether
  // the locale's character set is UTF-8.
  Console(int outputFd, int errorFd);
  // Records into recording what like would write, escaped as like would
  // escape it; what would take either stream's part past limit bytes
  // fails as a write would (Writer::error()).
  Console(Recording& recording, const Console& like, std::size_t limit = SIZE_MAX);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Writer& out() { return out_; }

  // "label: text\n" on standard error, after standard output. The label
  // may be a file name: on a terminal it is escaped. Once a write to
  // standard output has failed, messages are dropped: the run ends with
  // the write error.
  void message(std::string_view label, std::string_view text);
  // A whole line of its own (a message in OpenVMS form, the usage text).
  void messageText(std::string_view text);

  // Writes what a recording console recorded, in the order it was written.
  void replay(const Recording& recording);

  // Whether standard error is a terminal.
  bool errorTerminal() const { return errorTerminal_; }
  // One live line of status on standard error, a terminal: written over
  // the one before, after what standard output holds for a terminal;
  // line's characters are the caller's to escape, and no more of them are
  // shown than fit on the terminal's line. A message clears it first, and
  // so does text going to standard output when that is a terminal too.
  void status(std::string_view line);
  // Erases the status line, if one is shown: before anything else is
  // written to the terminal.
  void clearStatus() {
    if (statusShown_ > 0) status({});
  }

 private:
  void writeError(std::string_view text);
  // Writes line over the status line shown, standard output as it is.
  void drawStatus(std::string_view line);

  Writer out_;
  int errorFd_;
  bool errorTerminal_;
  bool utf8_ = false;
  Recording* recording_ = nullptr;  // recording instead of writing
  std::size_t limit_ = SIZE_MAX;     // for the messages recorded
  std::size_t messageBytes_ = 0;
  std::size_t statusShown_ = 0;  // characters of the status line on the terminal
};

}  // namespace bckinfo::output
