#pragma once

// The two output streams of a run. Text goes to standard output through a
// held buffer; messages go to standard error at once, each after standard
// output has been flushed, so that when both streams go to one file
// (bckinfo a b >log 2>&1) the lines stand in the order they were written.

#include <string_view>

#include "output/writer.h"

namespace bckinfo::output {

// "label: text\n" on standard error in one write, the form perror writes.
// For callers that have written nothing to standard output (the option
// scanner); everyone else goes through Console::message().
void writeMessage(std::string_view label, std::string_view text);

class Console {
 public:
  // Asks once whether each stream is a terminal, and if either is, whether
  // the locale's character set is UTF-8.
  Console(int outputFd, int errorFd);

  Writer& out() { return out_; }

  // "label: text\n" on standard error, after standard output. The label
  // may be a file name: on a terminal it is escaped.
  void message(std::string_view label, std::string_view text);
  // A whole line of its own (a message in OpenVMS form, the usage text).
  void messageText(std::string_view text);

 private:
  Writer out_;
  int errorFd_;
  bool errorTerminal_;
  bool utf8_ = false;
};

}  // namespace bckinfo::output
