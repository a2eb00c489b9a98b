// kxpack: builds the installer's payload from a folder, and reads payloads back (from a bare
// container or from a built setup.exe) with the installer's own decoder and directory walk.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_io.h"
#include "image_build.h"
#include "payload_read.h"
#include "tree_scan.h"

namespace kxpack {
namespace {

// The help text documents these values, so they have to change together. A failed check and a
// refusal share kExitBad; kExitUsage is for a command line that cannot be carried out as given.
constexpr int kExitOk = 0, kExitBad = 1, kExitUsage = 2;

// Goes to stderr behind a usage error and to stdout in front of kHelp.
const char kUsage[] =
    "usage: kxpack pack DIR -o FILE [--header H] [--smallest] [--directory-order]\n"
    "                   [--corrupt-crc PATH]...\n"
    "       kxpack list FILE\n"
    "       kxpack verify FILE\n"
    "       kxpack unpack FILE -C DIR\n"
    "       kxpack decode FILE -o IMAGE\n"
    "       kxpack --help | --version\n";

// Printed straight after kUsage, which is why it starts with an empty line.
const char kHelp[] =
    "\n"
    "Builds the setup program's payload (resource type 1000, name 1) and reads it back.\n"
    "\n"
    "pack DIR -o FILE [--header H] [--smallest] [--directory-order]\n"
    "    Packs every file below DIR into the container FILE. With --header, also writes the C++\n"
    "    header H that the installer build includes: FileCount and PayloadImageSize.\n"
    "    Directory order: entries sorted by the byte values of their backslash paths relative\n"
    "    to DIR (ASCII order: \"A.txt\" < \"B\\x\" < \"a.txt\" < \"a\\x\"). Files with identical\n"
    "    content share one data block; blocks follow the directory back to back. Block order:\n"
    "    the image is packed, at the same time, with the blocks in the order the directory first\n"
    "    names them and in orders that put blocks sharing long strings near each other: a greedy\n"
    "    choice among the next 64 blocks, single moves by the strings each block's start shares\n"
    "    with another block's end (between blocks up to 8 apart when there are over 64), and,\n"
    "    for up to 64 blocks, single moves by trial packings of every pair of blocks. The\n"
    "    smallest container is kept (a tie keeps the order named first). Empty folders are not\n"
    "    carried. The same input gives the same bytes.\n"
    "    --smallest           the smallest stream the builder finds: more parse passes, a second\n"
    "                         block split, more starting points, main-code lengths chosen with\n"
    "                         what their header entries cost, restarts from shaken costs and,\n"
    "                         for up to 64 blocks, trial moves of single blocks by up to eight\n"
    "                         places; about 25 times slower. The default stays within 0.3 % of\n"
    "                         it on large inputs; on small ones of many files, where the trial\n"
    "                         moves pay most, it is a few percent larger.\n"
    "    --directory-order    keep the blocks in the order the directory first names them\n"
    "                         (one packing, no trial of another order).\n"
    "    Refused (nothing is written): symbolic links and other non-regular files, names that\n"
    "    Windows cannot hold (<>:\"|?* or a backslash, control characters, non-ASCII, a trailing\n"
    "    dot or blank, CON PRN AUX NUL COM1-9 LPT1-9 with any extension), two names that\n"
    "    differ only in letter case, paths of 260 characters or more, files over 4 GiB - 1, an\n"
    "    image over 1 GiB, more than 65535 files, no files at all, output inside DIR.\n"
    "    FILE and H are replaced all at once, only after everything succeeded.\n"
    "    --corrupt-crc PATH   for tests only: store a wrong CRC for entry PATH ('/' or '\\'),\n"
    "                         its data unchanged, giving a payload that fails the installer's\n"
    "                         CRC check; may be given more than once.\n"
    "list FILE\n"
    "    FILE is a container or a PE file (setup.exe) that carries one; list, verify, unpack and\n"
    "    decode refuse any other file as neither, and a container that declares a larger image\n"
    "    than its stream can give (a block header takes at least 52 bits and gives at most 65535\n"
    "    symbols of at most 256 bytes). Prints each entry's size, CRC and path (\"= PATH\": shares\n"
    "    the data block of that earlier entry) and a summary; checks every CRC and that every\n"
    "    entry lies inside the image.\n"
    "verify FILE\n"
    "    Checks FILE as list does and prints one line: exit code 0 when every entry's CRC holds\n"
    "    and nothing else is wrong, 1 when not (list then names what fails).\n"
    "unpack FILE -C DIR\n"
    "    Writes every entry under DIR (created if missing; '\\' becomes '/'), refusing paths that\n"
    "    would leave DIR: absolute, with a drive letter, \"..\", or through a symbolic link.\n"
    "    Entries that fail the CRC check are written and reported.\n"
    "decode FILE -o IMAGE\n"
    "    Writes the unpacked archive image, then checks it as list does (every entry's CRC, the\n"
    "    directory) and reports what fails; the image is written either way.\n"
    "\n"
    "Image layout: 13-byte header (\"KXPACK\", u8 format version 1, u16 entry count, u16 CRC of\n"
    "the directory, u16 0), then the directory (u32 DataOffset, u32 DataSize, u16 DataCrc, path,\n"
    "NUL per entry), then the data. Container: u8 method 0, u32 image size, -lh5- stream.\n"
    "list and unpack also check the directory CRC, the paths and that the data blocks fill the\n"
    "image back to back.\n"
    "\n"
    "A report lists at most 20 problems, then how many more there are.\n"
    "\n"
    "Exit codes: 0 success, 1 bad input, a refusal or a failed check, 2 usage error.\n";

// ---------------------------------------------------------------------------------------------
// Command line

struct Args {
  std::vector<std::string> positional;
  // Maps an option's name to its values in command-line order. ParseArgs either adds a value to a
  // new entry or throws, so a returned Args holds no empty list and One may call back() unchecked.
  std::map<std::string, std::vector<std::string>> options;

  // Gives the last value, or null when the option was not given. The pointer leads into this Args
  // and is valid only while it lives.
  const std::string* One(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second.back();
  }
};

// A usage error names no file: it is printed with the usage summary.
[[noreturn]] void UsageError(const std::string& message) { throw Failure("", message, kExitUsage); }

// Options with a value, as "-o FILE", "--header H" or "--header=H"; each may be given once unless
// listed as repeatable.
Args ParseArgs(int argc, char** argv, int first, const std::set<std::string>& known,
               const std::set<std::string>& repeatable = {}) {
  // The switches of pack must be gone before this runs, because an option found here needs a
  // value: it would swallow the following argument.
  Args args;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is too short to be an option and counts as positional.
    if (arg.size() > 1 && arg[0] == '-') {
      std::string name = arg, value;
      size_t eq = arg.find('=');
      // Only names starting with "--" may carry "=value". "-o=x" is looked up whole and refused as
      // unknown, while "--header=a=b" splits at the first "=" and gives "a=b".
      bool inlineValue = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
      if (inlineValue) name = arg.substr(0, eq);
      if (!known.count(name)) UsageError("unknown option " + name);
      if (inlineValue) value = arg.substr(eq + 1);
      else if (i + 1 < argc) value = argv[++i];
      else UsageError("option " + name + " needs a value");
      // Catches both "--header=" and an empty argument after the option, so later code can rely on
      // a non-empty value.
      if (value.empty()) UsageError("option " + name + " needs a value");
      // operator[] creates the list on first use, so a non-empty list means the option was seen
      // before.
      std::vector<std::string>& values = args.options[name];
      if (!values.empty() && !repeatable.count(name)) UsageError("option " + name + " given twice");
      values.push_back(value);
    } else {
      args.positional.push_back(arg);
    }
  }
  return args;
}

// UsageError does not return, so the dereference below is reached only with a value present. The
// reference points into args, which must outlive it.
const std::string& Required(const Args& args, const std::string& name) {
  const std::string* value = args.One(name);
  if (!value) UsageError("missing " + name);
  return *value;
}

void ExpectPositional(const Args& args, size_t count, const char* what) {
  if (args.positional.size() != count) UsageError(std::string("expected ") + what);
}

void Report(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "kxpack: %s: %s\n", file.c_str(), message.c_str());
}

// A report's problems: the first kKeptProblems are printed (a badly damaged input can have one
// per entry or file; the first ones show what happened), then how many more there are.
void ReportMore(const std::string& file, size_t total) {
  if (total > kKeptProblems) Report(file, "... and " + std::to_string(total - kKeptProblems) + " more problems");
}

// ---------------------------------------------------------------------------------------------
// pack

std::string RealFolder(const std::string& path) {
  // realpath needs the path to exist. A failure becomes an empty string, which the callers test
  // for before they compare folders.
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "out/p.bin" gives "out", "p.bin" gives "." and "/p.bin" gives "/", so the result is always a
  // folder that can be resolved on its own.
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What an output path names on disk, whatever its spelling: its folder resolved (links, "." and
// "..") and its own name, the entry the output's rename replaces; a path ending in "." or ".."
// names that folder itself. Empty when the folder cannot be resolved.
std::string NamedOnDisk(const std::string& path) {
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the name.
  // "out/" leaves an empty name and is treated as the folder itself.
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return RealFolder(path);
  std::string folder = RealFolder(ParentOf(path));
  if (folder.empty()) return folder;
  // The root folder already ends in a slash; adding another would give "//p.bin", which would not
  // compare equal to "/p.bin".
  return folder == "/" ? folder + name : folder + "/" + name;
}

// Refuses outputs that would replace each other or the folder being packed, spelt as they may
// be ("out/p.bin", "./out/p.bin", "out/d/../p.bin"). Nothing is written yet.
void CheckOutputsApart(const std::string& root, const std::string& output, const std::string* header) {
  // Unresolvable paths come back empty. Each comparison below guards against that, because two
  // empty strings would otherwise count as the same place.
  std::string tree = RealFolder(root), container = NamedOnDisk(output);
  if (header) {
    std::string other = NamedOnDisk(*header);
    // The plain spelling is compared as well, so that two identical paths in a folder that does
    // not exist are still caught.
    if (*header == output || (!other.empty() && other == container))
      UsageError("-o and --header name the same file");
    if (!tree.empty() && other == tree) UsageError("--header names the folder being packed");
  }
  if (!tree.empty() && container == tree) UsageError("-o names the folder being packed");
}

// Refuses an output that would land inside the tree being packed (a later run would pack it).
void CheckOutsideTree(const std::string& root, const std::string& output) {
  std::string tree = RealFolder(root), folder = RealFolder(ParentOf(output));
  if (folder.empty()) throw Failure(output, "its folder does not exist");
  // The slash behind tree makes the prefix end at a folder boundary: with tree "/w/src", the
  // folder "/w/src/gen" is inside but "/w/src2" is not. The first test covers an output directly
  // in the tree's top folder.
  if (folder == tree || folder.compare(0, tree.size() + 1, tree + "/") == 0)
    throw Failure(output, "lies inside the folder being packed (" + root + ")");
}

// Works in the order of rising cost: arguments, scan, limits from the sizes on disk, reading,
// packing, decoding the result, and only then the outputs. Each step throws or returns before
// anything is staged, which is what lets the messages promise that nothing was written.
int Pack(int argc, char** argv) {
  // The two switches take no value: they are picked out before the options with a value.
  PackOptions packOptions;
  bool smallest = false;
  std::vector<char*> rest(argv, argv + argc);
  // Skips the program name and the command. Main has checked argc, so both exist.
  for (auto it = rest.begin() + 2; it != rest.end();) {
    const std::string arg = *it;
    if (arg != "--smallest" && arg != "--directory-order") {
      ++it;
      continue;
    }
    // Binds to the flag that the switch sets, so one test and one assignment serve both and a
    // repeated switch is noticed.
    bool& seen = arg == "--smallest" ? smallest : packOptions.directoryOrder;
    if (seen) UsageError("option " + arg + " given twice");
    seen = true;
    // erase returns the element that moved into this place, so the iterator must not be advanced
    // as well.
    it = rest.erase(it);
  }
  if (smallest) packOptions.effort = Lh5Effort::kSmallest;
  Args args = ParseArgs(static_cast<int>(rest.size()), rest.data(), 2, {"-o", "--header", "--corrupt-crc"},
                        {"--corrupt-crc"});
  ExpectPositional(args, 1, "one folder to pack");
  const std::string& root = args.positional[0];
  const std::string& output = Required(args, "-o");
  const std::string* header = args.One("--header");
  CheckOutputsApart(root, output, header);

  TreeScan scan = ScanTree(root);
  // The scan collects its problems instead of stopping at the first, so one run can show several
  // names that need changing.
  if (!scan.problems.empty()) {
    for (size_t i = 0; i < scan.problems.size() && i < kKeptProblems; ++i)
      Report(scan.problems[i].diskPath, scan.problems[i].message);
    ReportMore(root, scan.problems.size());
    Report(root, "refused (" + std::to_string(scan.problems.size()) + " problem" +
                     (scan.problems.size() == 1 ? "" : "s") + "); nothing written");
    return kExitBad;
  }
  // From here on scan.files[0] exists, which the search for the largest file relies on.
  if (scan.files.empty()) throw Failure(root, "holds no files; nothing written");
  if (scan.files.size() > kMaxEntries)
    throw Failure(root, "holds " + std::to_string(scan.files.size()) + " files, more than the " +
                            std::to_string(kMaxEntries) + " the image header can count; nothing written");
  CheckOutsideTree(root, output);
  if (header) CheckOutsideTree(root, *header);
  for (const std::string& folder : scan.emptyFolders)
    Report(folder, "note: empty folder, not carried (the archive lists files only)");

  // Size limits, from the sizes on disk before anything is read: the image holds at least the
  // header, the directory and the largest file.
  std::vector<std::string> paths;
  const TreeFile* largest = &scan.files[0];
  for (const TreeFile& f : scan.files) {
    // A file of exactly 4294967295 bytes passes this test and is left to the image limit below.
    if (f.size > UINT32_MAX)
      throw Failure(f.diskPath, std::to_string(f.size) + " bytes is too large for the format's 32-bit size field");
    if (f.size > largest->size) largest = &f;
    paths.push_back(f.archivePath);
  }
  // A lower bound, since files with equal content share a block and the contents are not known
  // yet. One 100-byte file "a.txt" gives 13 + (11 + 5) + 100 = 129. DirectorySize returns 64 bits,
  // so the sum does not wrap at 4 GiB. The exact size is checked when the image is laid out.
  uint64_t least = kImageHeaderSize + DirectorySize(paths) + largest->size;
  if (least > kMaxImageSize)
    throw Failure(largest->diskPath, "the image would be at least " + std::to_string(least) +
                                         " bytes, more than the limit of " + std::to_string(kMaxImageSize));

  std::set<std::string> corrupt;
  if (auto it = args.options.find("--corrupt-crc"); it != args.options.end())
    for (std::string path : it->second) {
      // Entries are stored with backslashes, so "a/b.txt" from the command line has to become
      // "a\b.txt" to match one.
      for (char& c : path)
        if (c == '/') c = '\\';
      corrupt.insert(path);
    }

  std::vector<PackFile> files;
  for (const TreeFile& f : scan.files) {
    PackFile p;
    p.archivePath = f.archivePath;
    p.data = ReadWholeFile(f.diskPath);
    // The size is tested again because the file may have changed since the scan.
    if (p.data.size() > UINT32_MAX) throw Failure(f.diskPath, "grew too large while being read");
    // erase gives 1 when the path was in the set. Each match leaves the set, so whatever remains
    // after the loop named no entry.
    p.corruptCrc = corrupt.erase(f.archivePath) > 0;
    files.push_back(std::move(p));
  }
  // A mistyped path must stop the run: otherwise a test would get an intact payload while
  // expecting a damaged one.
  if (!corrupt.empty()) throw Failure(*corrupt.begin(), "--corrupt-crc names no entry of the payload", kExitUsage);

  PackedPayload payload;
  try {
    payload = PackPayload(files, packOptions);
  } catch (const std::length_error&) {
    throw Failure(root, "the image would be more than " + std::to_string(kMaxImageSize) + " bytes; nothing written");
  }
  const PackedImage& packed = payload.packed;
  const std::vector<uint8_t>& container = payload.container;

  // What the installer will see: decode the container with its decoder before shipping it.
  UnpackedImage check = UnpackContainer(container.data(), container.size(), output);
  // The sizes are compared first, so memcmp is not asked to read beyond the shorter of the two
  // images.
  if (check.size != packed.image.size() || std::memcmp(check.bytes.get(), packed.image.data(), check.size) != 0)
    throw Failure(output, "internal error: the encoded stream does not decode back to the image; nothing written");

  // Both outputs are staged before either is committed, so a failure to prepare the header comes
  // before the container is replaced. The two belong together: the header's counts describe
  // exactly this image.
  AtomicOutputs outputs;
  outputs.Stage(output, container.data(), container.size());
  if (header) {
    // The cast cannot lose bits: an image above kMaxImageSize has already ended in the
    // length_error handled above.
    std::string text = PayloadInfoHeader(packed.fileCount, static_cast<uint32_t>(packed.image.size()));
    outputs.Stage(*header, text.data(), text.size());
  }
  outputs.Commit();
  std::printf("kxpack: %s: %u files, %u distinct blocks (%s), image %zu bytes, container %zu bytes\n",
              output.c_str(), packed.fileCount, packed.blockCount,
              payload.order, packed.image.size(),
              container.size());
  return kExitOk;
}

// ---------------------------------------------------------------------------------------------
// list, unpack, decode

struct OpenedPayload {
  LoadedContainer container;
  UnpackedImage image;
  DirectoryWalk walk;
};

// Shared by list, verify and unpack. A container that cannot be loaded or unpacked throws here,
// while damage found by the walk is returned in walk.problems, so the caller can still show or
// write the entries that are readable.
OpenedPayload OpenPayload(const std::string& file) {
  OpenedPayload p;
  p.container = LoadContainer(file);
  CheckedImage checked = UnpackAndWalk(p.container.data(), p.container.length, file);
  p.image = std::move(checked.image);
  p.walk = std::move(checked.walk);
  return p;
}

// Prints the walk's problems, capped, and gives the exit code.
int ReportProblems(const std::string& file, const DirectoryWalk& walk, size_t extra) {
  // problemCount may exceed the number of stored messages, so the total comes from the count and
  // not from the size of the list.
  for (const std::string& problem : walk.problems) Report(file, problem);
  ReportMore(file, walk.problemCount);
  // extra counts failures the walk cannot know of, such as files that unpack could not write; they
  // turn the exit code bad even for an intact payload.
  return walk.problemCount == 0 && extra == 0 ? kExitOk : kExitBad;
}

int List(int argc, char** argv) {
  Args args = ParseArgs(argc, argv, 2, {});
  ExpectPositional(args, 1, "one payload file");
  const std::string& file = args.positional[0];
  OpenedPayload p = OpenPayload(file);
  const std::vector<WalkedEntry>& entries = p.walk.entries;

  std::printf("%10s  %-4s  %s\n", "size", "crc", "path");
  for (const WalkedEntry& w : entries) {
    const ArchiveEntry& e = w.entry;
    std::string note;
    // sharesWith is the index of the entry that named the block, or negative when this entry has a
    // block to itself so far.
    if (w.sharesWith >= 0) note += "  = " + ShownEntryPath(entries[w.sharesWith].entry.Path);
    // An entry outside the image has no data to compute a CRC from, so the comparison is made only
    // for the others.
    if (!e.DataInImage) note += "  (outside the image)";
    else if (w.computedCrc != e.DataCrc) note += "  (CRC mismatch: data gives " + Hex4(w.computedCrc) + ")";
    std::printf("%10u  %s  %s%s\n", e.DataSize, Hex4(e.DataCrc).c_str(), ShownEntryPath(e.Path).c_str(),
                note.c_str());
  }
  std::printf("%zu entries, %u distinct blocks, image %u bytes, container %zu bytes", entries.size(),
              p.walk.blockCount, p.image.size, p.container.length);
  // For a PE file the offset shows where the container starts within it; a bare container needs no
  // such note.
  if (p.container.fromPe)
    std::printf(" (resource type 1000, name 1, language %u, at file offset %zu)", p.container.peLanguage,
                p.container.offset);
  std::printf("\n");
  return ReportProblems(file, p.walk, 0);
}

// Creates the folders of relative below root, refusing to pass through a symbolic link.
bool MakeParents(const std::string& root, const std::string& relative, std::string* why) {
  // Handles one folder per slash: "a/b/c.txt" checks or creates root/a, then root/a/b. The part
  // after the last slash is the file and is left to WriteEntry.
  size_t slash = 0;
  while ((slash = relative.find('/', slash)) != std::string::npos) {
    // substr uses the position of the slash as its length, and the increment then moves the next
    // search past it; without that, find would return the same slash forever.
    std::string folder = root + "/" + relative.substr(0, slash++);
    struct stat st;
    // lstat looks at the link itself where stat would follow it. A link to a folder is therefore
    // refused, and entries cannot be led out of root through one.
    if (::lstat(folder.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      *why = folder + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " exists and is not a folder");
      return false;
    }
    // EEXIST is accepted because the folder may have appeared since the lstat.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      *why = "cannot create " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool WriteEntry(const std::string& target, const uint8_t* data, uint32_t size, std::string* why) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path; the folders before it were
  // checked by MakeParents. An existing regular file is emptied and overwritten, and the umask
  // narrows the 0666 mode.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    *why = "cannot create " + target + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  // write may take fewer bytes than it was offered, so the loop continues from done until the rest
  // is written. An entry of size 0 skips the loop and leaves an empty file.
  for (uint32_t done = 0; ok && done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    // A signal arrived before anything was written; done is unchanged and the same range is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<uint32_t>(n);
  }
  // The message is built before close, which could change errno.
  if (!ok) *why = "cannot write " + target + ": " + std::strerror(errno);
  // close runs whatever happened before, so the descriptor is not leaked. Some file systems report
  // a failed write only here; an earlier message is kept, as it names the first cause.
  if (::close(fd) != 0 && ok) {
    ok = false;
    *why = "cannot write " + target + ": " + std::strerror(errno);
  }
  return ok;
}

int Unpack(int argc, char** argv) {
  Args args = ParseArgs(argc, argv, 2, {"-C"});
  ExpectPositional(args, 1, "one payload file");
  const std::string& file = args.positional[0];
  std::string root = Required(args, "-C");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The payload is opened before any folder is made, so a file that is no payload leaves no empty
  // target folder behind.
  OpenedPayload p = OpenPayload(file);

  // For "out/a/b" this makes "out", "out/a" and then, when find gives npos, the whole path.
  // Starting the search at 1 steps over the leading slash of an absolute path, which would
  // otherwise give an empty folder name.
  for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {  // like mkdir -p
    std::string folder = root.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      throw Failure(root, "cannot create " + folder + ": " + std::strerror(errno));
    if (slash == std::string::npos) break;
  }
  struct stat st;
  // mkdir also reports EEXIST for a plain file, so the type is checked here. stat follows links:
  // the user may name a link as the target, though links below it are refused.
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw Failure(root, "is not a folder");

  size_t failed = 0, written = 0;
  for (const WalkedEntry& w : p.walk.entries) {
    const ArchiveEntry& e = w.entry;
    if (!e.DataInImage) continue;  // reported by the walk
    std::string why;
    std::string relative = SafeRelativePath(e.Path, &why);
    // The chain stops at the first step that fails, so why holds that step's reason and nothing is
    // created for a path that SafeRelativePath refused.
    bool ok = !relative.empty() && MakeParents(root, relative, &why) &&
              WriteEntry(root + "/" + relative, e.Data, e.DataSize, &why);
    if (ok) {
      // Failures beyond kKeptProblems are still counted, for the summary and the exit code, but
      // not printed one by one.
      ++written;
    } else if (++failed <= kKeptProblems) {
      Report(file, std::string(e.Path) + ": not written: " + why);
    }
  }
  ReportMore(file, failed);
  std::printf("kxpack: %s: wrote %zu of %zu entries\n", root.c_str(), written, p.walk.entries.size());
  // Entries with a wrong CRC count as written above; the walk's own problems are what make the
  // exit code bad for them.
  return ReportProblems(file, p.walk, failed);
}

// One line: every entry's CRC holds and the walk finds nothing else, or what fails.
int Verify(int argc, char** argv) {
  Args args = ParseArgs(argc, argv, 2, {});
  ExpectPositional(args, 1, "one payload file");
  const std::string& file = args.positional[0];
  OpenedPayload p = OpenPayload(file);
  const DirectoryWalk& walk = p.walk;
  size_t crcFailed = 0;
  // The condition adds 0 or 1. Entries outside the image are left out, as their problem is not a
  // CRC mismatch.
  for (const WalkedEntry& w : walk.entries) crcFailed += w.entry.DataInImage && w.computedCrc != w.entry.DataCrc;
  if (walk.problemCount == 0) {
    std::printf("kxpack: %s: %zu entries, every CRC holds\n", file.c_str(), walk.entries.size());
    return kExitOk;
  }
  const std::string seeList = "kxpack list " + file + " shows them";
  // Equal counts mean that the CRC mismatches account for the whole problem count, so one number
  // describes the damage. Otherwise the first problem is quoted, because it may concern the
  // directory or the layout.
  if (crcFailed == walk.problemCount)
    Report(file, std::to_string(crcFailed) + " of " + std::to_string(walk.entries.size()) +
                     " entries fail the CRC check; " + seeList);
  else
    Report(file, "damaged: " + walk.problems[0] +
                     (walk.problemCount > 1
                          ? " (and " + std::to_string(walk.problemCount - 1) + " more problems; " + seeList + ")"
                          : ""));
  return kExitBad;
}

int Decode(int argc, char** argv) {
  Args args = ParseArgs(argc, argv, 2, {"-o"});
  ExpectPositional(args, 1, "one payload file");
  const std::string& file = args.positional[0];
  const std::string& output = Required(args, "-o");
  LoadedContainer container = LoadContainer(file);
  // Unpacking comes before the output is opened, so a container that cannot be decoded leaves an
  // existing output file as it was.
  CheckedImage checked = UnpackAndWalk(container.data(), container.length, file);  // every entry's CRC
  const UnpackedImage& image = checked.image;
  // Opened directly instead of through AtomicOutputs, so an existing file is emptied at once and a
  // device can be named as the output.
  FILE* out = std::fopen(output.c_str(), "wb");
  if (!out) throw Failure(output, std::string("cannot create: ") + std::strerror(errno));
  bool ok = std::fwrite(image.bytes.get(), 1, image.size, out) == image.size;
  // fclose stands first so that it runs even after a failed fwrite. It also flushes the buffer, so
  // a full disk may show up only here.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    struct stat st;
    // A partly written image is removed, but only if the path is a regular file: a failed write to
    // /dev/full must not delete the device node.
    if (::stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(output.c_str());  // never a device
    throw Failure(output, "cannot write the image");
  }
  // The checks the installer makes on every entry, and those of list.
  return ReportProblems(file, checked.walk, 0);
}

int Main(int argc, char** argv) {
  // Ensures argv[1] exists for the code below and for the commands, which start parsing at index
  // 2.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("kxpack 1.0 (image format %u)\n", kImageFormatVersion);
    return kExitOk;
  }
  // Help wins over everything else after the command, so "kxpack pack --help" works without the
  // folder and -o that pack would demand.
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
  if (command == "pack") return Pack(argc, argv);
  if (command == "list") return List(argc, argv);
  if (command == "verify") return Verify(argc, argv);
  if (command == "unpack") return Unpack(argc, argv);
  if (command == "decode") return Decode(argc, argv);
  // UsageError is marked noreturn, so this path needs no return value.
  UsageError("unknown command " + command);
}

}  // namespace
}  // namespace kxpack

int main(int argc, char** argv) {
  try {
    return kxpack::Main(argc, argv);
  } catch (const kxpack::Failure& f) {
    // An empty file name marks a usage error, which is followed by the usage summary. Other
    // failures go through Report with the file in front, even when their exit code is kExitUsage,
    // as with an unmatched --corrupt-crc.
    if (f.file.empty()) {
      std::fprintf(stderr, "kxpack: %s\n%s", f.what(), kxpack::kUsage);
    } else {
      kxpack::Report(f.file, f.what());
    }
    return f.exitCode;
  } catch (const std::bad_alloc&) {
    // Must stand before the std::exception handler, which would also match bad_alloc and call a
    // lack of memory an internal error.
    std::fprintf(stderr, "kxpack: out of memory\n");
    return kxpack::kExitBad;
  } catch (const std::exception& e) {  // a fault of kxpack itself, such as the encoder's self-check
    std::fprintf(stderr, "kxpack: internal error: %s\n", e.what());
    return kxpack::kExitBad;
  }
}
