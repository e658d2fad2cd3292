// The controls file as the SDL backend reads it at the start, in a real window under Xvfb: keys
// follow it, its problems reach stderr line by line, and whatever lies in its place the program
// starts with the defaults. Then the game itself, and the controls tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "match/actions.h"
#include "platform/input/controls.h"
#include "platform/sdl/controls_setup.h"
#include "platform/sdl/keymap.h"
#include "support/replay_harness.h"
#include "support/sdl_probe_run.h"
#include "support/window_screens.h"

namespace {

using namespace std::chrono_literals;
using namespace x11harness;
using proberun::PATIENCE;

class ProbeControls : public proberun::ProbeRun {
 protected:
  std::string controlsPath() const { return userFolder() + "/controls.txt"; }
  std::string report(const std::string& text) const {
    return "oklopnik: " + controlsPath() + text + "\n";
  }
  // What the probe reads while the key is tapped.
  std::string readsOfKey(const std::string& key) {
    return reportOf([&] { xdotool(environment_, {"key", key}); });
  }
};

TEST_F(ProbeControls, KeysFollowTheFile) {
  ASSERT_NO_FATAL_FAILURE(startScreen(640, 480));
  writeControls("green.fire = Right Shift, Keypad 0\nblue.left = Q\n");
  ASSERT_NO_FATAL_FAILURE(startProbe());
  pressAndExpect("Shift_R", 29);
  pressAndExpect("KP_0", 29);
  pressAndExpect("q", 32);
  // The keys the lines replaced read as nothing, though their own codes are the actions'.
  EXPECT_EQ(readsOfKey("Control_L"), "");
  EXPECT_EQ(readsOfKey("Control_R"), "");
  EXPECT_EQ(readsOfKey("d"), "");
  pressAndExpect("a", 30);
  EXPECT_EQ(probe_.errText, "");
}

TEST_F(ProbeControls, ProblemsReachStderrLineByLine) {
  ASSERT_NO_FATAL_FAILURE(startScreen(640, 480));
  writeControls(
      "# mine\ngreen.fire = Rigth Shift\nblue.fire = Q\ngreen.brake = q\nfly = Space\n"
      "space = Escape\n");
  ASSERT_NO_FATAL_FAILURE(startProbe());
  EXPECT_EQ(probe_.errText,
            report(":2: unknown key or pad input \"Rigth Shift\"; green.fire keeps its default") +
                report(":4: Q is bound to blue.fire on line 3 already; green.brake keeps its "
                       "default") +
                report(":5: unknown action \"fly\"") +
                report(":6: Escape always stays esc; space keeps its default"));
  pressAndExpect("Control_L", 29);
  pressAndExpect("q", 30);
  pressAndExpect("Down", 80);
}

struct PlaceCase {
  const char* name;
  void (*make)(const std::string& path);
  std::string problem;  // the one line after "oklopnik: PATH: "; "" for several or none
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class ProbeControlsPlace : public ProbeControls, public ::testing::WithParamInterface<PlaceCase> {};

// Whatever is in the file's place, the program starts at once with the default keys and says no
// more than a line for each line of the file it could not use.
TEST_P(ProbeControlsPlace, StartsWithTheDefaults) {
  const PlaceCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(startScreen(640, 480));
  c.make(controlsPath());
  ASSERT_NO_FATAL_FAILURE(startProbe());
  if (!c.problem.empty()) {
    EXPECT_EQ(probe_.errText, report(": " + c.problem + "; the default controls apply"));
  } else {
    std::istringstream lines(probe_.errText);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_EQ(line.rfind("oklopnik: " + controlsPath() + ":", 0), 0u) << line;
    }
    EXPECT_LE(count, 21);
  }
  pressAndExpect("Control_L", 29);
  pressAndExpect("Left", 75);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProbeControlsPlace,
    ::testing::Values(PlaceCase{"Folder",
                                [](const std::string& p) { std::filesystem::create_directory(p); },
                                "is not a plain file"},
                      PlaceCase{"Pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); },
                                "is not a plain file"},
                      PlaceCase{"TenMegabytesOfOneLine",
                                [](const std::string& p) {
                                  std::ofstream(p) << "green.fire = " << std::string(10 << 20, 'x');
                                },
                                "is larger than 1024 KiB"},
                      PlaceCase{"RandomBytes",
                                [](const std::string& p) {
                                  std::mt19937 random(9);
                                  std::string bytes(512 << 10, '\0');
                                  for (char& byte : bytes) byte = static_cast<char>(random());
                                  std::ofstream(p, std::ios::binary) << bytes;
                                },
                                ""},
                      PlaceCase{"LongName",
                                [](const std::string& p) {
                                  std::ofstream(p)
                                      << "green.fire = " << std::string(10000, 'K') << "\n";
                                },
                                ""}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

// The game prints nothing but the problems of its controls file, and plays by it.
TEST(GameControls, PrintsOnlyTheControlsProblems) {
  if (!missingTools({"Xvfb", "xdotool", "sh"}).empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  VirtualScreen screen;
  ASSERT_TRUE(screen.start(640, 480));
  const std::string folder = screen.dataHome() + "/oklopnik";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/controls.txt") << "esc = Q\nblue.fire = Nothing\n";
  const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
  const std::string assets = std::string(OKLOPNIK_SOURCE_DIR) + "/assets";
  Process process =
      spawn({"sh", "-c", "cd \"$0\" && exec \"$1\"", assets, game}, screen.environment());
  ASSERT_GT(process.pid, 0);
  ASSERT_FALSE(waitForWindow(screen.environment(), "^Oklopnik", PATIENCE).empty());
  // ESC is Q now, besides Escape: on the title, it ends the game.
  ASSERT_TRUE(windowscreens::titleShown(
      waitForScreenshot(screen.environment(), windowscreens::titleShown, PATIENCE)));
  ASSERT_TRUE(xdotool(screen.environment(), {"key", "q"}));
  EXPECT_EQ(waitForExit(process, PATIENCE), 0);
  EXPECT_EQ(process.outText, "");
  EXPECT_EQ(process.errText, "oklopnik: " + folder +
                                 "/controls.txt:2: unknown key or pad input \"Nothing\"; blue.fire "
                                 "keeps its default\n");
}

// The tool's list: the bindings in force as lines of the file, each with where it came from.
TEST(ControlsTool, ListsTheBindingsInForce) {
  replaytest::TempDir data;
  std::filesystem::create_directories(data.path / "oklopnik");
  std::ofstream(data.file("oklopnik/controls.txt"))
      << "green.fire = Right Shift, \",\", pad1:b\n\nblue.left = A\nblue.right = Nothing\n"
      << "sound.volume = 35\nLanguage = EN\n";
  Environment environment = noDisplayEnvironment();
  environment.set.push_back({"XDG_DATA_HOME", data.path.string()});
  const CommandResult listed = runCommand({OKLOPNIK_CONTROLS_TOOL, "--list"}, environment);
  EXPECT_EQ(listed.exitCode, 0);
  const std::string path = data.file("oklopnik/controls.txt");
  EXPECT_EQ(listed.err,
            "oklopnik: " + path +
                ":3: A was blue.fire's only key; blue.fire is left with its pad inputs\n"
                "oklopnik: " +
                path + ":4: unknown key or pad input \"Nothing\"; blue.right keeps its default\n");
  const std::string expected =
      "# The controls file: " + path +
      "\n"
      "green.left = Left, Keypad 4, pad1:dpleft, pad1:-leftx   # default\n"
      "green.right = Right, Keypad 6, pad1:dpright, pad1:+leftx   # default\n"
      "green.accelerate = Up, Keypad 8, pad1:dpup, pad1:-lefty   # default\n"
      "green.brake = Down, Keypad 2, pad1:dpdown, pad1:+lefty   # default\n"
      "green.fire = Right Shift, \",\", pad1:b   # line 1\n"
      "blue.left = A   # line 3\n"
      "blue.right = G, pad2:dpright, pad2:+leftx   # default\n"
      "blue.accelerate = R, pad2:dpup, pad2:-lefty   # default\n"
      "blue.brake = F, pad2:dpdown, pad2:+lefty   # default\n"
      "blue.fire = pad2:a, pad2:righttrigger   # default, less what other lines took: A\n"
      "esc = Escape   # default\n"
      "space = Space   # default\n"
      "mute = M   # default\n"
      "pause = P, pad1:start, pad2:start, pad3:start, pad4:start   # default\n"
      "sound.volume = 35   # line 5\n"
      "sound.buffer = 512   # default\n"
      "language = en   # line 6\n"
      "net.delay = 0   # default\n"
      "net.meet =    # default\n"
      "net.relay =    # default\n";
  EXPECT_EQ(listed.out, expected);
  // The list is itself a controls file, and reads back the same.
  std::ofstream(data.file("oklopnik/controls.txt")) << listed.out;
  const CommandResult again = runCommand({OKLOPNIK_CONTROLS_TOOL, "--list"}, environment);
  EXPECT_EQ(again.err, "");
  EXPECT_NE(again.out.find("green.fire = Right Shift, \",\", pad1:b   # line 6\n"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(runCommand({OKLOPNIK_CONTROLS_TOOL, "--what"}, environment).exitCode, 2);
}

// The servers are listed, the relay's password nowhere: not in the list, not in a problem with a
// line that holds one.
TEST(ControlsTool, ListsTheServersWithoutThePassword) {
  replaytest::TempDir data;
  std::filesystem::create_directories(data.path / "oklopnik");
  std::ofstream(data.file("oklopnik/controls.txt"))
      << "net.meet = meet.example:1884\n"
      << "net.relay = oklopnik:Kept-Secret@relay.example:3479\n"
      << "net.relay = oklopnik:Other-Secret@relay.example:99999\n";
  Environment environment = noDisplayEnvironment();
  environment.set.push_back({"XDG_DATA_HOME", data.path.string()});
  const CommandResult listed = runCommand({OKLOPNIK_CONTROLS_TOOL, "--list"}, environment);
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("\nnet.meet = meet.example:1884   # line 1\n"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("\n# net.relay = oklopnik:***@relay.example:3479   # line 2, the "
                            "password not shown\n"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(listed.err, "oklopnik: " + data.file("oklopnik/controls.txt") +
                            ":3: net.relay is set on line 2 already; this line is ignored\n");
  for (const std::string& text : {listed.out, listed.err}) {
    EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  }
}

// A controls file that binds 16 inputs to every action, each named as the tool names it; ESC and
// SPACE keep their own keys besides, which the tool lists as a 17th.
std::string sixteenOnEveryAction() {
  const platform::OwnCodes own = platform::setOneCodes();
  const platform::InputNames& names = platform::sdl::inputNames();
  std::vector<std::string> free;
  for (int input = 0; input < platform::PHYSICAL_INPUT_COUNT; ++input) {
    const std::string name = platform::inputName(input, names);
    // SDL calls two keys "Return", and the name reads back as the first.
    if (name.empty() || input == SDL_SCANCODE_RETURN2) continue;
    if (platform::fixedActionOfKey(GAME_ACTIONS, own, input) < 0) free.push_back(name);
  }
  std::string text;
  size_t next = 0;
  for (const platform::ActionEntry& action : GAME_ACTIONS) {
    text += std::string(action.name) + " =";
    for (size_t i = 0; i < platform::MAX_INPUTS_PER_ACTION; ++i) {
      text += std::string(i == 0 ? " " : ", ") + free.at(next++);
    }
    text += "\n";
  }
  return text;
}

// The list without where each binding came from: what a file of it binds.
std::vector<std::string> bindingsListed(const std::string& listed) {
  std::vector<std::string> bindings;
  std::istringstream lines(listed);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("# The controls file: ", 0) == 0) continue;
    // "# mute has nothing left (where from)" or "ACTION = INPUTS   # where from".
    const size_t origin = line[0] == '#' ? line.find(" (") : line.find("   # ");
    bindings.push_back(line.substr(0, origin));
  }
  return bindings;
}

struct RoundTrip {
  const char* name;
  std::string file;
};

void PrintTo(const RoundTrip& c, std::ostream* out) {
  *out << c.name;
}

class ControlsToolRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// What the tool lists is a controls file that binds exactly what it lists, without a problem.
TEST_P(ControlsToolRoundTrip, ListReadsBackToTheSameBindings) {
  replaytest::TempDir data;
  std::filesystem::create_directories(data.path / "oklopnik");
  const std::string path = data.file("oklopnik/controls.txt");
  std::ofstream(path, std::ios::binary) << GetParam().file;
  Environment environment = noDisplayEnvironment();
  environment.set.push_back({"XDG_DATA_HOME", data.path.string()});
  const CommandResult first = runCommand({OKLOPNIK_CONTROLS_TOOL, "--list"}, environment);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::ofstream(path, std::ios::binary) << first.out;
  const CommandResult again = runCommand({OKLOPNIK_CONTROLS_TOOL, "--list"}, environment);
  EXPECT_EQ(again.exitCode, 0);
  // A binding that took an action's last key still does, and says so again; nothing else.
  std::istringstream problems(again.err);
  for (std::string line; std::getline(problems, line);) {
    EXPECT_NE(line.find(" is left with "), std::string::npos) << line;
  }
  EXPECT_EQ(bindingsListed(again.out), bindingsListed(first.out)) << first.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ControlsToolRoundTrip,
    ::testing::Values(
        RoundTrip{"NoFile", ""}, RoundTrip{"SixteenOnEveryAction", sixteenOnEveryAction()},
        RoundTrip{"OnlyKeysTaken", "green.fire = A\nblue.left = M, Up, Keypad 8\n"},
        RoundTrip{"QuotedNamesAndSettings",
                  "green.fire = \",\", \"Keypad #\", pad1:-rightx\nsound.volume = 0\n"
                  "sound.buffer = 2048\n"},
        RoundTrip{"OldMacLineEndsAndProblems",
                  "blue.fire = Nothing\resc = Q, pad2:back\rspace = pad1:x\rmute = \r"},
        RoundTrip{"EveryPadInputOfOnePad",
                  "green.fire = pad2:a, pad2:b, pad2:x, pad2:y, pad2:back, pad2:guide, "
                  "pad2:leftstick, pad2:rightstick, pad2:-leftx, pad2:+leftx, pad2:-righty, "
                  "pad2:+righty, pad2:lefttrigger, pad2:righttrigger, pad2:touchpad, "
                  "pad2:paddle4\n"}),
    [](const ::testing::TestParamInfo<RoundTrip>& param) { return std::string(param.param.name); });

// In its window the tool names each key as it is pressed, with the action it serves.
TEST(ControlsTool, NamesKeysAsTheyArePressed) {
  if (!missingTools({"Xvfb", "xdotool"}).empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  VirtualScreen screen;
  ASSERT_TRUE(screen.start(640, 480));
  Process tool = spawn({OKLOPNIK_CONTROLS_TOOL}, screen.environment());
  ASSERT_GT(tool.pid, 0);
  const std::string window = waitForWindow(screen.environment(), "^Oklopnik controls", PATIENCE);
  ASSERT_FALSE(window.empty()) << tool.outText << tool.errText;
  ASSERT_TRUE(xdotool(screen.environment(), {"windowfocus", window}));
  for (const char* key : {"Shift_R", "comma", "Control_R", "q"}) {
    ASSERT_TRUE(xdotool(screen.environment(), {"key", key}));
  }
  EXPECT_TRUE(waitForOutput(tool, "\nQ   (no action)\n", PATIENCE)) << tool.outText;
  for (const char* line : {"\nRight Shift   (no action)\n", "\n\",\"   (no action)\n",
                           "\nRight Ctrl   (green.fire)\n"}) {
    EXPECT_NE(tool.outText.find(line), std::string::npos) << line << " in " << tool.outText;
  }
  ASSERT_TRUE(xdotool(screen.environment(), {"key", "Escape"}));
  EXPECT_EQ(waitForExit(tool, PATIENCE), 0);
  EXPECT_EQ(tool.errText, "");
}

}  // namespace
