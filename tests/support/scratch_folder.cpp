/*
 * Gives a test its own uniquely named temporary directory, writes byte vectors into it as binary
 * files, and deletes the whole tree on destruction.
 */
#include "scratch_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bckinfo::testing {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bckinfo-test-XXXXXX").string();
  // mkdtemp fills in the X characters in place, so path can be taken from pattern only after this
  // call.
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchFolder::write(const std::string& name, const ByteVector& bytes) const {
  std::string file = path + "/" + name;
  writeAt(file, bytes);
  return file;
}

void ScratchFolder::writeAt(const std::string& file, const ByteVector& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  check(static_cast<bool>(out), "write fixture");
}

}  // namespace bckinfo::testing
