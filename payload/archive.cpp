// The container's method switch and the walk over the archive image's directory.
#include <string.h>

#include "payload.h"

static_assert(ContainerHeaderSize == 1 + 4, "Method and ImageSize");
static_assert(EntryFixedSize == 4 + 4 + 2 + 1, "DataOffset, DataSize, DataCrc and the NUL");
static_assert(DirectoryStart == ImageHeaderSize, "the directory follows the header");

uint32_t UnpackPayload(const uint8_t* container, size_t containerLength, uint8_t* image,
                       uint32_t capacity) {
  if (containerLength == 0) return 0;
  const uint8_t* body = container + 1;
  size_t bodyLength = containerLength - 1;
  switch (container[0]) {
    case MethodLzh:
      return DecodeStream(body, bodyLength, image, capacity);
    case MethodWordRuns:
      return WordRunFill(body, bodyLength, image, capacity);
    default:
      return 0;  // unknown methods produce nothing and are not reported
  }
}

// The image's directory is not trusted, but nothing behind the walk may read outside the image:
//  - an entry whose fixed fields or NUL-terminated path do not lie wholly inside the image ends
//    the walk (0, cursor at imageSize, entry cleared), so every later call ends it too;
//  - an entry whose data block reaches outside the image is still returned, so the walk keeps
//    its place, but with DataInImage 0 and Data null: the extractor skips the file (CheckPayload
//    finds both cases, so that the run can report them before anything is written).
int TakeArchiveEntry(const uint8_t* image, uint32_t imageSize, uint32_t* cursor, ArchiveEntry* entry) {
  uint32_t at = *cursor;
  const void* nul = nullptr;
  if (at <= imageSize && imageSize - at >= EntryFixedSize)
    nul = memchr(image + at + EntryFixedSize - 1, '\0', imageSize - at - (EntryFixedSize - 1));
  if (!nul) {
    memset(entry, 0, sizeof *entry);
    *cursor = imageSize;
    return 0;
  }
  const uint8_t* fields = image + at;
  entry->DataOffset = ReadLe32(fields);
  entry->DataSize = ReadLe32(fields + 4);
  entry->DataCrc = static_cast<uint16_t>(fields[8] | (fields[9] << 8));
  entry->Path = reinterpret_cast<const char*>(fields + EntryFixedSize - 1);
  entry->DataInImage =
      entry->DataOffset <= imageSize && entry->DataSize <= imageSize - entry->DataOffset;
  entry->Data = entry->DataInImage ? image + entry->DataOffset : nullptr;
  *cursor = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - image) + 1;
  return 1;
}

// The directory's shape first: a cut directory also leaves the data of its earlier entries
// outside the shortened image, and the cut is what went wrong.
PayloadFinding CheckPayload(const uint8_t* container, size_t containerLength, const uint8_t* image,
                            uint32_t imageSize, uint32_t fileCount) {
  PayloadFinding finding = {PayloadSound, 0, 0, nullptr};
  if (containerLength > 0 && container[0] != MethodLzh && container[0] != MethodWordRuns) {
    finding.Fault = PayloadUnknownMethod;
    finding.Method = container[0];
    return finding;
  }
  ArchiveEntry entry;
  uint32_t cursor = DirectoryStart;
  for (uint32_t number = 1; number <= fileCount; number++) {
    if (!TakeArchiveEntry(image, imageSize, &cursor, &entry)) {
      finding.Fault = PayloadDirectoryCut;
      finding.EntryNumber = number;
      return finding;
    }
  }
  cursor = DirectoryStart;
  for (uint32_t number = 1; number <= fileCount; number++) {
    TakeArchiveEntry(image, imageSize, &cursor, &entry);
    if (!entry.DataInImage) {
      finding.Fault = PayloadDataOutside;
      finding.EntryNumber = number;
      finding.Path = entry.Path;
      return finding;
    }
  }
  return finding;
}
