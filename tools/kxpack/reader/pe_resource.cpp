#include "pe_resource.h"

#include <vector>

namespace kxpack {
namespace {

constexpr uint16_t kPe32Magic = 0x10B, kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kHighBit = 0x80000000u;

struct Section {
  uint32_t virtualAddress, span, rawOffset;  // span: bytes of the section present in the file
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8); }
  uint32_t U32(size_t at) const {
    return data_[at] | data_[at + 1] << 8 | data_[at + 2] << 16 | static_cast<uint32_t>(data_[at + 3]) << 24;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The resource tree, addressed by offsets from its start; bounded by the bytes of its section.
class ResourceTree {
 public:
  ResourceTree(const Reader& file, size_t start, size_t length) : file_(file), start_(start), length_(length) {}

  // Finds the entry with numeric id in the directory at offset (id ~0u: the language level,
  // where id 0 is preferred and otherwise the first entry is taken). Returns the entry's
  // OffsetToData field and the id it was found under, or sets why (empty: no such entry).
  bool Lookup(uint32_t offset, uint32_t id, uint32_t* target, uint32_t* foundId, std::string* why) const {
    if (!Inside(offset, 16)) return Fail(why, "a resource directory lies outside the resource section");
    uint32_t count = file_.U16(start_ + offset + 12) + uint32_t{file_.U16(start_ + offset + 14)};
    if (!Inside(offset + 16, size_t{count} * 8)) return Fail(why, "a resource directory runs past its section");
    bool anyLanguage = id == ~0u;
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
      size_t entry = start_ + offset + 16 + size_t{i} * 8;
      uint32_t entryName = file_.U32(entry);
      if (entryName & kHighBit) continue;  // a named entry; ours are numeric
      if (anyLanguage ? (!found || entryName == 0) : entryName == id) {
        *target = file_.U32(entry + 4);
        *foundId = entryName;
        found = true;
        if (!anyLanguage || entryName == 0) break;
      }
    }
    if (!found) return Fail(why, "");
    return true;
  }

  bool Inside(size_t offset, size_t length) const { return offset <= length_ && length <= length_ - offset; }

 private:
  static bool Fail(std::string* why, const char* text) {
    *why = text;
    return false;
  }
  const Reader& file_;
  size_t start_, length_;
};

}  // namespace

bool LooksLikePe(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'M' && data[1] == 'Z'; }

bool FindPeResource(const uint8_t* data, size_t size, uint32_t type, uint32_t name, PeResource* found,
                    std::string* why) {
  Reader file(data, size);
  auto fail = [why](const std::string& text) {
    *why = text;
    return false;
  };
  if (!LooksLikePe(data, size) || !file.Has(0x3C, 4)) return fail("not a PE file (no MZ header)");
  size_t pe = file.U32(0x3C);
  if (!file.Has(pe, 24) || file.U32(pe) != 0x00004550u) return fail("not a PE file (no PE signature)");
  uint32_t sectionCount = file.U16(pe + 6);
  uint32_t optionalSize = file.U16(pe + 20);
  size_t optional = pe + 24;
  if (!file.Has(optional, optionalSize) || optionalSize < 2) return fail("PE optional header is truncated");
  uint16_t magic = file.U16(optional);
  size_t countAt = magic == kPe32Magic ? 92 : magic == kPe32PlusMagic ? 108 : 0;
  if (countAt == 0) return fail("unknown PE optional header kind");
  size_t directoryAt = countAt + 4 + kResourceDirectoryIndex * 8;
  if (optionalSize < directoryAt + 8 || file.U32(optional + countAt) <= kResourceDirectoryIndex)
    return fail("the PE file has no resource directory");
  uint32_t resourceRva = file.U32(optional + directoryAt);
  if (resourceRva == 0) return fail("the PE file has no resources");

  size_t sectionTable = optional + optionalSize;
  if (!file.Has(sectionTable, size_t{sectionCount} * 40)) return fail("PE section table is truncated");
  std::vector<Section> sections;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    size_t s = sectionTable + size_t{i} * 40;
    uint32_t virtualSize = file.U32(s + 8), rawSize = file.U32(s + 16), rawOffset = file.U32(s + 20);
    uint32_t span = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    if (rawOffset > size) continue;                           // nothing of it in the file
    if (span > size - rawOffset) span = static_cast<uint32_t>(size - rawOffset);  // cut at the file's end
    sections.push_back({file.U32(s + 12), span, rawOffset});
  }
  // The file range of [rva, rva + length) and how many bytes of its section follow rva.
  auto map = [&](uint32_t rva, uint64_t length, size_t* offset, size_t* available) {
    for (const Section& s : sections)
      if (rva >= s.virtualAddress && rva - s.virtualAddress < s.span) {
        *available = s.span - (rva - s.virtualAddress);
        *offset = size_t{s.rawOffset} + (rva - s.virtualAddress);
        return length <= *available;
      }
    return false;
  };

  size_t treeStart = 0, treeLength = 0;
  if (!map(resourceRva, 16, &treeStart, &treeLength)) return fail("the resource directory lies outside the file");
  ResourceTree tree(file, treeStart, treeLength);
  std::string detail;
  const std::string label = "resource type " + std::to_string(type) + ", name " + std::to_string(name);
  uint32_t next = 0, id = 0;
  if (!tree.Lookup(0, type, &next, &id, &detail)) return fail(detail.empty() ? "the PE file has no " + label : detail);
  if (!(next & kHighBit)) return fail("resource type " + std::to_string(type) + " is not a directory");
  if (!tree.Lookup(next & ~kHighBit, name, &next, &id, &detail))
    return fail(detail.empty() ? "the PE file has no " + label : detail);
  if (!(next & kHighBit)) return fail(label + " is not a directory of languages");
  uint32_t language = 0;
  if (!tree.Lookup(next & ~kHighBit, ~0u, &next, &language, &detail))
    return fail(detail.empty() ? label + " has no language entry" : detail);
  if (next & kHighBit) return fail(label + " has a directory where its data entry should be");
  if (!tree.Inside(next, 16)) return fail("the data entry of " + label + " lies outside the resource section");
  uint32_t dataRva = file.U32(treeStart + next), dataSize = file.U32(treeStart + next + 4);
  size_t dataOffset = 0, available = 0;
  if (!map(dataRva, dataSize, &dataOffset, &available))
    return fail("the bytes of " + label + " lie outside the file");
  found->fileOffset = dataOffset;
  found->size = dataSize;
  found->language = language;
  return true;
}

}  // namespace kxpack
