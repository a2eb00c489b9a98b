// libFuzzer target for the payload logic: a container through UnpackPayload (the -lh5- decoder or
// the word runs), then a directory walk over the image it gives, reading every path and every
// data block the walk hands out. Built with clang's fuzzer, AddressSanitizer and
// UndefinedBehaviorSanitizer; the image is an exactly-sized heap block, so any access outside it,
// the input or the decoder's tables stops the run.
//
// The short run is the ctest test payload_fuzz. A long run, from the top of the tree after
// `make host` and `ctest --test-dir build/host -R payload_fuzz` (which writes the seeds): four
// jobs on four workers, each 2,600,000 executions (about 800 a second each, so an hour for over
// ten million in all), at low priority; each job logs to fuzz-N.log in the current folder and
// ends with "Done N runs".
//
//   mkdir -p build/host/payload/tests/fuzz_long
//   nice -n 10 build/host/payload/tests/payload_fuzz -jobs=4 -workers=4 -runs=2600000 \
//       -timeout=10 -rss_limit_mb=1024 build/host/payload/tests/fuzz_long \
//       build/host/payload/tests/fuzz_seeds
//
// The input is the container itself. The image area is as large as the container's ImageSize
// field (bytes 1 to 4) asks for, up to MaxCapacity, and a second unpacking uses an area cut
// short by the input's last byte, so that both the end of the image and the capacity bound get
// their turn.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "payload.h"

namespace {

enum : uint32_t { MaxCapacity = 1u << 15, MaxEntries = 100 };

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void UnpackAndWalk(const uint8_t* data, size_t size, uint32_t capacity) {
  uint8_t* image = static_cast<uint8_t*>(malloc(capacity ? capacity : 1));
  uint32_t written = UnpackPayload(data, size, image, capacity);
  Check(written <= capacity);

  uint32_t cursor = DirectoryStart;
  ArchiveEntry entry;
  volatile uint16_t sink = 0;
  for (uint32_t i = 0; i < MaxEntries && TakeArchiveEntry(image, written, &cursor, &entry); i++) {
    size_t pathLength = strlen(entry.Path);
    const uint8_t* path = reinterpret_cast<const uint8_t*>(entry.Path);
    Check(path >= image && path + pathLength < image + written && cursor <= written);
    if (entry.DataInImage) sink = sink ^ PayloadCrc16(entry.Data, entry.DataSize, 0);
    else Check(entry.Data == nullptr);
  }
  free(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t asked = 0;
  for (size_t i = 1; i < 5 && i < size; i++) asked |= static_cast<uint32_t>(data[i]) << (8 * (i - 1));
  uint32_t capacity = asked < MaxCapacity ? asked : MaxCapacity;
  UnpackAndWalk(data, size, capacity);
  if (size > 0 && capacity > 0) UnpackAndWalk(data, size, capacity - capacity * data[size - 1] / 256);
  return 0;
}
