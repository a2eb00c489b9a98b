// Fixtures shared by the kxpack tests: a temporary folder, small file helpers and a builder of
// minimal PE files that carry one resource tree.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxtest {

inline void RemoveTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::chmod(path.c_str(), 0700);
    if (DIR* dir = ::opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = ::readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      ::closedir(dir);
      for (const std::string& n : names) RemoveTree(path + "/" + n);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// A fresh folder below TMPDIR, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kxpack-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
  }
  ~TempDir() { RemoveTree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

inline void MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0777);
    if (slash == std::string::npos) break;
  }
}

// Writes bytes to path, creating its folders.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Every file below root, by '/' path relative to root, with its content (a symbolic link shows
// as "<symbolic link>" and is not followed).
inline std::map<std::string, std::string> ReadTree(const std::string& root, const std::string& prefix = "") {
  std::map<std::string, std::string> files;
  DIR* dir = ::opendir((root + (prefix.empty() ? "" : "/" + prefix)).c_str());
  if (!dir) return files;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(dir);
  for (const std::string& n : names) {
    std::string rel = prefix.empty() ? n : prefix + "/" + n;
    struct stat st;
    if (::lstat((root + "/" + rel).c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      files[rel] = "<symbolic link>";
    } else if (S_ISDIR(st.st_mode)) {
      for (auto& f : ReadTree(root, rel)) files.insert(f);
    } else {
      files[rel] = ReadFile(root + "/" + rel);
    }
  }
  return files;
}

// ---------------------------------------------------------------------------------------------
// Minimal PE32 files with one section ".rsrc" holding a resource tree.

struct PeLayout {
  uint32_t type = 1000;
  uint32_t name = 1;
  std::vector<std::pair<uint32_t, std::string>> languages;  // language id, resource bytes
  bool decoyEntries = false;  // a named entry and a lower id before the real one at each level
};

inline void PutLe(std::string& out, size_t at, uint64_t value, int width) {
  if (out.size() < at + width) out.resize(at + width, '\0');
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// The resource tree as it sits at section RVA sectionRva.
inline std::string BuildResourceTree(const PeLayout& layout, uint32_t sectionRva) {
  std::string tree;
  // Directory with the given (name field, offset field) entries at offset at.
  auto directory = [&](size_t at, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    uint32_t named = 0;
    for (auto& e : entries) named += (e.first & 0x80000000u) ? 1 : 0;
    PutLe(tree, at + 12, named, 2);
    PutLe(tree, at + 14, entries.size() - named, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
      PutLe(tree, at + 16 + 8 * i, entries[i].first, 4);
      PutLe(tree, at + 20 + 8 * i, entries[i].second, 4);
    }
  };
  const uint32_t sub = 0x80000000u;
  size_t rootAt = 0, typeAt = 0x40, langAt = 0x80, dataEntriesAt = 0xC0;
  size_t dataAt = dataEntriesAt + 16 * layout.languages.size() + 16;  // a decoy data entry sits last
  size_t decoyData = dataEntriesAt + 16 * layout.languages.size();
  std::vector<std::pair<uint32_t, uint32_t>> root, type, languages;
  if (layout.decoyEntries) {
    // A named entry first (as PE files keep them), then a lower id (16, a version resource) at
    // the root; a higher id at the name level. The decoys lead to a plain data entry.
    root = {{sub | 0x20, static_cast<uint32_t>(decoyData)}, {16, static_cast<uint32_t>(decoyData)}};
    type = {{sub | 0x20, static_cast<uint32_t>(decoyData)}, {0x7FFF, static_cast<uint32_t>(decoyData)}};
  }
  root.push_back({layout.type, static_cast<uint32_t>(sub | typeAt)});
  type.insert(type.begin() + (layout.decoyEntries ? 1 : 0), {layout.name, static_cast<uint32_t>(sub | langAt)});
  directory(rootAt, root);
  directory(typeAt, type);
  std::string data;
  for (size_t i = 0; i < layout.languages.size(); ++i) {
    languages.push_back({layout.languages[i].first, static_cast<uint32_t>(dataEntriesAt + 16 * i)});
    PutLe(tree, dataEntriesAt + 16 * i, sectionRva + dataAt + data.size(), 4);
    PutLe(tree, dataEntriesAt + 16 * i + 4, layout.languages[i].second.size(), 4);
    data += layout.languages[i].second;
    data.resize((data.size() + 7) & ~size_t{7}, '\0');
  }
  PutLe(tree, decoyData, sectionRva + dataAt, 4);  // a decoy pointing at the first bytes, size 1
  PutLe(tree, decoyData + 4, 1, 4);
  directory(langAt, languages);
  tree.resize(dataAt, '\0');
  return tree + data;
}

// DOS header, PE signature, COFF header, PE32 optional header with 16 data directories, one
// section; the resource directory entry points at the section.
inline std::string MakePe(const PeLayout& layout) {
  const uint32_t peAt = 0x80, optionalSize = 224, sectionRva = 0x1000, rawAt = 0x200;
  std::string tree = BuildResourceTree(layout, sectionRva);
  uint32_t rawSize = (static_cast<uint32_t>(tree.size()) + 0x1FF) & ~0x1FFu;
  std::string pe(rawAt, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  PutLe(pe, 0x3C, peAt, 4);
  pe.replace(peAt, 4, std::string("PE\0\0", 4));
  PutLe(pe, peAt + 4, 0x14C, 2);         // i386
  PutLe(pe, peAt + 6, 1, 2);             // one section
  PutLe(pe, peAt + 20, optionalSize, 2);
  PutLe(pe, peAt + 22, 0x0102, 2);       // executable, 32-bit
  size_t opt = peAt + 24;
  PutLe(pe, opt, 0x10B, 2);
  PutLe(pe, opt + 92, 16, 4);            // NumberOfRvaAndSizes
  PutLe(pe, opt + 96 + 2 * 8, sectionRva, 4);
  PutLe(pe, opt + 96 + 2 * 8 + 4, tree.size(), 4);
  size_t section = opt + optionalSize;
  pe.replace(section, 6, ".rsrc\0", 6);
  PutLe(pe, section + 8, tree.size(), 4);
  PutLe(pe, section + 12, sectionRva, 4);
  PutLe(pe, section + 16, rawSize, 4);
  PutLe(pe, section + 20, rawAt, 4);
  pe.resize(rawAt, '\0');
  tree.resize(rawSize, '\0');
  return pe + tree;
}

}  // namespace kxtest
