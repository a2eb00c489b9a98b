// The built kxpack tool on small fixture trees, each test in its own temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "image_build.h"
#include "kxpack_test_support.h"
#include "payload.h"
#include "payload_read.h"

// POSIX has the program declare this variable itself. Run hands it to posix_spawn so that the tool
// sees the same environment as the test.
extern char** environ;

namespace {

using kxtest::Exists;
using kxtest::ReadFile;
using kxtest::ReadTree;
using kxtest::WriteFile;

// What one run of the tool left behind. An exit sets code and leaves signal at 0; a death by
// signal leaves code at -1 and sets signal. If the tool could not be started, code is -1 and
// signal is 0, so a check for an expected exit code fails as well.
struct Result {
  int code = -1;       // exit code, or -1 when the tool died of a signal
  int signal = 0;
  std::string out, err;
};

// Googletest builds a new fixture object for each test, so no files carry over from one to the
// next. A typical test writes files below src, packs them, runs further commands on the payload
// and compares the exit code, the two output streams and the trees on disk.
class CliTest : public ::testing::Test {
 protected:
  // Must stay declared before src, whose initializer uses it: members are initialized in the order
  // of their declaration.
  kxtest::TempDir tmp;
  // Only a path. The folder comes into being when a test writes a file below it, so a test that
  // never does so has no source tree.
  std::string src = tmp / "src";

  // Starts the tool with args, waits for it and collects what it did. Both streams go to files and
  // not to pipes: a pipe could fill up and block the tool while this side only waits for it to
  // end. args is taken by value because the program path is inserted in front and argv points into
  // its strings.
  Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), KXPACK_PATH);
    std::vector<char*> argv;
    // The pointers are taken only after the insert above, which may move the strings. From here to
    // the spawn args must not change.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Both files lie in the test's own folder, where some tests compare the whole content, so they
    // are removed again before Run returns.
    std::string outPath = tmp / ".stdout", errPath = tmp / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    Result r;
    // posix_spawn returns the error number itself, so anything but 0 is a failure. argv[0] is used
    // as a path as it stands, without a search through PATH.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A status is either an exit or a death by signal, so at most one of these two lines takes
    // effect and the other field keeps its default.
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    // Read only after waitpid: before that the tool may still be writing.
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return r;
  }

  // Packs src into tmp/name and expects success.
  std::string PackOk(const std::vector<std::string>& extra = {}, const std::string& name = "p.bin") {
    std::string out = tmp / name;
    // The options in extra come behind the output path. Since this function returns a value, it
    // can only use EXPECT and not ASSERT: after a failed pack the test goes on with a path that
    // may name no file.
    std::vector<std::string> args = {"pack", src, "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return out;
  }

  // The entry lines of a listing: everything between the column heads and the summary.
  static std::vector<std::string> EntryLines(const std::string& listing) {
    // Headings, two entries and a summary give two lines. Text with fewer than three lines gives
    // an empty vector, so a comparison with expected entries fails without reading out of bounds.
    std::vector<std::string> lines;
    std::istringstream in(listing);
    std::string line;
    std::getline(in, line);  // column heads
    while (std::getline(in, line)) lines.push_back(line);
    // The check is needed because pop_back on an empty vector is undefined.
    if (!lines.empty()) lines.pop_back();  // summary
    return lines;
  }

  static std::string LastLine(const std::string& text) {
    // Trailing line breaks go first, or the result would be empty for ordinary output: "a\nb\n"
    // becomes "a\nb", the last break is at 1 and the rest is "b". Without any break rfind gives
    // npos, and npos + 1 wraps to 0, so the whole text is returned.
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t.substr(t.rfind('\n') + 1);
  }
};

// The CRC of data in the form a listing shows it: four upper-case hexadecimal digits with leading
// zeros, so 0x2F becomes "002F". The last argument starts the calculation at 0.
std::string Crc(const std::string& data) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X",
                PayloadCrc16(reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0));
  return text;
}

// Gives 4 x 256 = 1024 bytes with each byte value four times, among them NUL, CR, LF and values
// above 0x7F. Code that treated file data as text would change or cut them. The repetition also
// leaves the packer something to find.
std::string SampleBytes() {
  std::string bytes;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// ---------------------------------------------------------------------------------------------

TEST_F(CliTest, PackListUnpackReproducesTheTreeByteForByte) {
  // The numbers start over after 50 rounds, so the text repeats every 10 x 29 + 40 x 30 = 1,490
  // bytes and comes to 59,600 bytes: a long input made almost wholly of repeats.
  std::string makefile;
  for (int i = 0; i < 2000; ++i) makefile += "obj" + std::to_string(i % 50) + ".o: src.c\r\n\tcc -c src.c\r\n";
  WriteFile(src + "/Readme.txt", "Read me.\r\n");
  WriteFile(src + "/Bin/tool.bin", SampleBytes());
  WriteFile(src + "/Bin/copy.bin", SampleBytes());
  WriteFile(src + "/Demo/Sample/Makefile", makefile);
  WriteFile(src + "/Demo/Sample/empty.txt", "");
  WriteFile(src + "/Demo/x y.txt", "");
  std::string payload = PackOk();

  // A sound payload must leave standard error empty: a warning printed there would fail the test
  // even with exit code 0.
  Result list = Run({"list", payload});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.err, "");
  Result unpack = Run({"unpack", payload, "-C", tmp / "out"});
  EXPECT_EQ(unpack.code, 0) << unpack.err;
  EXPECT_EQ(ReadTree(tmp / "out"), ReadTree(src));
  // Two empty trees would be equal too, so the count proves that all six files were really there,
  // the two empty ones included.
  EXPECT_EQ(ReadTree(tmp / "out").size(), 6u);
}

// Every effort and block order gives a payload of the same files; the same run twice gives the
// same bytes. The two near-copies lie 12,000 bytes apart in directory order, beyond the window:
// the chosen order puts them side by side.
TEST_F(CliTest, PackEffortsAndBlockOrdersCarryTheSameFiles) {
  // A fixed seed and wrapping 32-bit arithmetic make the same noise in each run. Only the top byte
  // of x is used, as the low bits of such a generator follow short patterns. The second loop goes
  // on from where x stands, so apart does not repeat shared.
  std::string shared, apart;
  uint32_t x = 99;
  for (int i = 0; i < 6000; ++i) shared += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  for (int i = 0; i < 12000; ++i) apart += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  WriteFile(src + "/a.bin", shared);
  WriteFile(src + "/b.bin", apart);
  // The extra byte makes this a block of its own. An exact copy would share the block of a.bin,
  // and the pack would report 3 distinct blocks and not 4.
  WriteFile(src + "/c.bin", shared + "!");
  WriteFile(src + "/d.txt", "d");
  // The order text is only the start of what stands in the brackets; the check below joins it to
  // "4 distinct blocks (".
  const struct {
    std::vector<std::string> options;
    const char* order;
  } cases[] = {{{}, "placed by"},
               {{"--smallest"}, "placed by"},
               {{"--directory-order"}, "in directory order"},
               {{"--directory-order", "--smallest"}, "in directory order"}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"pack", src, "-o", tmp / "p.bin"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.size());
    Result first = Run(args);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find(std::string("4 distinct blocks (") + c.order), std::string::npos) << first.out;
    // Kept in memory because the next run writes to the same path.
    const std::string bytes = ReadFile(tmp / "p.bin");
    ASSERT_EQ(Run(args).code, 0);
    EXPECT_EQ(ReadFile(tmp / "p.bin"), bytes);
    Result unpack = Run({"unpack", tmp / "p.bin", "-C", tmp / "out"});
    EXPECT_EQ(unpack.code, 0) << unpack.err;
    EXPECT_EQ(ReadTree(tmp / "out"), ReadTree(src));
    EXPECT_EQ(Run({"decode", tmp / "p.bin", "-o", tmp / "img"}).code, 0);
    // Each round must unpack into a folder that does not exist yet. Files left from the round
    // before would hide one that the current payload fails to deliver.
    std::filesystem::remove_all(tmp / "out");
  }
}

TEST_F(CliTest, ListShowsDirectoryOrderSharedBlocksAndSummary) {
  // The files are written in another order than they are listed, so the listing cannot pass by
  // following the order of creation. Two of the four have the same content and share a block,
  // which leaves 3 distinct ones.
  WriteFile(src + "/b.txt", "same");
  WriteFile(src + "/a/x.txt", "same");
  WriteFile(src + "/a.txt", "other");
  WriteFile(src + "/A0", "z");
  std::string payload = PackOk();
  // The decoded image is needed for its length, which the summary line must state.
  Result image = Run({"decode", payload, "-o", tmp / "image"});
  ASSERT_EQ(image.code, 0) << image.err;

  Result list = Run({"list", payload});
  ASSERT_EQ(list.code, 0) << list.err;
  // Byte order of the backslash paths: 'A' < 'a', and "a.txt" < "a\x.txt" ('.' < '\').
  std::vector<std::string> expected = {
      "         1  " + Crc("z") + "  A0",
      "         5  " + Crc("other") + "  a.txt",
      "         4  " + Crc("same") + "  a\\x.txt",
      "         4  " + Crc("same") + "  b.txt  = a\\x.txt",
  };
  // Each line holds the size right-aligned in ten columns, the CRC and the path. Of two files with
  // one block the first in directory order stands alone, and the later one points back to it:
  // b.txt shows "= a\x.txt", not the other way round.
  EXPECT_EQ(EntryLines(list.out), expected) << list.out;
  EXPECT_EQ(LastLine(list.out), "4 entries, 3 distinct blocks, image " + std::to_string(ReadFile(tmp / "image").size()) +
                                    " bytes, container " + std::to_string(ReadFile(payload).size()) + " bytes");
}

TEST_F(CliTest, GeneratedHeaderAndContainerAgreeWithTheImage) {
  // Files of 0, 10, 20 and so on up to 60 bytes, so the count of 7 includes an empty one.
  for (int i = 0; i < 7; ++i) WriteFile(src + "/f" + std::to_string(i), std::string(i * 10, 'x'));
  std::string payload = PackOk({"--header", tmp / "payload_info.h"});
  ASSERT_EQ(Run({"decode", payload, "-o", tmp / "image"}).code, 0);
  std::string image = ReadFile(tmp / "image"), container = ReadFile(payload);
  // One method byte and four size bytes must be there before they are looked at below. ASSERT
  // stops the test here if not.
  ASSERT_GE(container.size(), 5u);
  EXPECT_EQ(container[0], 0);
  // The image size, lowest byte first: 300 would be 2C 01 00 00. The last byte can be a plain 0
  // because this small image stays far below 16 MiB.
  const std::string declared = {static_cast<char>(image.size()), static_cast<char>(image.size() >> 8),
                                static_cast<char>(image.size() >> 16), 0};
  EXPECT_EQ(container.substr(1, 4), declared);
  // The length is given because the text contains a NUL, at which a plain literal would end.
  // Behind the six letters and the byte 1 comes the number of files, 7, as two bytes with the low
  // one first. It must agree with FileCount in the header checked below.
  EXPECT_EQ(image.substr(0, 9), std::string("KXPACK\x01\x07\x00", 9));

  std::string header = ReadFile(tmp / "payload_info.h");
  // The first letter is left out so that the word matches with a capital or a small g.
  EXPECT_NE(header.find("enerated"), std::string::npos);
  EXPECT_NE(header.find("#include <stdint.h>"), std::string::npos);
  EXPECT_NE(header.find("enum { FileCount = 7 };"), std::string::npos) << header;
  EXPECT_NE(header.find("enum : uint32_t { PayloadImageSize = " + std::to_string(image.size()) + " };"),
            std::string::npos)
      << header;
}

TEST_F(CliTest, AcceptsNamesAtTheEdgeOfTheRules) {
  // 200 + 1 + 58 = 259 is the longest path that is accepted; the test of refused trees uses 260.
  // It is split over a folder and a file because common file systems do not take a single name of
  // that length.
  std::string deep = std::string(200, 'd') + "/" + std::string(58, 'f');  // 259 characters with the backslash
  // Several of these come close to a device name without being one: COM10 has one digit too many,
  // and nul-x, con_ and CONFIG.SYS merely begin like one. Each file contains its own name, so
  // mixed-up contents would show in the comparison.
  for (const std::string& name : {std::string("CONFIG.SYS"), std::string("COM10"), std::string("nul-x"),
                                  std::string("con_"), std::string(".hidden"), std::string("a b.c.d"), deep})
    WriteFile(src + "/" + name, name);
  std::string payload = PackOk();
  Result unpack = Run({"unpack", payload, "-C", tmp / "out"});
  EXPECT_EQ(unpack.code, 0) << unpack.err;
  EXPECT_EQ(ReadTree(tmp / "out"), ReadTree(src));
}

// Each case builds a tree that pack must refuse: exit 1, a message naming the offending file (a
// path below src, or src itself), and neither the payload nor the header nor a temporary file
// left in the output folder.
TEST_F(CliTest, RefusesTreesItCannotCarry) {
  // make receives the root of a tree that does not exist yet and fills it. named is the path the
  // message must give, which for a bad folder is the folder and not the file in it.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string named;  // relative to the tree; "" names the tree itself
  };
  // Returns a function that writes one small file. rel is captured by value, because the returned
  // function runs long after this call has ended.
  auto file = [](const std::string& rel) { return [rel](const std::string& root) { WriteFile(root + "/" + rel, "x"); }; };
  // Runs a and then b on the same tree, which lets a case put an acceptable file beside the one to
  // be refused.
  auto plus = [](std::function<void(const std::string&)> a, std::function<void(const std::string&)> b) {
    return [a, b](const std::string& root) { a(root); b(root); };
  };
  // Makes a file of the wanted length without writing its data: truncate extends an empty file,
  // and file systems with sparse files store no blocks for the gap. 1 << 32 is one more than 32
  // bits can hold. At 1 << 30 the file alone is exactly 1 GiB, so the directory and ok.txt push
  // the image over it. ASSERT in here only leaves the inner function, not the test.
  auto sparse = [](const std::string& rel, off_t size) {
    return [rel, size](const std::string& root) {
      WriteFile(root + "/ok.txt", "x");
      WriteFile(root + "/" + rel, "");
      ASSERT_EQ(::truncate((root + "/" + rel).c_str(), size), 0);
    };
  };
  // Where two names clash in all but case, the later one in byte order is reported: "README.TXT"
  // comes before "Readme.txt", and "Lib" before "lib", since capitals have the lower codes.
  const Case cases[] = {
      {"symbolic link to a file", plus(file("a.txt"), [](const std::string& r) { ASSERT_EQ(::symlink("a.txt", (r + "/link").c_str()), 0); }), "link"},
      {"symbolic link to a folder", plus(file("d/x"), [](const std::string& r) { ASSERT_EQ(::symlink("d", (r + "/dlink").c_str()), 0); }), "dlink"},
      {"dangling symbolic link", plus(file("a"), [](const std::string& r) { ASSERT_EQ(::symlink("nowhere", (r + "/gone").c_str()), 0); }), "gone"},
      {"named pipe", plus(file("a"), [](const std::string& r) { ASSERT_EQ(::mkfifo((r + "/pipe").c_str(), 0600), 0); }), "pipe"},
      {"device name", file("con.txt"), "con.txt"},
      {"device name, numbered", file("sub/LPT9"), "sub/LPT9"},
      {"device name, two extensions", file("Aux.tar.gz"), "Aux.tar.gz"},
      {"less-than", file("a<b"), "a<b"},
      {"greater-than", file("a>b"), "a>b"},
      {"colon", file("a:b"), "a:b"},
      {"double quote", file("a\"b"), "a\"b"},
      {"bar", file("a|b"), "a|b"},
      {"question mark", file("a?b"), "a?b"},
      {"asterisk", file("a*b"), "a*b"},
      {"backslash inside a name", file("a\\b"), "a\\b"},
      {"control character", file("tab\tname"), "tab\tname"},
      {"non-ASCII", file("caf\xC3\xA9.txt"), "caf\xC3\xA9.txt"},
      {"trailing dot", file("dot."), "dot."},
      {"trailing blank", file("blank "), "blank "},
      {"bad folder name", file("bad:dir/x.txt"), "bad:dir"},
      {"names differing only in case", plus(file("README.TXT"), file("Readme.txt")), "Readme.txt"},
      {"folders differing only in case", plus(file("Lib/a"), file("lib/b")), "lib"},
      {"path of 260 characters", file(std::string(200, 'd') + "/" + std::string(59, 'f')), std::string(200, 'd') + "/" + std::string(59, 'f')},
      {"no files at all", [](const std::string& r) { kxtest::MakeDirs(r); }, ""},
      {"only empty folders", [](const std::string& r) { kxtest::MakeDirs(r + "/e1/e2"); }, ""},
      {"file over 4 GiB", sparse("huge.bin", off_t{1} << 32), "huge.bin"},
      {"image over 1 GiB", sparse("big.bin", off_t{1} << 30), "big.bin"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = tmp / ("tree" + std::to_string(index));
    // The increment stands here, after both names are built, so that a tree and its output folder
    // carry the same number and no case sees the files of another.
    std::string out = tmp / ("out" + std::to_string(index++));
    // The output folder is made beforehand, beside the tree, so that neither a missing folder nor
    // an output inside the tree can be the reason for the refusal.
    kxtest::MakeDirs(out);
    c.make(root);
    Result r = Run({"pack", root, "-o", out + "/p.bin", "--header", out + "/p.h"});
    EXPECT_EQ(r.code, 1) << r.err;
    std::string named = c.named.empty() ? root : root + "/" + c.named;
    // The colon is part of the search, so the message must name exactly this path and not merely a
    // longer one that starts with it.
    EXPECT_NE(r.err.find(named + ":"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadTree(out).empty()) << "output written";
  }
}

TEST_F(CliTest, FailedPackLeavesExistingOutputsAsTheyWere) {
  WriteFile(tmp / "out/p.bin", "old payload");
  WriteFile(tmp / "out/p.h", "old header");
  WriteFile(src + "/a.txt", "a");
  // The link makes the first pack fail on its input, while both outputs already exist and must
  // survive.
  ASSERT_EQ(::symlink("a.txt", (src + "/link").c_str()), 0);
  Result refused = Run({"pack", src, "-o", tmp / "out/p.bin", "--header", tmp / "out/p.h"});
  EXPECT_EQ(refused.code, 1);

  // Fails late: the payload is already staged when the header's target turns out to be a folder.
  ::unlink((src + "/link").c_str());
  // An existing folder cannot be replaced by a header file, so the second pack fails on its output
  // although the tree is now good.
  kxtest::MakeDirs(tmp / "out/h");
  Result late = Run({"pack", src, "-o", tmp / "out/p.bin", "--header", tmp / "out/h"});
  EXPECT_EQ(late.code, 1);
  EXPECT_NE(late.err.find(tmp / "out/h:"), std::string::npos) << late.err;

  // The folder h is still there but empty, and ReadTree has no entry for an empty folder, so just
  // the two old files are expected.
  std::map<std::string, std::string> expected = {{"p.bin", "old payload"}, {"p.h", "old header"}};
  EXPECT_EQ(ReadTree(tmp / "out"), expected);

  // The same command with a usable header path must succeed, which shows that the two failures
  // left nothing in the way.
  Result ok = Run({"pack", src, "-o", tmp / "out/p.bin", "--header", tmp / "out/p.h"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  std::map<std::string, std::string> after = ReadTree(tmp / "out");
  EXPECT_EQ(after.size(), 2u);  // both replaced, no temporary file left behind
  EXPECT_NE(after["p.bin"], "old payload");
  EXPECT_NE(after["p.h"], "old header");
}

TEST_F(CliTest, RefusesAnOutputInsideTheTree) {
  WriteFile(src + "/a.txt", "a");
  // A path below the tree is refused with exit code 1, whereas naming the tree itself as the
  // output is a usage error with exit code 2, as the next test checks.
  Result r = Run({"pack", src, "-o", src + "/p.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(src + "/p.bin:"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(src + "/p.bin"));
}

TEST_F(CliTest, UsageErrorsExitTwo) {
  WriteFile(src + "/a.txt", "a");
  std::string f = tmp / "p.bin";
  // These two folders and the link exist so that "d/..", "src/sub/.." and "link/" lead somewhere.
  // Since link points to ".", link/p.bin is the same file as p.bin. Comparing the paths as text
  // would not notice that.
  kxtest::MakeDirs(tmp / "d");
  kxtest::MakeDirs(src + "/sub");
  ASSERT_EQ(::symlink(".", (tmp / "link").c_str()), 0);
  // Each row is a command line without the program name, and the first is empty. All the pack rows
  // use a tree that could be packed, so it is the arguments that cause the refusal.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"pack"},
      {"pack", src},
      {"pack", src, "-o"},
      {"pack", src, "-o", f, "--bogus", "x"},
      {"pack", src, "-o", f, "-o", f},
      {"pack", src, "-o", f, "--smallest", "--smallest"},
      {"pack", src, "-o", f, "--directory-order", "--directory-order"},
      {"pack", src, src, "-o", f},
      // The two outputs, or an output and the folder being packed, in other spellings.
      {"pack", src, "-o", f, "--header", tmp / "./p.bin"},
      {"pack", src, "-o", f, "--header", tmp / "d/../p.bin"},
      {"pack", src, "-o", f, "--header", tmp / "link/p.bin"},
      {"pack", src, "-o", f, "--header", std::filesystem::relative(f).string()},
      {"pack", src, "-o", src},
      {"pack", src, "-o", src + "/."},
      {"pack", src, "-o", f, "--header", tmp / "d/../src"},
      {"pack", src, "-o", f, "--header", src + "/sub/.."},
      {"list"},
      {"list", f, f},
      {"verify"},
      {"verify", f, f},
      {"verify", f, "-o", f},
      {"unpack", f},
      {"decode", f},
  };
  for (const std::vector<std::string>& args : cases) {
    Result r = Run(args);
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    EXPECT_EQ(r.code, 2) << shown << "\n" << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << shown;
  }
  // Checked once after all the rows: a single file written by any of them would show up here. The
  // folders d and src/sub are empty and therefore do not appear.
  std::map<std::string, std::string> untouched = {{"src/a.txt", "a"}, {"link", "<symbolic link>"}};
  EXPECT_EQ(ReadTree(tmp.path()), untouched);

  Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* topic : {"Directory order", "Block order", "--smallest", "--directory-order", "--corrupt-crc",
                            "for tests only", "Exit codes", "KXPACK", "verify FILE",
                            "than its stream can give", "at most 20 problems"})
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  EXPECT_EQ(Run({"--version"}).code, 0);
}

TEST_F(CliTest, MissingInputNamesTheFile) {
  // Nothing creates this file or the folder used in the last row. In each row the missing input is
  // the second argument, which the check for the message relies on.
  std::string missing = tmp / "missing.bin";
  const std::vector<std::vector<std::string>> cases = {
      {"list", missing}, {"decode", missing, "-o", tmp / "img"}, {"unpack", missing, "-C", tmp / "out"},
      {"pack", tmp / "missing", "-o", tmp / "p.bin"}};
  for (const std::vector<std::string>& args : cases) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_NE(r.err.find(args[1] + ":"), std::string::npos) << r.err;
  }
  // Not even an image, a payload or an output file may remain when the input could not be read.
  EXPECT_TRUE(ReadTree(tmp.path()).empty());
}

TEST_F(CliTest, CorruptCrcMakesListAndUnpackFailWithTheDataIntact) {
  WriteFile(src + "/a/one.txt", "one");
  WriteFile(src + "/a/two.txt", "two");
  // The two payloads come from the same tree and need different names, as both are read again
  // below.
  std::string good = PackOk({}, "good.bin");
  std::string bad = PackOk({"--corrupt-crc", "a/two.txt"}, "bad.bin");

  Result list = Run({"list", bad});
  EXPECT_EQ(list.code, 1);
  EXPECT_NE(list.err.find("a\\two.txt: CRC check failed"), std::string::npos) << list.err;
  // Same entries, blocks and image size (the container may differ in length by a byte or so).
  auto beforeContainer = [](const std::string& line) { return line.substr(0, line.find(", container")); };
  // The shared start of the two summaries includes the image size, so a wrong CRC may not change
  // the layout of the image.
  EXPECT_EQ(beforeContainer(LastLine(list.out)), beforeContainer(LastLine(Run({"list", good}).out)));
  EXPECT_EQ(beforeContainer(LastLine(list.out)).substr(0, 28), "2 entries, 2 distinct blocks");

  ASSERT_EQ(Run({"decode", good, "-o", tmp / "good.img"}).code, 0);
  Result decodeBad = Run({"decode", bad, "-o", tmp / "bad.img"});  // written, then reported
  EXPECT_EQ(decodeBad.code, 1);
  EXPECT_NE(decodeBad.err.find("a\\two.txt: CRC check failed"), std::string::npos) << decodeBad.err;
  std::string g = ReadFile(tmp / "good.img"), b = ReadFile(tmp / "bad.img");
  // Needed before the loop, which reads both images with one index.
  ASSERT_EQ(g.size(), b.size());
  // Only the stored CRC of a\two.txt (the second entry, at 13 + 11 + 9) and the directory CRC
  // over it differ; the data is the same.
  std::set<size_t> differing;
  for (size_t i = 0; i < g.size(); ++i)
    if (g[i] != b[i]) differing.insert(i);
  // The second entry starts at 33 and its CRC takes the last two of the ten bytes in front of the
  // path, 41 and 42. One of them is enough, since a wrong CRC can share a byte with the right one.
  // Bytes 9 and 10 follow the nine header bytes of name, version and file count.
  EXPECT_TRUE(differing.count(41) || differing.count(42));
  for (size_t at : differing) EXPECT_TRUE(at == 9 || at == 10 || at == 41 || at == 42) << at;

  Result unpack = Run({"unpack", bad, "-C", tmp / "out"});
  EXPECT_EQ(unpack.code, 1);
  EXPECT_NE(unpack.err.find("a\\two.txt: CRC check failed"), std::string::npos) << unpack.err;
  EXPECT_EQ(ReadTree(tmp / "out"), ReadTree(src));  // written all the same

  // A path that names no file of the tree is treated as a wrong argument, hence 2 and not 1. The
  // message gives it with a backslash although it was typed with a slash.
  Result unknown = Run({"pack", src, "-o", tmp / "x.bin", "--corrupt-crc", "a/three.txt"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("a\\three.txt"), std::string::npos) << unknown.err;
  EXPECT_FALSE(Exists(tmp / "x.bin"));
}

TEST_F(CliTest, ReadsThePayloadResourceOfAPeFile) {
  WriteFile(src + "/Bin/tool.bin", SampleBytes());
  WriteFile(src + "/Readme.txt", "hello");
  std::string payload = PackOk();
  kxtest::PeLayout layout;
  // The resource holds the packed file unchanged, so whatever works on the bare payload must work
  // on the PE file.
  layout.languages = {{1033, ReadFile(payload)}};
  layout.decoyEntries = true;
  WriteFile(tmp / "setup.exe", kxtest::MakePe(layout));

  Result fromPe = Run({"list", tmp / "setup.exe"});
  Result fromFile = Run({"list", payload});
  EXPECT_EQ(fromPe.code, 0) << fromPe.err;
  // Only the entry lines can be compared: the summary of the PE file also names the language of
  // the resource.
  EXPECT_EQ(EntryLines(fromPe.out), EntryLines(fromFile.out));
  EXPECT_NE(LastLine(fromPe.out).find("language 1033"), std::string::npos) << fromPe.out;
  Result unpack = Run({"unpack", tmp / "setup.exe", "-C", tmp / "out/from/pe"});  // -C folders are created
  EXPECT_EQ(unpack.code, 0) << unpack.err;
  EXPECT_EQ(ReadTree(tmp / "out/from/pe"), ReadTree(src));
  ASSERT_EQ(Run({"decode", tmp / "setup.exe", "-o", tmp / "a.img"}).code, 0);
  ASSERT_EQ(Run({"decode", payload, "-o", tmp / "b.img"}).code, 0);
  EXPECT_EQ(ReadFile(tmp / "a.img"), ReadFile(tmp / "b.img"));

  // Everything else in the layout stays the same, so the wrong resource type alone must lead to
  // the error.
  layout.type = 1001;
  WriteFile(tmp / "other.exe", kxtest::MakePe(layout));
  Result missing = Run({"list", tmp / "other.exe"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find(tmp / "other.exe: the PE file has no resource type 1000, name 1"), std::string::npos)
      << missing.err;
}

// Truncations and single-bit flips all over a container: list and unpack end with 0 or 1 and
// never die; a damaged container that still passes must give exactly the original files.
TEST_F(CliTest, DamagedContainersFailCleanly) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
  WriteFile(src + "/a/text.txt", text);
  WriteFile(src + "/a/copy.txt", text);
  WriteFile(src + "/bin.dat", SampleBytes());
  // The container, its listing and the tree are recorded while all is intact. They are the only
  // results a damaged copy may give if it passes.
  const std::string container = ReadFile(PackOk());
  const std::string listing = Run({"list", tmp / "p.bin"}).out;
  const auto original = ReadTree(src);

  std::vector<std::pair<std::string, std::string>> variants;
  // Lengths 0, 1 and 3 end inside the five header bytes, 5 leaves a header without a stream and 6
  // leaves a single byte of it. The last two cut the stream in the middle and just before its end.
  for (size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, size_t{6}, container.size() / 2, container.size() - 1})
    variants.push_back({"truncated to " + std::to_string(length), container.substr(0, length)});
  // The + 1 keeps the step above zero for a small container and limits the loop to at most 60
  // places. With 1,200 bytes the step is 21, which gives 58 places and 174 variants at three bits
  // each.
  size_t step = container.size() / 60 + 1;
  for (size_t at = 0; at < container.size(); at += step)
    for (int bit : {0, 4, 7}) {
      std::string flipped = container;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      variants.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at), flipped});
    }
  int failedList = 0;
  for (const auto& [name, bytes] : variants) {
    SCOPED_TRACE(name);
    WriteFile(tmp / "d.bin", bytes);
    Result list = Run({"list", tmp / "d.bin"});
    EXPECT_EQ(list.signal, 0);
    EXPECT_TRUE(list.code == 0 || list.code == 1) << list.code;
    if (list.code == 0) {
      EXPECT_EQ(list.out, listing);
    }
    // Adds 1 when list refused the variant.
    failedList += list.code == 1;
    // Otherwise files unpacked from an earlier variant could make an incomplete result look
    // complete.
    kxtest::RemoveTree(tmp / "out");
    Result unpack = Run({"unpack", tmp / "d.bin", "-C", tmp / "out"});
    EXPECT_EQ(unpack.signal, 0);
    // Both commands must judge the same bytes alike: a container that list accepts may not fail in
    // unpack, or the reverse.
    EXPECT_EQ(unpack.code, list.code) << unpack.err;
    if (unpack.code == 0) {
      EXPECT_EQ(ReadTree(tmp / "out"), original);
    }
  }
  // Keeps the test from passing when damage goes unnoticed: more than half of the variants must be
  // refused.
  EXPECT_GT(failedList, static_cast<int>(variants.size()) / 2);
}

// Containers that kxpack would not write, made from hand-built images: entry paths that would
// leave the target folder, an entry whose data lies outside the image, and a folder in the target
// that is a symbolic link.
TEST_F(CliTest, UnpackWritesOnlyInsideTheTargetFolder) {
  // Makes an entry with any path at all. BuildImage takes these paths as they are, which is how
  // the image gets entries that the pack command would refuse.
  auto file = [](const std::string& path, const std::string& data) {
    kxpack::PackFile f;
    f.archivePath = path;
    f.data.assign(data.begin(), data.end());
    return f;
  };
  kxpack::PackedImage p = kxpack::BuildImage({file("..\\evil.txt", "e"), file("\\abs.txt", "a"),
                                              file("C:\\drive.txt", "c"), file("sub\\..\\..\\up.txt", "u"),
                                              file("link\\x.txt", "l"), file("lost.txt", "lost"),
                                              file("ok\\fine.txt", "fine")});
  // lost.txt (the sixth entry) gets a DataOffset past the end of the image.
  uint32_t cursor = DirectoryStart;
  ArchiveEntry e;
  // Each call moves cursor past one entry, so after five it stands at the start of lost.txt.
  for (int i = 0; i < 5; ++i) TakeArchiveEntry(p.image.data(), static_cast<uint32_t>(p.image.size()), &cursor, &e);
  // This is the highest byte of the offset, which is stored lowest byte first. Whatever the other
  // three hold, the offset is now at least 0x7F000000, over two billion.
  p.image[cursor + 3] = 0x7F;
  std::vector<uint8_t> container = kxpack::MakeContainer(p.image);
  WriteFile(tmp / "crafted.bin", std::string(container.begin(), container.end()));
  kxtest::MakeDirs(tmp / "elsewhere");
  kxtest::MakeDirs(tmp / "out/target");
  // link\x.txt would pass a check of its text alone. Writing it would follow the link and put the
  // file into elsewhere, which must stay empty.
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "out/target/link").c_str()), 0);

  Result r = Run({"unpack", tmp / "crafted.bin", "-C", tmp / "out/target"});
  EXPECT_EQ(r.code, 1);
  for (const char* path : {"..\\evil.txt", "\\abs.txt", "C:\\drive.txt", "sub\\..\\..\\up.txt", "link\\x.txt",
                           "lost.txt: data at offset"})
    EXPECT_NE(r.err.find(std::string(path)), std::string::npos) << path << "\n" << r.err;
  // The bad entries do not stop the good one: ok\fine.txt comes last in the image and is still
  // written. The link itself stays as it was.
  std::map<std::string, std::string> expected = {{"target/link", "<symbolic link>"}, {"target/ok/fine.txt", "fine"}};
  EXPECT_EQ(ReadTree(tmp / "out"), expected);
  EXPECT_TRUE(ReadTree(tmp / "elsewhere").empty());
  // One level above the target is out, which the map has covered; these two look one level higher
  // still.
  EXPECT_FALSE(Exists(tmp / "evil.txt"));
  EXPECT_FALSE(Exists(tmp / "up.txt"));

  Result list = Run({"list", tmp / "crafted.bin"});
  EXPECT_EQ(list.code, 1);
  EXPECT_NE(list.out.find("lost.txt  (outside the image)"), std::string::npos) << list.out;
}

// An image of another encoder: its text is read as a directory whose paths run for kilobytes
// through line breaks and other bytes. The reports say so first, then name each guessed entry by
// its number and the quoted start of its path, a line each.
TEST_F(CliTest, AnImageWithoutKxpackDirectoryGivesAFewReadableLines) {
  std::string text;
  // The NUL after each 40 lines ends a guessed path. The first 40 lines take 10 x 45 + 30 x 46 =
  // 1,830 bytes and the first path starts at byte 23, so it is 1,830 - 23 = 1,807 bytes long, the
  // number the message must give.
  for (int i = 0; text.size() < 8000; ++i) {
    text += "line " + std::to_string(i) + " of a document \xE9\tfrom another encoder\r\n";
    if (i % 40 == 39) text += '\0';
  }
  std::vector<uint8_t> image(text.begin(), text.end());
  std::vector<uint8_t> container = kxpack::MakeContainer(image);
  WriteFile(tmp / "foreign.bin", std::string(container.begin(), container.end()));

  // Lines of plain ASCII, none longer than longest after the file's name.
  const std::string named = "kxpack: " + tmp / "foreign.bin: ";
  auto expectReadable = [&named](const std::string& output, size_t longest, const char* what) {
    std::istringstream in(output);
    size_t count = 0;
    for (std::string line; std::getline(in, line); ++count) {
      // Only a line that starts with the prefix has it deducted, so the limit does not depend on
      // how long the temporary folder's path is.
      size_t own = line.size() - (line.rfind(named, 0) == 0 ? named.size() : 0);
      EXPECT_LE(own, longest) << what << ": " << line;
      // unsigned char matters here: where char is signed, a byte such as 0xE9 would turn negative
      // and be reported as a negative number.
      for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << what << ": byte " << int(c) << " in " << line;
    }
    // Twenty problems and one line for the rest make 21. The same limit holds for the listing.
    EXPECT_LE(count, 21u) << what << ":\n" << output;
  };
  Result decode = Run({"decode", tmp / "foreign.bin", "-o", tmp / "img"});
  EXPECT_EQ(decode.code, 1);
  EXPECT_EQ(decode.err.rfind("kxpack: " + tmp / "foreign.bin: the image header is not a kxpack header", 0), 0u)
      << decode.err;
  // The first path starts behind the 13 bytes of a header and the 11 of an entry's fields.
  EXPECT_NE(decode.err.find(tmp / "foreign.bin: entry 1 (path \"from another encoder\\x0D\\x0Aline...\", 1807 "
                                  "bytes): cannot be written on Windows: the path is 1807 characters long"),
            std::string::npos) << decode.err;
  expectReadable(decode.err, 200, "decode");
  EXPECT_EQ(ReadFile(tmp / "img"), text);  // the image is written all the same

  Result list = Run({"list", tmp / "foreign.bin"});
  EXPECT_EQ(list.code, 1);
  // Both commands must report the image in the same words, not just with the same exit code.
  EXPECT_EQ(list.err, decode.err);
  EXPECT_NE(list.out.find("  \" a document \\xE9\\x09from another...\"  (outside the image)\n"), std::string::npos)
      << list.out;
  expectReadable(list.out, 120, "list");
}

// A bare file is a container only when it begins with a method the installer knows; a PE file's
// resource with another method is a container with an unknown method.
TEST_F(CliTest, RefusesFilesThatAreNoPayloadAndWritesNothing) {
  const std::string neither = ": neither a payload container nor a PE file that carries one";
  kxtest::PeLayout layout;
  // Method byte 9, a declared size of 16 and four bytes of stream. The length is passed because of
  // the NULs. The first case below uses the same bytes as a bare file and must get a different
  // message.
  layout.languages = {{1033, std::string("\x09\x10\x00\x00\x00zzzz", 9)}};
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"m.bin", std::string("\x09\x10\x00\x00\x00zzzz", 9), neither + " (a container begins with method byte 0 "
                                                                "or 1, this file with byte 9)"},
      {"passwd", "root:x:0:0:root:/root:/bin/bash\n", neither + " (a container begins with method byte 0 or 1, "
                                                            "this file with byte 114)"},
      {"setup.exe", kxtest::MakePe(layout), ": unknown payload method 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(tmp / c.name, c.bytes);
    // All four commands that read a payload must refuse the file with the same message, and none
    // may print anything to standard output.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list", tmp / c.name}, {"verify", tmp / c.name}, {"decode", tmp / c.name, "-o", tmp / "img"},
             {"unpack", tmp / c.name, "-C", tmp / "out"}}) {
      Result r = Run(args);
      EXPECT_EQ(r.code, 1) << args[0];
      EXPECT_NE(r.err.find(tmp / c.name + c.message), std::string::npos) << args[0] << "\n" << r.err;
      EXPECT_EQ(r.out, "") << args[0];
    }
    EXPECT_FALSE(Exists(tmp / "img"));
    EXPECT_FALSE(Exists(tmp / "out"));
  }
}

// verify prints one line: on standard output when every entry's CRC holds and nothing else is
// wrong (exit 0), else on standard error what fails (exit 1).
TEST_F(CliTest, VerifySaysInOneLineWhetherEveryEntryHolds) {
  WriteFile(src + "/a/one.txt", "one");
  WriteFile(src + "/a/two.txt", "two");
  WriteFile(src + "/b.txt", "bee");
  const std::string good = PackOk({}, "good.bin");
  // The option may be given more than once, one path each time, unlike the options that the usage
  // test repeats.
  const std::string twoBad = PackOk({"--corrupt-crc", "a/two.txt", "--corrupt-crc", "b.txt"}, "bad.bin");
  kxtest::PeLayout layout;
  layout.languages = {{1033, ReadFile(good)}};
  WriteFile(tmp / "setup.exe", kxtest::MakePe(layout));
  // A path byte changed in the image: every data CRC holds, the directory's does not.
  kxpack::PackFile file;
  file.archivePath = "a\\one.txt";
  file.data = {'o', 'n', 'e'};
  kxpack::PackedImage renamed = kxpack::BuildImage({file});
  // The path starts ten bytes into the entry, so this is its third character: "a\one.txt" becomes
  // "a\xne.txt". The change is made after BuildImage has stored the directory CRC, which therefore
  // no longer fits.
  renamed.image[kxpack::kImageHeaderSize + 10 + 2] = 'x';
  std::vector<uint8_t> container = kxpack::MakeContainer(renamed.image);
  WriteFile(tmp / "renamed.bin", std::string(container.begin(), container.end()));
  const std::string cut = ReadFile(good).substr(0, ReadFile(good).size() / 2);
  WriteFile(tmp / "cut.bin", cut);

  // line is compared with the start of the output only, because the reason that follows "damaged:
  // " may vary.
  const struct {
    std::string file;
    int code;
    std::string line;  // on standard output for 0, standard error for 1
  } cases[] = {
      {good, 0, "kxpack: " + good + ": 3 entries, every CRC holds"},
      {tmp / "setup.exe", 0, "kxpack: " + tmp / "setup.exe: 3 entries, every CRC holds"},
      {twoBad, 1, "kxpack: " + twoBad + ": 2 of 3 entries fail the CRC check; kxpack list " + twoBad + " shows them"},
      {tmp / "renamed.bin", 1, "kxpack: " + tmp / "renamed.bin: damaged: directory CRC check failed: "},
      {tmp / "cut.bin", 1, "kxpack: " + tmp / "cut.bin: damaged: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Result r = Run({"verify", c.file});
    EXPECT_EQ(r.code, c.code) << r.err;
    const std::string& said = c.code == 0 ? r.out : r.err;
    EXPECT_EQ(said.rfind(c.line, 0), 0u) << said;
    // The breaks of both streams are added up, so one line on the expected stream also means none
    // on the other.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') + std::count(r.err.begin(), r.err.end(), '\n'), 1)
        << r.out << r.err;
  }
}

// A tree, a payload and an image with 25 problems and more each: every report shows the first 20
// and says how many more there are.
TEST_F(CliTest, EveryReportShowsTwentyProblemsAndCountsTheRest) {
  auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  // The question mark makes each of the 25 names unacceptable, one problem per file.
  for (int i = 0; i < 25; ++i) WriteFile(src + "/bad?" + std::to_string(i), "x");
  Result pack = Run({"pack", src, "-o", tmp / "p.bin"});
  EXPECT_EQ(pack.code, 1);
  // Twenty problems, the line that counts the other 5 and the closing line about the refusal.
  EXPECT_EQ(lines(pack.err), 22) << pack.err;
  EXPECT_NE(pack.err.find("kxpack: " + src + ": ... and 5 more problems\nkxpack: " + src +
                          ": refused (25 problems); nothing written\n"),
            std::string::npos)
      << pack.err;

  kxtest::RemoveTree(src);
  for (int i = 0; i < 25; ++i) WriteFile(src + "/a/f" + std::to_string(i), "x");
  const std::string payload = PackOk();
  // With a file named a in the place of the folder, none of the 25 entries can be created. Unpack
  // has no closing line on standard error, so there are 21 lines here and not 22; its total goes
  // to standard output.
  WriteFile(tmp / "out/a", "a file where the entries' folder must go");
  Result unpack = Run({"unpack", payload, "-C", tmp / "out"});
  EXPECT_EQ(unpack.code, 1);
  EXPECT_EQ(lines(unpack.err), 21) << unpack.err;
  EXPECT_EQ(LastLine(unpack.err), "kxpack: " + payload + ": ... and 5 more problems");
  EXPECT_EQ(unpack.out, "kxpack: " + tmp / "out: wrote 0 of 25 entries\n");

  // A foreign header, then zeros: as many guessed entries with an empty path as a header counts.
  std::vector<uint8_t> image(kxpack::kImageHeaderSize + EntryFixedSize * (kxpack::kMaxEntries + 10), 0);
  // The image has room for ten entries beyond kMaxEntries, so it is the limit that ends the
  // reading and not the end of the data.
  std::vector<uint8_t> container = kxpack::MakeContainer(image);
  WriteFile(tmp / "zeros.bin", std::string(container.begin(), container.end()));
  Result list = Run({"list", tmp / "zeros.bin"});
  EXPECT_EQ(list.code, 1);
  EXPECT_EQ(lines(list.err), 21) << list.err;
  // The expected total is one problem for each of the kMaxEntries guessed entries and 2 more, less
  // the 20 already shown.
  EXPECT_EQ(LastLine(list.err), "kxpack: " + tmp / "zeros.bin: ... and " +
                                    std::to_string(kxpack::kMaxEntries + 2 - 20) + " more problems");
  EXPECT_EQ(EntryLines(list.out).size(), kxpack::kMaxEntries);
}

// The most a stream can give (kxpack::LongestImageOfStream) is far above what symbols of a bit or
// more give, and kxpack's own streams go beyond that: 2 MB of zeros pack into a few hundred bytes.
// A container that declares more than its stream can give is refused before it is decoded.
TEST_F(CliTest, AnImageSizeThatNoStreamOfItsLengthCanGiveIsRefused) {
  // 2 << 20 is 2,097,152 bytes.
  WriteFile(src + "/zeros.bin", std::string(2 << 20, '\0'));
  const std::string dense = PackOk({}, "dense.bin");
  const std::string bytes = ReadFile(dense);
  // The declared size is read behind the method byte and divided by the length of the stream. A
  // ratio above 2048 means that these 2 MB fit into about 1 KB, so the payload is dense enough to
  // test the limit from the permitted side.
  ASSERT_GT(ReadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 1) / (bytes.size() - ContainerHeaderSize), 2048u);
  // A limit that was set too low would refuse this genuine payload.
  EXPECT_EQ(Run({"verify", dense}).code, 0);

  kxtest::RemoveTree(src);
  WriteFile(src + "/a.txt", "a");
  std::string small = ReadFile(PackOk());
  const size_t streamLength = small.size() - ContainerHeaderSize;
  // The smallest size that must be refused. It is held in 64 bits so that it cannot wrap before
  // the next check.
  const uint64_t tooMuch = kxpack::LongestImageOfStream(streamLength) + 1;
  // The size must also stay within the general limit for images, or that limit could be the cause
  // of the refusal and the test would prove nothing about the stream.
  ASSERT_LE(tooMuch, kxpack::kMaxImageSize);
  // Overwrites the four size bytes behind the method byte, lowest first, and leaves the stream as
  // it was.
  for (int i = 0; i < 4; ++i) small[1 + i] = static_cast<char>(tooMuch >> (8 * i));
  WriteFile(tmp / "big.bin", small);
  const std::string message = "kxpack: " + tmp / "big.bin: the payload declares an image of " +
                              std::to_string(tooMuch) + " bytes, more than a stream of " +
                              std::to_string(streamLength) + " bytes can give";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list", tmp / "big.bin"}, {"verify", tmp / "big.bin"}, {"decode", tmp / "big.bin", "-o", tmp / "img"},
           {"unpack", tmp / "big.bin", "-C", tmp / "out"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << args[0] << "\n" << r.err;
    // One line only: no further problems may be reported for an image that was never decoded.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(Exists(tmp / "img"));
  EXPECT_FALSE(Exists(tmp / "out"));
}

}  // namespace
