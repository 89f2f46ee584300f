#include "cli/options.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "output/console.h"

namespace bckinfo::cli {

int optionIndex = 1;
const char* optionCursor = nullptr;
const char* optionArgument = nullptr;
int optionErrorReporting = 1;

namespace {

int endOfOptions() {
  optionCursor = nullptr;
  optionArgument = nullptr;
  return kEndOfOptions;
}

// The error text, then the letter as getopt names it (-- 'x'); a letter
// that is not printable ASCII as \xNN, so that no control byte reaches a
// terminal.
int optionError(unsigned char letter) {
  optionArgument = nullptr;
  if (optionErrorReporting != 0) {
    std::string text = std::strerror(EINVAL);
    text += " -- '";
    if (letter > 0x20 && letter < 0x7f) {
      text += static_cast<char>(letter);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      text += "\\x";
      text += kHex[letter >> 4];
      text += kHex[letter & 0xf];
    }
    text += '\'';
    output::writeMessage("get command line option", text);
  }
  errno = EINVAL;
  return '?';
}

}  // namespace

int nextOption(int argc, char* const argv[], const char* optionLetters) {
  if (optionIndex >= argc) {
    return endOfOptions();
  }
  if (optionCursor == nullptr) {
    const char* argument = argv[optionIndex];
    // A lone hyphen is an operand: standard input.
    if (argument == nullptr || argument[0] != '-' || argument[1] == '\0') {
      return endOfOptions();
    }
    if (argument[1] == '-') {
      ++optionIndex;
      return endOfOptions();
    }
    optionCursor = argument + 1;
  }

  auto letter = static_cast<unsigned char>(*optionCursor++);
  const char* declared = letter == ':' ? nullptr : std::strchr(optionLetters, letter);
  if (declared == nullptr) {
    return optionError(letter);
  }

  if (declared[1] == ':') {
    ++optionIndex;
    if (*optionCursor != '\0') {
      optionArgument = optionCursor;
    } else if (optionIndex >= argc) {
      return optionError(letter);
    } else {
      optionArgument = argv[optionIndex++];
    }
    optionCursor = nullptr;
    return letter;
  }

  if (*optionCursor == '\0') {
    ++optionIndex;
    optionCursor = nullptr;
  }
  optionArgument = nullptr;
  return letter;
}

}  // namespace bckinfo::cli
