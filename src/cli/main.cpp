/*
 * Prepares the standard streams and threads before running the driver on the platform's arguments,
 * and returns its exit status.
 */
#include "cli/driver.h"
#include "platform/platform.h"

int main(int argc, char* argv[]) {
  bckinfo::platform::prepareStandardStreams();
  bckinfo::platform::prepareThreads();
  const bckinfo::platform::Arguments arguments = bckinfo::platform::programArguments(argc, argv);
  return bckinfo::cli::runBckinfo(arguments.count, arguments.values);
}
