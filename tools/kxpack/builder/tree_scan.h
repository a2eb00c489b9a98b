// What may go into a payload: the name rules every archive path must pass, and the walk over a
// source folder that collects its files in directory order.
//
// Directory order: entries are sorted by the byte values of their backslash paths (plain
// strcmp order of e.g. "Bin\Tool.exe"); since every name is ASCII, this is ASCII order, so
// "A.txt" < "B\x" < "a.txt" < "a\x" ('.' < '\' < lower-case letters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxpack {

// The installer keeps paths in 260-character buffers (259 characters and the NUL).
constexpr size_t kMaxArchivePathLength = 259;

// Why name (one folder or file name) cannot be created on Windows or carried in the archive;
// empty when it can. Refused: empty names, "." and "..", non-ASCII bytes, control characters,
// any of <>:"/\|?*, a trailing dot or blank, and the device names CON PRN AUX NUL COM1-COM9
// LPT1-LPT9 in any letter case, also with an extension ("nul.txt").
std::string WindowsNameProblem(std::string_view name);

// Why a whole backslash path relative to the installation folder cannot be carried; empty when
// it can. Adds to the name rules: no leading backslash (absolute), no empty component, at most
// kMaxArchivePathLength characters.
std::string ArchivePathProblem(std::string_view path);

// ASCII-only case folding, as the installer's comparisons do it.
std::string FoldCase(std::string_view text);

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
