// File helpers of the payload builder: whole-file reads and all-or-nothing output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxpack {

// A problem with one named file: printed as "kxpack: FILE: message". exitCode 1 is bad input or a
// refusal, 2 a usage error.
struct Failure : std::runtime_error {
  Failure(std::string file, const std::string& message, int exitCode = 1)
      : std::runtime_error(message), file(std::move(file)), exitCode(exitCode) {}
  std::string file;
  int exitCode;
};

// The whole content of a regular file (throws Failure naming it).
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// ReadWholeFile's loop into a buffer of the caller's: room(n) makes it hold at least n bytes,
// keeping the bytes read so far, and returns its start. Returns the file's length.
size_t ReadWholeFileInto(const std::string& path, const std::function<uint8_t*(size_t)>& room);

// Writes a set of files so that either all of them get their new content or none changes:
// each is written to a temporary file beside its target, flushed to disk, and only Commit renames
// them over their targets. Whatever was not committed is removed by the destructor, so a failure
// anywhere before Commit leaves every target as it was (absent ones stay absent).
class AtomicOutputs {
 public:
  AtomicOutputs() = default;
  AtomicOutputs(const AtomicOutputs&) = delete;
  AtomicOutputs& operator=(const AtomicOutputs&) = delete;
  ~AtomicOutputs();

  // Writes data to a temporary file for target and syncs it (throws Failure naming target).
  void Stage(const std::string& target, const void* data, size_t size);
  // Renames every staged file over its target, in staging order, and syncs their folders. A
  // rename within one folder does not fail once the temporary file is written; if one did, the
  // targets renamed before it would already be new.
  void Commit();

 private:
  struct Staged {
    std::string target, temp;
  };
  std::vector<Staged> staged_;
};

}  // namespace kxpack
