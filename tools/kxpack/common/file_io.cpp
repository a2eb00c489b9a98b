/*
 * Reads whole files into memory and replaces sets of output files by way of temporary ones.
 * ReadWholeFile lends its vector to ReadWholeFileInto, which asks for more room as needed. For
 * output, Stage, Commit and the destructor share the list of staged files, where an empty temp
 * marks one already renamed. Errors become a Failure whose text is taken from errno before any
 * cleanup call can change it.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxpack {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

// "out.bin" gives ".", "/out.bin" gives "/" and "a/out.bin" gives "a".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // durability only; the rename itself has happened
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

size_t ReadWholeFileInto(const std::string& path, const std::function<uint8_t*(size_t)>& room) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw Failure(path, "cannot open: " + ErrnoText());
  struct stat st;
  // fstat asks about the open descriptor, so the answer holds for the very file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Failure(path, "not a regular file");
  }
  // Sized from fstat; one read past that size tells whether the file has grown meanwhile.
  size_t size = static_cast<size_t>(st.st_size) + 1;
  uint8_t* data = room(size);
  size_t have = 0;
  for (;;) {
    // A read of zero bytes would look like the end of the file, so a full buffer grows first. A
    // 10-byte file gets 11 bytes of room: one read brings 10, the next returns 0. Growing may move
    // the buffer, so data is set anew.
    if (have == size) data = room(size *= 2);
    ssize_t n = ::read(fd, data + have, size - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = ErrnoText();
      ::close(fd);
      throw Failure(path, "cannot read: " + why);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  return have;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> data;
  // The lambda grows the vector during the read; the outer resize then cuts it to the length read.
  data.resize(ReadWholeFileInto(path, [&](size_t n) {
    data.resize(n);
    return data.data();
  }));
  return data;
}

AtomicOutputs::~AtomicOutputs() {
  for (const Staged& s : staged_)
    if (!s.temp.empty()) ::unlink(s.temp.c_str());
}

void AtomicOutputs::Stage(const std::string& target, const void* data, size_t size) {
  struct stat st;
  // Found here, before Commit has replaced any target, since a file cannot be renamed over a
  // folder.
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Failure(target, "is a folder");
  // The same folder means the same file system, which rename needs. Without a slash rfind gives
  // npos, and npos + 1 wraps to 0, so the whole name is used.
  std::string pattern = FolderOf(target) + "/." + target.substr(target.rfind('/') + 1) + ".kxpack-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw Failure(target, "cannot create a temporary file beside it: " + ErrnoText());
  // Recorded before the first write, so that the destructor removes the file if a later step
  // fails.
  staged_.push_back({target, name.data()});
  // umask can only be read by setting it, so it is put back at once. mkstemp creates the file for
  // its owner alone; a mask of 022 turns that into 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, static_cast<const uint8_t*>(data), size) &&
            ::fsync(fd) == 0;
  std::string why = ok ? "" : ErrnoText();
  // close can still report a write error; an earlier error keeps its own text.
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = ErrnoText();
  }
  if (!ok) throw Failure(target, "cannot write: " + why);
}

void AtomicOutputs::Commit() {
  for (Staged& s : staged_) {
    if (::rename(s.temp.c_str(), s.target.c_str()) != 0)
      throw Failure(s.target, "cannot replace: " + ErrnoText());
    // From here on the destructor has nothing to remove for this entry.
    s.temp.clear();
    SyncFolder(FolderOf(s.target));
  }
}

}  // namespace kxpack
