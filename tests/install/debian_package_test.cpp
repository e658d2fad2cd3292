// The Debian package, made by cpack from the build tree into a scratch folder: its files against a
// plain install's, its control fields, the launcher of its /usr/games at work, and lintian's word.
// Skipped where cpack's DEB generator cannot run (no dpkg-deb, dpkg-shlibdeps or file).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing =
        x11harness::missingTools({CPACK_COMMAND_PATH, "dpkg-deb", "dpkg-shlibdeps", "file"});
    if (!missing.empty()) GTEST_SKIP() << "the package needs " << missing;
    const x11harness::CommandResult made = x11harness::runCommand(
        {CPACK_COMMAND_PATH, "-G", "DEB", "--config",
         std::string(OKLOPNIK_BINARY_DIR) + "/CPackConfig.cmake", "-B", scratch_.path.string()},
        {}, 240s);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch_.path)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path().string();
    }
    ASSERT_FALSE(deb_.empty()) << "cpack made no .deb: " << made.out;
  }

  x11harness::CommandResult dpkgDeb(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"dpkg-deb"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return x11harness::runCommand(command, {}, 60s);
  }

  replaytest::TempDir scratch_;
  std::string deb_;
};

struct Entry {
  std::string mode;   // as ls shows it, "-rwxr-xr-x"
  std::string owner;  // "root/root"
};

// The package's file list from dpkg-deb -c, by path ("./usr/..."), folders ending in '/'.
std::map<std::string, Entry> fileList(const std::string& listing) {
  std::map<std::string, Entry> entries;
  std::istringstream lines(listing);
  std::string line;
  // mode owner size date time path
  const std::regex row(R"(^(\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+(.+)$)");
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, row)) entries[match[3]] = Entry{match[1], match[2]};
  }
  return entries;
}

// Exactly the files of a plain install under /usr, but with the launcher in /usr/games as
// Debian's games are; programs 0755, all else 0644, all root's.
TEST_F(DebianPackage, HoldsWhatAPlainInstallHoldsUnderUsr) {
  const x11harness::CommandResult listed = dpkgDeb({"-c", deb_});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const std::map<std::string, Entry> entries = fileList(listed.out);

  const installtest::Installed plain;
  ASSERT_EQ(plain.failure, "");
  std::set<std::string> expected;
  for (const std::string& file : installtest::filesUnder(plain.root)) {
    expected.insert("./usr/" + (file == "bin/oklopnik" ? std::string("games/oklopnik") : file));
  }
  std::set<std::string> packaged;
  for (const auto& [path, entry] : entries) {
    EXPECT_EQ(entry.owner, "root/root") << path;
    if (path.back() == '/') {
      EXPECT_EQ(entry.mode, "drwxr-xr-x") << path;
      continue;
    }
    packaged.insert(path);
    const bool program = path.rfind("./usr/bin/", 0) == 0 || path.rfind("./usr/games/", 0) == 0 ||
                         path == "./usr/libexec/oklopnik/oklopnik";
    EXPECT_EQ(entry.mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << path;
  }
  EXPECT_EQ(packaged, expected);
  EXPECT_EQ(packaged.count("./usr/share/doc/oklopnik/copyright"), 1u);
  EXPECT_EQ(packaged.count("./usr/share/doc/oklopnik/changelog.gz"), 1u);
}

// The first match of pattern's group 1 in text, or "".
std::string firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

TEST_F(DebianPackage, ControlFieldsComeFromTheBuild) {
  const auto field = [this](const std::string& name) {
    const x11harness::CommandResult shown = dpkgDeb({"-f", deb_, name});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    return shown.out;
  };
  EXPECT_EQ(field("Package"), "oklopnik\n");
  EXPECT_EQ(field("Section"), "games\n");

  // One version everywhere: the package's, the changelog's latest and the metainfo's latest.
  const std::string version = field("Version");
  const std::string changelog =
      replaytest::readFile(std::string(OKLOPNIK_SOURCE_DIR) + "/packaging/changelog");
  const std::string metainfo = replaytest::readFile(std::string(OKLOPNIK_SOURCE_DIR) +
                                                    "/packaging/oklopnik.metainfo.xml.in");
  EXPECT_EQ(version, firstMatch(changelog, R"(^oklopnik \(([^)]+)\))") + "\n");
  EXPECT_EQ(version, firstMatch(metainfo, R"re(<release version="([^"]+)")re") + "\n");

  // dpkg-shlibdeps found what the programs link: SDL2, libjpeg, zlib and the C library.
  const std::string depends = field("Depends");
  for (const char* library : {"libsdl2-2.0-0 ", "libjpeg62-turbo ", "zlib1g ", "libc6 "}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from " << depends;
  }
  // A synopsis and an extended description below it.
  const std::string description = field("Description");
  EXPECT_NE(description.find("\n "), std::string::npos) << description;
}

// Unpacked anywhere, the package's launcher starts the game in the package's sprite folder.
TEST_F(DebianPackage, LauncherInUsrGamesStartsTheGameInItsSprites) {
  const fs::path root = scratch_.path / "unpacked here";
  const x11harness::CommandResult unpacked = dpkgDeb({"-x", deb_, root.string()});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
  ASSERT_TRUE(installtest::replaceGameWithProbe(root / "usr/libexec/oklopnik/oklopnik"));
  const installtest::Launch seen =
      installtest::launch({(root / "usr/games/oklopnik").string()}, scratch_.path);
  EXPECT_EQ(seen.exitCode, 0) << seen.errors;
  EXPECT_EQ(seen.directory, fs::canonical(root / "usr/share/oklopnik").string());
  EXPECT_EQ(replaytest::readFile((root / "usr/share/doc/oklopnik/copyright").string()),
            replaytest::readFile(std::string(OKLOPNIK_SOURCE_DIR) + "/LICENSE"));
}

TEST_F(DebianPackage, LintianFindsNoError) {
  if (x11harness::findOnPath("lintian").empty()) GTEST_SKIP() << "lintian is not installed";
  const x11harness::CommandResult checked =
      x11harness::runCommand({"lintian", "--fail-on", "error", deb_}, {}, 240s);
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
}

}  // namespace
