// The walk over a source folder that collects the files of a payload in directory order, by the
// name rules every archive path must pass (image_format.h).
//
// Directory order: entries are sorted by the byte values of their backslash paths (plain
// strcmp order of e.g. "Bin\Tool.exe"); since every name is ASCII, this is ASCII order, so
// "A.txt" < "B\x" < "a.txt" < "a\x" ('.' < '\' < lower-case letters).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_format.h"

namespace kxpack {

struct TreeFile {
  std::string archivePath;  // backslash form, relative to the scanned folder
  std::string diskPath;     // as found on disk (root joined with '/')
  uint64_t size;
};

struct TreeProblem {
  std::string diskPath;
  std::string message;
};

struct TreeScan {
  std::vector<TreeFile> files;             // in directory order
  std::vector<TreeProblem> problems;       // every reason to refuse the tree, in walk order
  std::vector<std::string> emptyFolders;   // folders without any file below them (not carried)
};

// Walks root (which must be a folder; throws Failure otherwise). Symbolic links, other
// non-regular files, names that fail WindowsNameProblem, names that equal a sibling's under case
// folding and paths that fail ArchivePathProblem are problems; a problem folder is not entered.
TreeScan ScanTree(const std::string& root);

}  // namespace kxpack
