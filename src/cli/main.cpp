#include "cli/driver.h"

int main(int argc, char* argv[]) { return bckinfo::cli::runBckinfo(argc, argv); }
