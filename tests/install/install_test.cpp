// `cmake --install` of the build tree into a scratch DESTDIR: what lands where, the launcher found
// from wherever the tree is moved to, and the menu entry as the desktop's validators see it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/png/png.h"
#include "install_harness.h"
#include "platform/graphics.h"

namespace {

namespace fs = std::filesystem;
using installtest::Installed;
using installtest::Launch;
using namespace std::chrono_literals;

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(installed_.failure, ""); }
  fs::path at(const std::string& relative) const { return installed_.root / relative; }

  Installed installed_;
};

TEST_F(InstalledTree, PutsEveryFileWhereItBelongs) {
  const std::set<std::string> files = installtest::filesUnder(installed_.root);
  for (const std::string& expected : installtest::expectedFiles()) {
    EXPECT_EQ(files.count(expected), 1u) << expected << " is not installed";
  }
  // The programs run; everything else is plain data.
  for (const std::string& file : files) {
    const bool program = file.rfind("bin/", 0) == 0 || file == "libexec/oklopnik/oklopnik";
    EXPECT_EQ(installtest::isExecutable(at(file)), program) << file;
  }
  // The copy of the launcher made for Debian's /usr/games stays out of a plain install.
  EXPECT_FALSE(fs::exists(at("games")));
}

TEST_F(InstalledTree, HoldsTheBuiltGameTheCommittedSpritesAndSoundsAndTheLicence) {
  const auto bytes = [](const fs::path& path) { return replaytest::readFile(path.string()); };
  EXPECT_EQ(bytes(at("libexec/oklopnik/oklopnik")),
            bytes(fs::path(OKLOPNIK_BINARY_DIR) / "src" / "oklopnik"))
      << "the installed game is not the game as built";
  std::set<std::string> assets;
  for (const fs::directory_entry& entry : fs::directory_iterator(at("share/oklopnik"))) {
    const std::string name = entry.path().filename().string();
    assets.insert(name);
    EXPECT_EQ(bytes(entry.path()), bytes(fs::path(replaytest::assetsDir()) / name)) << name;
  }
  EXPECT_EQ(assets.size(), 16u) << "eight sprites and eight sounds";
  EXPECT_EQ(bytes(at("share/doc/oklopnik/copyright")),
            bytes(fs::path(OKLOPNIK_SOURCE_DIR) / "LICENSE"));
}

// The tools under their installed names, each run once the way their man pages describe.
TEST_F(InstalledTree, ToolsRunUnderTheirInstalledNames) {
  replaytest::TempDir work;
  std::ofstream(work.file("short.script")) << "60\n";
  const replaytest::RunResult dump = replaytest::runProgramIn(
      at("bin/oklopnik-imgdump").string(), {at("share/oklopnik/tank.bmp").string()}, work.file(""));
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out.rfind("P7\nWIDTH 32\nHEIGHT 32\n", 0), 0u);
  const replaytest::RunResult replay = replaytest::runProgramIn(
      at("bin/oklopnik-replay").string(), {work.file("short.script")}, at("share/oklopnik"));
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_NE(replay.out.find("{\"exit\":0}"), std::string::npos) << replay.out;
  // The controls file of a user folder of its own: the shipped example, which holds the defaults.
  fs::create_directories(work.path / "oklopnik");
  fs::copy_file(at("share/doc/oklopnik/examples/controls.txt"), work.file("oklopnik/controls.txt"));
  x11harness::Environment data;
  data.set = {{"XDG_DATA_HOME", work.path.string()}};
  const x11harness::CommandResult controls =
      x11harness::runCommand({at("bin/oklopnik-controls").string(), "--list"}, data);
  EXPECT_EQ(controls.exitCode, 0) << controls.err;
  EXPECT_EQ(controls.err, "");
  EXPECT_NE(controls.out.find("\ngreen.fire = Left Ctrl, Right Ctrl, pad1:a, pad1:righttrigger   "
                              "# line "),
            std::string::npos)
      << controls.out;
}

// Every way of starting the launcher runs the game in the sprite folder of the tree the launcher
// lies in, with the launcher's own arguments, even after the tree has moved.
class MovedLauncher : public InstalledTree {
 protected:
  void SetUp() override {
    InstalledTree::SetUp();
    // Spaces, quotes, a dollar sign, a tab and a newline at the end of a folder's name.
    moved_ = scratch_.path / "moved here" / "a \"b\" $c\td\n";
    fs::create_directories(moved_.parent_path());
    fs::rename(installed_.root, moved_);
    ASSERT_TRUE(installtest::replaceGameWithProbe(moved_ / "libexec/oklopnik/oklopnik"));
    elsewhere_ = scratch_.path / "somewhere else";
    fs::create_directories(elsewhere_);
    sprites_ = fs::canonical(moved_ / "share/oklopnik").string();
  }

  void expectGameInSprites(const Launch& seen, const std::string& count = "0",
                           const std::string& given = "") {
    EXPECT_EQ(seen.exitCode, 0) << seen.errors;
    EXPECT_EQ(seen.directory, sprites_);
    EXPECT_EQ(seen.arguments, count) << "the launcher did not pass its arguments on as they came";
    EXPECT_EQ(seen.given, given);
  }

  replaytest::TempDir scratch_;
  fs::path moved_;
  fs::path elsewhere_;
  std::string sprites_;
};

TEST_F(MovedLauncher, ByItsFullPath) {
  expectGameInSprites(installtest::launch({(moved_ / "bin/oklopnik").string(), "--computer",
                                           "blue:hard", "y z", "$HOME", "*"},
                                          elsewhere_),
                      "5", "--computer|blue:hard|y z|$HOME|*|");
}

TEST_F(MovedLauncher, ByAPathRelativeToTheWorkingDirectory) {
  expectGameInSprites(installtest::launch({"bin/oklopnik"}, moved_));
}

// Where readlink is missing the launcher goes by the path it was started by; a CDPATH entry with a
// bin/ of its own must not lead it there.
TEST_F(MovedLauncher, WithoutReadlinkByTheRelativePathItWasStartedBy) {
  fs::create_directories(elsewhere_ / "decoy" / "bin");
  x11harness::Environment environment;
  environment.set = {{"PATH", (elsewhere_ / "no programs").string()},
                     {"CDPATH", (elsewhere_ / "decoy").string()}};
  expectGameInSprites(installtest::launch({"bin/oklopnik"}, moved_, environment));
  expectGameInSprites(installtest::launch({"/bin/sh", "oklopnik"}, moved_ / "bin", environment));
}

TEST_F(MovedLauncher, ThroughALinkInAnotherFolder) {
  const fs::path link = elsewhere_ / "oklopnik";
  fs::create_symlink(moved_ / "bin/oklopnik", link);
  expectGameInSprites(installtest::launch({link.string()}, elsewhere_));
}

TEST_F(MovedLauncher, FoundOnThePath) {
  x11harness::Environment environment;
  const char* path = std::getenv("PATH");
  environment.set = {
      {"PATH", (moved_ / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  expectGameInSprites(installtest::launch({"sh", "-c", "oklopnik"}, elsewhere_, environment));
}

// The keys and values of a group of a desktop entry, [Desktop Entry] unless another is named.
std::map<std::string, std::string> desktopEntry(const fs::path& path,
                                                const std::string& group = "Desktop Entry") {
  std::ifstream in(path);
  std::map<std::string, std::string> values;
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inGroup = line == "[" + group + "]";
    const size_t equals = line.find('=');
    if (inGroup && equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return values;
}

// The menu entry starts the installed launcher, outside a terminal, in the game menus, and shows
// an icon the install provides at every size, decoded by the game's own PNG decoder.
TEST_F(InstalledTree, MenuEntryStartsTheLauncherWithTheInstalledIcon) {
  const std::map<std::string, std::string> entry =
      desktopEntry(at("share/applications/" OKLOPNIK_APP_ID ".desktop"));
  ASSERT_EQ(entry.count("Exec"), 1u);
  const std::string program = entry.at("Exec").substr(0, entry.at("Exec").find(' '));
  EXPECT_TRUE(installtest::isExecutable(at("bin") / program)) << program;
  EXPECT_EQ(entry.count("Path"), 0u) << "the launcher chooses the folder itself";
  EXPECT_EQ(entry.at("Terminal"), "false");
  EXPECT_EQ(entry.at("Categories"), "Game;ActionGame;");

  ASSERT_EQ(entry.count("Icon"), 1u);
  for (const int size : {32, 48, 64, 128, 256}) {
    const std::string side = std::to_string(size);
    const std::string bytes = replaytest::readFile(
        at("share/icons/hicolor/" + side + "x" + side + "/apps/" + entry.at("Icon") + ".png"));
    Image* icon = decodePng(reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<int32_t>(bytes.size()));
    ASSERT_NE(icon, nullptr) << "no " << side << " icon named " << entry.at("Icon");
    EXPECT_EQ(icon->width, static_cast<uint32_t>(size));
    EXPECT_EQ(icon->height, static_cast<uint32_t>(size));
    destroyImage(icon);
  }

  const std::string metainfo =
      replaytest::readFile(at("share/metainfo/" OKLOPNIK_APP_ID ".metainfo.xml"));
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" OKLOPNIK_APP_ID ".desktop<"),
            std::string::npos)
      << "the metainfo does not name the menu entry";
}

// The menu entry's one action starts the installed launcher with the computer playing blue.
TEST_F(InstalledTree, MenuEntryHasAnActionToPlayAgainstTheComputer) {
  const fs::path file = at("share/applications/" OKLOPNIK_APP_ID ".desktop");
  EXPECT_EQ(desktopEntry(file).at("Actions"), "computer;");
  const std::map<std::string, std::string> action = desktopEntry(file, "Desktop Action computer");
  ASSERT_EQ(action.count("Name"), 1u);
  EXPECT_EQ(action.at("Name"), "Play against the computer");
  ASSERT_EQ(action.count("Exec"), 1u);
  EXPECT_EQ(action.at("Exec"), "oklopnik --computer blue");
  EXPECT_TRUE(installtest::isExecutable(at("bin/oklopnik")));
}

// Each program in bin/ has its man page, in section 6 for the game and 1 for the tools.
TEST_F(InstalledTree, EveryProgramHasItsManPage) {
  for (const fs::directory_entry& entry : fs::directory_iterator(at("bin"))) {
    const std::string name = entry.path().filename().string();
    const std::string page =
        name == "oklopnik" ? "share/man/man6/oklopnik.6.gz" : "share/man/man1/" + name + ".1.gz";
    const std::string bytes = replaytest::readFile(at(page).string());
    EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << name << " has no compressed page " << page;
  }
}

struct Validator {
  const char* name;
  std::vector<std::string> command;  // the file to check comes last
  const char* file;
};

class Validated : public InstalledTree, public testing::WithParamInterface<Validator> {};

TEST_P(Validated, AcceptsTheInstalledFile) {
  const Validator& validator = GetParam();
  if (x11harness::findOnPath(validator.command[0]).empty()) {
    GTEST_SKIP() << validator.command[0] << " is not installed";
  }
  std::vector<std::string> command = validator.command;
  command.push_back(at(validator.file).string());
  const x11harness::CommandResult run = x11harness::runCommand(command, {}, 60s);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, Validated,
    testing::Values(Validator{"MenuEntry",
                              {"desktop-file-validate"},
                              "share/applications/" OKLOPNIK_APP_ID ".desktop"},
                    Validator{"Metainfo",
                              {"appstreamcli", "validate", "--no-net"},
                              "share/metainfo/" OKLOPNIK_APP_ID ".metainfo.xml"}),
    [](const testing::TestParamInfo<Validator>& param) { return param.param.name; });

}  // namespace
