// The -lh5- stream encoder of the payload builder: LZSS with an 8,192-byte window and static
// canonical Huffman codes per block, written as a bare stream (no LHA header, no end marker).
// Any -lh5- decoder turns the stream back into the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxpack {

// Encodes size bytes; the result decodes to exactly those bytes given the length size.
std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size);

}  // namespace kxpack
