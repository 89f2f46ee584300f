#include "cli/options.h"

#include <cerrno>
#include <cstring>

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

int optionError() {
  optionArgument = nullptr;
  errno = EINVAL;
  if (optionErrorReporting != 0) {
    output::writeMessage("get command line option", std::strerror(errno));
  }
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
    return optionError();
  }

  if (declared[1] == ':') {
    ++optionIndex;
    if (*optionCursor != '\0') {
      optionArgument = optionCursor;
    } else if (optionIndex >= argc) {
      return optionError();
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
