/*
 * Generates the inputs that the encoder tests compress: noise, header-like text and bytes with
 * very uneven frequencies. Each generator starts its own Rng from the seed it is given, so nothing
 * carries over from one call to the next, and a test can build the same input twice by repeating
 * its arguments.
 */
#include "lh5_test_data.h"

#include <algorithm>
#include <string>

namespace lh5test {
namespace {

// xorshift32: the same sequence on every machine.
struct Rng {
  uint32_t s;
  // Zero would stay zero through the three shift-and-xor steps, so seed 0 is replaced by 1 and
  // gives the same sequence as seed 1.
  explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

}  // namespace

Bytes RandomBytes(size_t n, uint32_t seed) {
  Rng rng(seed);
  Bytes out(n);
  for (uint8_t& b : out) b = uint8_t(rng.Next() >> 24);
  return out;
}

Bytes SourceText(size_t n, uint32_t seed) {
  static const char* const kTypes[] = {"int", "unsigned long", "KX_HANDLE", "const char *", "void",
                                       "uint32_t", "struct kx_task *", "size_t"};
  static const char* const kWords[] = {"task", "queue", "timer", "mutex", "event", "buffer", "irq",
                                       "port", "device", "stack", "priority", "message", "flags",
                                       "count", "create", "delete", "wait", "signal", "read", "write"};
  Rng rng(seed);
  std::string s;
  auto word = [&] { return std::string(kWords[rng.Below(20)]); };
  while (s.size() < n) {
    switch (rng.Below(4)) {
      case 0:
        s += "/* " + word() + " the " + word() + " of a " + word() + " (" + std::to_string(rng.Below(500)) +
             ") */\n";
        break;
      case 1:
        s += "#define KX_" + word() + "_" + word() + " 0x" + std::to_string(rng.Below(100000)) + "\n";
        break;
      case 2:
        s += std::string(kTypes[rng.Below(8)]) + " kx_" + word() + "_" + word() + "(" + kTypes[rng.Below(8)] +
             " " + word() + ", int " + word() + ");\n";
        break;
      default:
        s += "\n";
    }
  }
  // The loop stops at or past n, so the last line may be cut in the middle.
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes FibonacciBytes(int count, uint32_t seed) {
  Bytes out;
  uint32_t a = 1, b = 1;
  // Counting down gives the highest value the smallest count: with count 5, value 4 occurs once, 3
  // once, 2 twice, 1 three times and 0 five times.
  for (int i = count - 1; i >= 0; --i) {
    out.insert(out.end(), a, uint8_t(i));
    const uint32_t c = a + b;
    a = b;
    b = c;
  }
  Rng rng(seed);
  // Fisher-Yates shuffle from the back; stopping at i = 1 keeps Below from dividing by zero.
  for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[rng.Below(uint32_t(i))]);
  return out;
}

}  // namespace lh5test
