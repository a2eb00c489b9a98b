/*
 * Decides which names and paths an archive may carry, and words the reason when one is refused.
 * ArchivePathProblem checks the path as a whole, then hands each component to WindowsNameProblem,
 * which compares device names after FoldCase. An empty string means acceptance, and the first rule
 * that fails supplies the message, so the order of the checks decides what the user reads.
 */
#include "image_format.h"

#include <cstring>

namespace kxpack {
namespace {

bool IsReservedDeviceName(std::string_view name) {
  // The device name counts up to the first dot, with blanks before the dot ignored ("con .txt").
  std::string base = FoldCase(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  // "com1" passes this test; "com10" is too long and "lpt0" has no digit from 1 to 9.
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::string Quoted(std::string_view name) {
  std::string quoted(1, '"');
  quoted.append(name);
  quoted += '"';
  return quoted;
}

// Takes an unsigned char so that both digit indexes stay within 0 to 15: 0xC3 gives "0xC3".
std::string ByteText(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

}  // namespace

// Written out instead of calling tolower, so the locale has no say and bytes from 0x80 up stay as
// they are.
std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::string WindowsNameProblem(std::string_view name) {
  if (name.empty()) return "has an empty name";
  if (name == "." || name == "..") return "the name " + Quoted(name) + " would leave its folder";
  // unsigned, because a plain char may be negative from 0x80 up and would miss the first test.
  for (unsigned char c : name) {
    if (c >= 0x80) return "the name " + Quoted(name) + " is not plain ASCII (byte " + ByteText(c) + ")";
    if (c < 0x20 || c == 0x7F) return "the name contains the control character " + ByteText(c);
    // strchr would also match a NUL byte, but the control character test has already returned for
    // it.
    if (std::strchr("<>:\"/\\|?*", c))
      return "the name " + Quoted(name) + " contains " + Quoted(std::string(1, static_cast<char>(c))) +
             ", which Windows does not allow in a name";
  }
  // back() needs the empty name to be ruled out above. "con." is reported for its dot, not as a
  // device name.
  if (name.back() == '.' || name.back() == ' ')
    return "the name " + Quoted(name) + " ends in a " + (name.back() == '.' ? "dot" : "blank") +
           ", which Windows drops";
  if (IsReservedDeviceName(name)) return "the name " + Quoted(name) + " is a reserved device name on Windows";
  return "";
}

std::string ArchivePathProblem(std::string_view path) {
  if (path.empty()) return "the path is empty";
  // A '/' further in is left to the name rules, which refuse it as a character.
  if (path.front() == '\\' || path.front() == '/') return "the path " + Quoted(path) + " is absolute";
  if (path.size() > kMaxArchivePathLength)
    return "the path is " + std::to_string(path.size()) + " characters long; the installer holds at most " +
           std::to_string(kMaxArchivePathLength);
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string why = WindowsNameProblem(name);
    if (!why.empty()) return why;
    if (end == std::string_view::npos) return "";
    // For "a\" start becomes 2, the length of the path; substr still accepts that and gives an
    // empty name, which is refused in the next round.
    start = end + 1;
  }
}

}  // namespace kxpack
