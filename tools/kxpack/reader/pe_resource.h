// Finds a resource with a numeric type and name in the bytes of a PE file (a built setup.exe),
// reading the headers and the resource tree directly. Every offset is checked against the file
// and the section that holds it, the tree is read exactly three levels deep (type, name,
// language), so a damaged file gives an error text, never a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kxpack {

struct PeResource {
  size_t fileOffset = 0;  // where the resource bytes start in the file
  uint32_t size = 0;
  uint32_t language = 0;
};

// Whether data starts like a PE file ("MZ").
bool LooksLikePe(const uint8_t* data, size_t size);

// Finds the resource type/name in any language (language 0, neutral, when there are several).
// On failure returns false and sets *why.
bool FindPeResource(const uint8_t* data, size_t size, uint32_t type, uint32_t name, PeResource* found,
                    std::string* why);

}  // namespace kxpack
