/*
 * Turns a folder on disk into the sorted file list of a payload, together with whatever stands in
 * the way of packing it. ScanTree checks the root, lets Scanner::Walk descend depth first, and
 * sorts the files once the walk is over. The levels of the recursion append to one TreeScan, and
 * Walk's return value tells the parent whether a subtree held a file. Trouble below the root is
 * recorded and the walk goes on; only an unusable root throws.
 */
#include "tree_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

#include "file_io.h"

namespace kxpack {
namespace {

// Keeps a reference to the caller's TreeScan, which must outlive the scanner.
class Scanner {
 public:
  explicit Scanner(TreeScan& out) : out_(out) {}

  // Returns whether any file lies below folder.
  bool Walk(const std::string& diskFolder, const std::string& archiveFolder) {
    std::vector<std::string> names;
    if (!ListFolder(diskFolder, names)) return true;  // reported; not "empty"
    // readdir gives no fixed order. Sorting makes the problem order repeatable and settles which
    // of two clashing siblings counts as the first.
    std::sort(names.begin(), names.end());
    // One map per folder is enough: equal names in different folders do not clash, and of two
    // folders that differ only in case the second is not entered.
    std::map<std::string, std::string> folded;  // folded name -> first name
    bool anyFile = false;
    for (const std::string& name : names) {
      std::string disk = diskFolder + "/" + name;
      std::string archive = archiveFolder.empty() ? name : archiveFolder + "\\" + name;
      auto seen = folded.emplace(FoldCase(name), name);
      if (!seen.second) {
        Problem(disk, "differs only in letter case from " + diskFolder + "/" + seen.first->second +
                          " (Windows would treat them as one)");
        continue;
      }
      struct stat st;
      // lstat, not stat, which would follow a link and hide it from the check below.
      if (::lstat(disk.c_str(), &st) != 0) {
        Problem(disk, std::string("cannot read its attributes: ") + std::strerror(errno));
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        Problem(disk, "is a symbolic link (the archive carries only plain files and folders)");
        continue;
      }
      if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        Problem(disk, "is not a regular file or folder");
        continue;
      }
      std::string why = WindowsNameProblem(name);
      // The folders above have already passed, so what this can add for a valid name is the length
      // limit on the whole path.
      if (why.empty()) why = ArchivePathProblem(archive);
      if (!why.empty()) {
        Problem(disk, why);
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        if (Walk(disk, archive)) {
          anyFile = true;
        } else {  // name only the outermost folder of an empty subtree
          // The subtree was walked just now, so its empty folders are the last entries. With
          // "empty/deeper" at the end, "empty" removes it and takes its place. The slash in the
          // comparison keeps "a/b" from matching "a/bc".
          std::vector<std::string>& empty = out_.emptyFolders;
          while (!empty.empty() && empty.back().compare(0, disk.size() + 1, disk + "/") == 0) empty.pop_back();
          empty.push_back(disk);
        }
      } else {
        out_.files.push_back({archive, disk, static_cast<uint64_t>(st.st_size)});
        anyFile = true;
      }
    }
    return anyFile;
  }

 private:
  bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
      Problem(folder, std::string("cannot open the folder: ") + std::strerror(errno));
      return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before every call.
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
      errno = 0;
    }
    // Taken before closedir, which may change errno.
    bool ok = errno == 0;
    if (!ok) Problem(folder, std::string("cannot read the folder: ") + std::strerror(errno));
    ::closedir(dir);
    return ok;
  }

  void Problem(const std::string& disk, const std::string& message) { out_.problems.push_back({disk, message}); }

  TreeScan& out_;
};

}  // namespace

TreeScan ScanTree(const std::string& root) {
  struct stat st;
  // stat follows links, so the root itself may be a link to a folder, unlike anything below it.
  if (::stat(root.c_str(), &st) != 0) throw Failure(root, std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) throw Failure(root, "is not a folder");
  TreeScan scan;
  // Trailing slashes go, so that "tree/" gives "tree/a.txt" and not "tree//a.txt"; a lone "/"
  // stays.
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  Scanner(scan).Walk(base, "");
  // The walk compares single names, so it visits the folder "alpha" before "alpha.txt"; whole
  // paths sort the other way round.
  std::sort(scan.files.begin(), scan.files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.archivePath < b.archivePath; });
  return scan;
}

}  // namespace kxpack
