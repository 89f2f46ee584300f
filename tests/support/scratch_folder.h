#pragma once

// A fresh folder for one test's files, in the system's temporary folder.

#include <string>

#include "saveset_builder.h"

namespace bckinfo::testing {

// Removed, with all it holds, when the object goes.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Writes name inside the folder and returns its path.
  std::string write(const std::string& name, const ByteVector& bytes) const;
  // Writes the file at path.
  static void writeAt(const std::string& path, const ByteVector& bytes);
  std::string path;
};

}  // namespace bckinfo::testing
