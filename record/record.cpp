// The uninstall record's text, its checks and its merge: plain logic.
#include <string.h>

#include "payload.h"
#include "record.h"

namespace {

// Keeps an uninstall record, a list of files and folders under two root folders, and turns it into
// checksummed text and back. Entries enter a record through AddRecordEntry, which refuses unsound
// paths and folds duplicates, so building, parsing and merging share the same rules. FormatRecord
// writes the text, and ParseRecord accepts it again only if checksum, layout and paths hold.
// RemovalOrder then gives the sequence of deletion and JoinRecordPath the full path of an entry.
// StartRecord must come first, because path lengths are checked against the roots it sets.
const char Header[] = "Norvale Kestrix uninstall record 1";
// Indexed by the root's number, both when FormatRecord writes an entry and when RootOfWord reads
// one, so the order here is part of the text format.
const char* const RootNames[RecordRootCount] = {"install", "menu"};
const char* const KindNames[] = {"file", "folder"};
enum { CheckLineLength = 16 };  // "check " 8 hex digits CR LF

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The cast keeps bytes from 0x80 up from counting as negative, and so as control characters. The
// backslash is not listed because AreSoundComponents treats it as the separator.
int IsBadCharacter(char c) {
  return static_cast<unsigned char>(c) < 0x20 || strchr("/:*?\"<>|", c) != nullptr;
}

// Components of text[0..length) separated by single backslashes, each sound.
int AreSoundComponents(const char* text, size_t length) {
  size_t start = 0;
  // Runs one step past the last character so that the end of the text closes the final component
  // just as a backslash does. An empty text therefore fails, with a component of length 0.
  for (size_t i = 0; i <= length; i++) {
    if (i < length && text[i] != '\\') {
      if (IsBadCharacter(text[i])) return 0;
      continue;
    }
    size_t n = i - start;
    if (n == 0) return 0;                                   // empty: a doubled or edge backslash
    if (text[i - 1] == '.' || text[i - 1] == ' ') return 0;  // ".", "..", "a." and "a " alike
    start = i + 1;
  }
  return 1;
}

// Is prefix (length n) the start of path, ending there or at a backslash? Case ignored.
int IsUnder(const char* path, const char* prefix, size_t n) {
  // A path shorter than the prefix stops here at its own NUL, which differs from the prefix's
  // character, so nothing after it is read.
  for (size_t i = 0; i < n; i++)
    if (Fold(path[i]) != Fold(prefix[i])) return 0;
  // Without this test "C:\Apple" would count as lying under "C:\App".
  return path[n] == '\0' || path[n] == '\\';
}

int EqualPath(const char* a, const char* b) { return EqualsIgnoringCase(a, b); }

// Counts the backslashes of the full path, root included, so that folders under different roots
// compare correctly. Root "C:\App" with path "a\b" gives 1 + 1 + 1 = 3; the root itself, ".",
// gives 1.
int Depth(const UninstallRecord* record, const RecordEntry* entry) {
  int depth = 0;
  for (const char* c = record->Roots[entry->Root]; *c; c++) depth += *c == '\\';
  if (strcmp(entry->Path, ".") != 0) {
    depth++;
    for (const char* c = entry->Path; *c; c++) depth += *c == '\\';
  }
  return depth;
}

// A line of the text: [start, end) without its CR LF.
struct Line {
  // Points into the caller's text and has no NUL at its end, so readers must go by Length.
  const char* Start;
  size_t Length;
};

// The next line from *at; 0 when the text ends or a line lacks its CR LF.
int NextLine(const char* text, size_t length, size_t* at, Line* line) {
  if (*at >= length) return 0;
  for (size_t i = *at; i + 1 < length; i++) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      line->Start = text + *at;
      line->Length = i - *at;
      *at = i + 2;
      return 1;
    }
    // A lone CR, a lone LF or a NUL inside a line makes the text invalid instead of becoming part
    // of a path.
    if (text[i] == '\n' || text[i] == '\r' || text[i] == '\0') return 0;
  }
  return 0;
}

// Takes the word at the start of the line (up to a blank) when it equals word.
int TakeWord(Line* line, const char* word) {
  size_t n = strlen(word);
  // The line must be longer than the word, so the blank tested last lies inside it. On a mismatch
  // the line stays untouched and the caller can try another word.
  if (line->Length <= n || memcmp(line->Start, word, n) != 0 || line->Start[n] != ' ') return 0;
  line->Start += n + 1;
  line->Length -= n + 1;
  return 1;
}

// Takes a decimal number (1 to 10 digits, at most 2^32 - 1) and its blank.
int TakeDecimal(Line* line, uint32_t* value) {
  uint64_t v = 0;
  size_t i = 0;
  // Ten digits cannot overflow the 64-bit sum. An eleventh is left standing where the blank must
  // be, so the number is refused, as is 4294967296 by the range test.
  while (i < line->Length && line->Start[i] >= '0' && line->Start[i] <= '9' && i < 10)
    v = v * 10 + static_cast<unsigned>(line->Start[i++] - '0');
  if (i == 0 || i >= line->Length || line->Start[i] != ' ' || v > 0xFFFFFFFFu) return 0;
  // Gives each number one spelling: "0" passes, "007" does not.
  if (i > 1 && line->Start[0] == '0') return 0;
  *value = static_cast<uint32_t>(v);
  line->Start += i + 1;
  line->Length -= i + 1;
  return 1;
}

// Eight upper-case hexadecimal digits.
int ReadHex8(const char* p, uint32_t* value) {
  // The caller must make sure that eight characters are there; no length is checked here.
  uint32_t v = 0;
  for (int i = 0; i < 8; i++) {
    char c = p[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    v = v << 4 | static_cast<uint32_t>(digit);
  }
  *value = v;
  return 1;
}

// The rest of the line as a text into out (PathBufferSize): 0 when empty or too long.
int TakeRest(const Line* line, char* out) {
  if (line->Length == 0 || line->Length >= PathBufferSize) return 0;
  if (memchr(line->Start, '\0', line->Length)) return 0;
  memcpy(out, line->Start, line->Length);
  out[line->Length] = '\0';
  return 1;
}

int RootOfWord(Line* line) {
  for (int root = 0; root < RecordRootCount; root++)
    if (TakeWord(line, RootNames[root])) return root;
  return -1;
}

}  // namespace

// Entries are not cleared: those at Count and beyond may hold old data and must not be read.
void StartRecord(UninstallRecord* record, const char* installDir, const char* menuDir) {
  CopyText(record->Roots[RootInstall], PathBufferSize, installDir);
  CopyText(record->Roots[RootMenu], PathBufferSize, menuDir);
  record->Count = 0;
}

// Accepts only absolute paths, either drive or UNC. "C:\App" and "\\server\share" pass; "C:\",
// "C:App", "\\server" and a path with a trailing backslash do not.
int IsSafeRootPath(const char* path) {
  size_t length = strlen(path);
  if (length >= PathBufferSize) return 0;
  const char* rest;
  if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
      path[2] == '\\') {
    rest = path + 3;
  } else if (path[0] == '\\' && path[1] == '\\') {
    rest = path + 2;  // \\server\share\...: at least the server and the share
    if (!strchr(rest, '\\')) return 0;
  } else {
    return 0;
  }
  // A drive's root is no folder of an installation.
  return *rest != '\0' && AreSoundComponents(rest, strlen(rest));
}

// "." stands for the root itself. The component check keeps other paths below the root: ".." ends
// in a dot, a drive has a colon, and a leading backslash makes an empty component.
int IsSafeRelativePath(const char* path, size_t rootLength) {
  size_t length = strlen(path);
  if (strcmp(path, ".") == 0) return 1;
  // Counts root, backslash and path, and leaves room for the NUL, so JoinRecordPath can build the
  // result. A root of 10 and a path of 20 characters make 31 and need a buffer of at least 32.
  if (length == 0 || rootLength + 1 + length >= PathBufferSize) return 0;
  return AreSoundComponents(path, length);
}

int AddRecordEntry(UninstallRecord* record, int kind, int root, const char* path, uint32_t size, uint32_t crc) {
  if ((kind != RecordFile && kind != RecordFolder) || root < 0 || root >= RecordRootCount) return 0;
  if (!IsSafeRelativePath(path, strlen(record->Roots[root]))) return 0;
  if (kind == RecordFile && strcmp(path, ".") == 0) return 0;
  for (int i = 0; i < record->Count; i++) {
    RecordEntry* entry = &record->Entries[i];
    // A known entry keeps its place and first spelling and takes the new size and CRC. This comes
    // before the limit test, so a full record can still be updated.
    if (entry->Kind == kind && entry->Root == root && EqualPath(entry->Path, path)) {
      entry->Size = size;
      entry->Crc = crc;
      return 1;
    }
  }
  if (record->Count >= MaxRecordEntries) return 0;
  RecordEntry* entry = &record->Entries[record->Count++];
  entry->Kind = kind;
  entry->Root = root;
  entry->Size = kind == RecordFile ? size : 0;
  entry->Crc = kind == RecordFile ? crc : 0;
  CopyText(entry->Path, sizeof entry->Path, path);
  return 1;
}

// Splits a full path into a root, which it returns, and the path below it; -1 means it lies under
// neither or does not fit.
int LocateInRecord(const UninstallRecord* record, const char* fullPath, char* relative) {
  int best = -1;
  size_t bestLength = 0;
  for (int root = 0; root < RecordRootCount; root++) {
    size_t n = strlen(record->Roots[root]);
    // The longest matching root wins: with roots "C:\App" and "C:\App\Menu", "C:\App\Menu\a.lnk"
    // becomes "a.lnk" under the second. An unset, empty root is passed over.
    if (n > 0 && n >= bestLength && IsUnder(fullPath, record->Roots[root], n)) {
      best = root;
      bestLength = n;
    }
  }
  if (best < 0) return -1;
  const char* rest = fullPath + bestLength;
  if (!CopyText(relative, PathBufferSize, *rest ? rest + 1 : ".")) return -1;
  return best;
}

// Returns the length without the NUL, or -1 when the text does not fit; out may then hold a
// partial text.
int FormatRecord(const UninstallRecord* record, char* out, size_t outSize) {
  size_t at = 0;
  int n = FormatText(out, outSize, "%s\r\ninstall %s\r\nmenu %s\r\n", Header, record->Roots[RootInstall],
                     record->Roots[RootMenu]);
  if (n < 0 || static_cast<size_t>(n) >= outSize) return -1;
  at = static_cast<size_t>(n);
  for (int i = 0; i < record->Count; i++) {
    const RecordEntry* e = &record->Entries[i];
    // The path comes last because it may contain blanks; the parser takes the rest of the line for
    // it.
    n = e->Kind == RecordFile
            ? FormatText(out + at, outSize - at, "file %s %u %p %s\r\n", RootNames[e->Root], e->Size, e->Crc, e->Path)
            : FormatText(out + at, outSize - at, "folder %s %s\r\n", RootNames[e->Root], e->Path);
    if (n < 0 || static_cast<size_t>(n) >= outSize - at) return -1;
    at += static_cast<size_t>(n);
  }
  uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(out), at, 0);
  n = FormatText(out + at, outSize - at, "check %p\r\n", crc);
  // ParseRecord finds the check line by counting back exactly this many bytes, so any other length
  // is an error.
  if (n != CheckLineLength || static_cast<size_t>(n) >= outSize - at) return -1;
  return static_cast<int>(at) + n;
}

// Works from the outside in: checksum, header line, roots, then entries. The record is filled
// along the way, so its content counts only when RecordSound is returned.
int ParseRecord(const char* text, size_t length, UninstallRecord* record) {
  StartRecord(record, "", "");
  // The check line closes the text; its checksum covers every byte before it.
  if (length < CheckLineLength) return RecordDamaged;
  const char* check = text + length - CheckLineLength;
  uint32_t stored = 0;
  if (memcmp(check, "check ", 6) != 0 || !ReadHex8(check + 6, &stored) || check[14] != '\r' || check[15] != '\n')
    return RecordDamaged;
  size_t body = length - CheckLineLength;
  // The body must end in a full line, so that "check " really starts one.
  if (body > 0 && (body < 2 || text[body - 2] != '\r' || text[body - 1] != '\n')) return RecordDamaged;
  if (Crc32(reinterpret_cast<const uint8_t*>(text), body, 0) != stored) return RecordDamaged;

  size_t at = 0;
  Line line;
  if (!NextLine(text, body, &at, &line) || line.Length != strlen(Header) || memcmp(line.Start, Header, line.Length))
    return RecordDamaged;
  for (int root = 0; root < RecordRootCount; root++) {
    if (!NextLine(text, body, &at, &line) || !TakeWord(&line, RootNames[root]) ||
        !TakeRest(&line, record->Roots[root]))
      return RecordDamaged;
    if (!IsSafeRootPath(record->Roots[root])) return RecordUnsafePath;
  }
  while (at < body) {
    if (!NextLine(text, body, &at, &line)) return RecordDamaged;
    int kind = TakeWord(&line, KindNames[RecordFile]) ? RecordFile
               : TakeWord(&line, KindNames[RecordFolder]) ? RecordFolder
                                                          : -1;
    int root = kind < 0 ? -1 : RootOfWord(&line);
    if (root < 0) return RecordDamaged;
    uint32_t size = 0, crc = 0;
    if (kind == RecordFile) {
      // Ten characters are the least that can follow the size: eight digits, a blank and one
      // character of path.
      if (!TakeDecimal(&line, &size) || line.Length < 10 || !ReadHex8(line.Start, &crc) || line.Start[8] != ' ')
        return RecordDamaged;
      line.Start += 9;
      line.Length -= 9;
    }
    char path[PathBufferSize];
    if (!TakeRest(&line, path)) return line.Length >= PathBufferSize ? RecordUnsafePath : RecordDamaged;
    // Tested here although AddRecordEntry tests it too, because that function's plain 0 could not
    // tell an unsafe path from a full record.
    if (!IsSafeRelativePath(path, strlen(record->Roots[root])) || (kind == RecordFile && !strcmp(path, ".")))
      return RecordUnsafePath;
    if (record->Count >= MaxRecordEntries) return RecordTooLarge;
    if (!AddRecordEntry(record, kind, root, path, size, crc)) return RecordDamaged;
  }
  return RecordSound;
}

// The result is built aside and copied at the end, so into is unchanged when 0 is returned. The
// static buffer means that two merges must not run at once.
int MergeRecords(UninstallRecord* into, const UninstallRecord* later) {
  if (!EqualPath(into->Roots[RootInstall], later->Roots[RootInstall])) return 0;
  static UninstallRecord merged;  // large: not on the stack
  StartRecord(&merged, later->Roots[RootInstall], later->Roots[RootMenu]);
  int sameMenu = EqualPath(into->Roots[RootMenu], later->Roots[RootMenu]);
  for (int i = 0; i < into->Count; i++) {
    const RecordEntry* e = &into->Entries[i];
    // These entries are relative to the old menu folder; under the new root they would name
    // different files.
    if (e->Root == RootMenu && !sameMenu) continue;
    if (!AddRecordEntry(&merged, e->Kind, e->Root, e->Path, e->Size, e->Crc)) return 0;
  }
  // Added second so that the later size and CRC replace the earlier ones for the same path.
  for (int i = 0; i < later->Count; i++) {
    const RecordEntry* e = &later->Entries[i];
    if (!AddRecordEntry(&merged, e->Kind, e->Root, e->Path, e->Size, e->Crc)) return 0;
  }
  memcpy(into, &merged, sizeof merged);
  return 1;
}

// Fills order with entry indexes, files first and then folders, so a folder's recorded contents
// come before it. The array needs room for Count elements.
void RemovalOrder(const UninstallRecord* record, int* order) {
  int n = 0;
  for (int i = 0; i < record->Count; i++)
    if (record->Entries[i].Kind == RecordFile) order[n++] = i;
  int firstFolder = n;
  for (int i = 0; i < record->Count; i++)
    if (record->Entries[i].Kind == RecordFolder) order[n++] = i;
  // Insertion sort of the folders by depth, deepest first; equal depths keep their order.
  for (int i = firstFolder + 1; i < n; i++) {
    int index = order[i];
    int depth = Depth(record, &record->Entries[index]);
    int j = i;
    // The strict comparison preserves the order of equal depths. Folders of depths 1, 3, 2 come
    // out as 3, 2, 1.
    while (j > firstFolder && Depth(record, &record->Entries[order[j - 1]]) < depth) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = index;
  }
}

int JoinRecordPath(const UninstallRecord* record, const RecordEntry* entry, char* out) {
  if (strcmp(entry->Path, ".") == 0) return CopyText(out, PathBufferSize, record->Roots[entry->Root]);
  int n = FormatText(out, PathBufferSize, "%s\\%s", record->Roots[entry->Root], entry->Path);
  return n >= 0 && n < PathBufferSize;
}
