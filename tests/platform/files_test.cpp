// readWholeFile: the file's bytes exactly, at and beyond its limit, and every kind of thing that
// can stand in a file's place, each refused without waiting on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "../support/files.h"
#include "platform/files.h"

namespace {

using platform::FileRead;
using platform::WholeFile;
using testsupport::Bytes;

// Bytes that show a shifted or dropped byte: no two neighbours alike, longer than one page.
Bytes pattern(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

Bytes contents(const WholeFile& file) {
  return file.bytes == nullptr ? Bytes{} : Bytes(file.bytes, file.bytes + file.size);
}

struct ReadCase {
  const char* name;
  size_t fileBytes;  // of a plain file written at the path
  size_t limit;
  FileRead result;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class WholeFileSizes : public ::testing::TestWithParam<ReadCase> {
 protected:
  testsupport::TempDir folder_{"files"};
};

TEST_P(WholeFileSizes, GivesTheBytesUpToTheLimit) {
  const ReadCase& c = GetParam();
  const std::string path = folder_.file("data");
  const Bytes written = pattern(c.fileBytes);
  ASSERT_TRUE(testsupport::writeFile(path, written));
  const WholeFile file = platform::readWholeFile(path.c_str(), c.limit);
  EXPECT_EQ(file.result, c.result);
  EXPECT_EQ(file.error, 0);
  if (c.result == FileRead::Whole) {
    EXPECT_NE(file.bytes, nullptr);
    EXPECT_EQ(file.size, written.size());
    EXPECT_EQ(contents(file), written);
  } else {
    EXPECT_EQ(file.bytes, nullptr);
    EXPECT_EQ(file.size, 0u);
  }
  std::free(file.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeFileSizes,
    ::testing::Values(ReadCase{"Empty", 0, 100, FileRead::Whole},
                      ReadCase{"Small", 37, 100, FileRead::Whole},
                      ReadCase{"Large", 3 << 20, size_t{1} << 31, FileRead::Whole},
                      ReadCase{"AtTheLimit", 4096, 4096, FileRead::Whole},
                      ReadCase{"OneByteBeyond", 4097, 4096, FileRead::TooLarge},
                      ReadCase{"EmptyAtNoLimit", 0, 0, FileRead::Whole},
                      ReadCase{"OneByteAtNoLimit", 1, 0, FileRead::TooLarge}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

struct PlaceCase {
  const char* name;
  void (*make)(const std::string& path);
  const char* below;  // read at the path with this added
  FileRead result;
  int error;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class WholeFilePlaces : public ::testing::TestWithParam<PlaceCase> {
 protected:
  testsupport::TempDir folder_{"files"};
};

TEST_P(WholeFilePlaces, GivesWhatStandsThere) {
  const PlaceCase& c = GetParam();
  const std::string path = folder_.file("place");
  c.make(path);
  const WholeFile file = platform::readWholeFile((path + c.below).c_str(), size_t{1} << 20);
  EXPECT_EQ(file.result, c.result);
  EXPECT_EQ(file.error, c.error);
  EXPECT_EQ(file.bytes, nullptr);
  EXPECT_EQ(file.size, 0u);
  // Opened for a reader of its own, the same: nothing to close.
  const platform::PlainFile opened = platform::openPlainFile((path + c.below).c_str());
  EXPECT_EQ(opened.result, c.result);
  EXPECT_EQ(opened.error, c.error);
  EXPECT_EQ(opened.fd, -1);
}

// A plain file opened for a reader of its own: the descriptor reads it whole, and stays open.
TEST(PlainFile, OpenedThenReadWhole) {
  testsupport::TempDir folder("files");
  const std::string path = folder.file("plain");
  const Bytes written = pattern(70000);
  ASSERT_TRUE(testsupport::writeFile(path, written));
  const platform::PlainFile opened = platform::openPlainFile(path.c_str());
  ASSERT_EQ(opened.result, FileRead::Whole);
  ASSERT_GE(opened.fd, 0);
  const WholeFile tooSmall = platform::readWholeDescriptor(opened.fd, written.size() - 1);
  EXPECT_EQ(tooSmall.result, FileRead::TooLarge);
  const WholeFile whole = platform::readWholeDescriptor(opened.fd, written.size());
  EXPECT_EQ(whole.result, FileRead::Whole);
  EXPECT_EQ(contents(whole), written);
  std::free(whole.bytes);
  EXPECT_EQ(close(opened.fd), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, WholeFilePlaces,
    ::testing::Values(
        PlaceCase{"Nothing", [](const std::string&) {}, "", FileRead::Missing, 0},
        // A path that goes on below a plain file is as missing as one that leads nowhere.
        PlaceCase{"BelowAFile", [](const std::string& p) { testsupport::writeFile(p, Bytes{1}); },
                  "/file", FileRead::Missing, 0},
        PlaceCase{"Folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "",
                  FileRead::NotPlain, 0},
        // Opening a pipe for reading would wait for a writer that never comes.
        PlaceCase{"Pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "",
                  FileRead::NotPlain, 0},
        PlaceCase{"Device",
                  [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, "",
                  FileRead::NotPlain, 0},
        PlaceCase{"LinkToItself",
                  [](const std::string& p) { std::filesystem::create_symlink(p, p); }, "",
                  FileRead::Unreadable, ELOOP}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

TEST(WholeFile, NoPathIsMissing) {
  const WholeFile file = platform::readWholeFile(nullptr, 100);
  EXPECT_EQ(file.result, FileRead::Missing);
  EXPECT_EQ(file.bytes, nullptr);
}

// A plain file may hold more than its length said when it was opened: the kernel's own files all
// claim 0 bytes. The read goes on to the end, and the limit still holds.
TEST(WholeFile, ReadsPastALengthThatSaidLess) {
  const char* path = "/proc/self/status";
  struct stat info {};
  if (stat(path, &info) != 0 || info.st_size != 0) GTEST_SKIP() << path << " is not as expected";
  const WholeFile whole = platform::readWholeFile(path, size_t{1} << 20);
  ASSERT_EQ(whole.result, FileRead::Whole);
  const std::string text(reinterpret_cast<const char*>(whole.bytes), whole.size);
  EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
  std::free(whole.bytes);

  const WholeFile cut = platform::readWholeFile(path, 16);
  EXPECT_EQ(cut.result, FileRead::TooLarge);
  EXPECT_EQ(cut.bytes, nullptr);
}

}  // namespace
