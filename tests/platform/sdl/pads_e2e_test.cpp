// Gamepads through the SDL backend, in a real window under Xvfb: the probe makes SDL virtual
// joysticks inside itself on commands, and reports the set-1 codes it reads with keyState.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "support/sdl_probe_run.h"

namespace {

using namespace std::chrono_literals;
using namespace x11harness;
using proberun::PATIENCE;

// SDL's game controller numbering, which the probe's virtual pads follow.
constexpr int A = 0, B = 1, X = 2, START = 6, DPAD_UP = 11;
constexpr int LEFT_X = 0, RIGHT_TRIGGER = 5;
constexpr int AXIS_MIN = -32768, AXIS_MAX = 32767;

class ProbePads : public proberun::ProbeRun {};

TEST_F(ProbePads, ButtonsSticksAndTriggersReadAsTheirCodes) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  EXPECT_EQ(padButton(1, A, 1), "down 29\n");
  EXPECT_EQ(padButton(1, A, 0), "up 29\n");
  EXPECT_EQ(padButton(1, DPAD_UP, 1), "down 72\n");
  EXPECT_EQ(padButton(1, DPAD_UP, 0), "up 72\n");
  EXPECT_EQ(padAxis(1, LEFT_X, AXIS_MIN), "down 75\n");
  EXPECT_EQ(padAxis(1, LEFT_X, AXIS_MAX), "up 75\ndown 77\n");
  EXPECT_EQ(padAxis(1, LEFT_X, 0), "up 77\n");
  // A trigger rests at the axis's lowest value.
  EXPECT_EQ(padAxis(1, RIGHT_TRIGGER, AXIS_MAX), "down 29\n");
  EXPECT_EQ(padAxis(1, RIGHT_TRIGGER, AXIS_MIN), "up 29\n");
  // With a pad open the service waits on its own; keys still come at once.
  pressAndExpect("Right", 77);
  // A key and a pad input on one code: down while either is held.
  EXPECT_EQ(padButton(1, A, 1), "down 29\n");
  EXPECT_EQ(reportOf([&] {
              xdotool(environment_, {"key", "Control_R"});
            }),
            "")
      << "the pad still holds it";
  EXPECT_EQ(padButton(1, A, 0), "up 29\n");
  EXPECT_EQ(probe_.errText, "");
}

// Every button pressed and let go in turn: the defaults, and none of them leaves the program.
TEST_F(ProbePads, EveryButtonByDefault) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  const std::map<int, int> codes = {{A, 29}, {11, 72}, {12, 80}, {13, 75}, {14, 77}};
  for (int button = 0; button < 21; ++button) {
    if (button == START) continue;  // SPACE: the probe ends
    // A pad is read as it stands, not as a queue of changes: each change must last a moment.
    std::string report = padButton(1, button, 1);
    report += padButton(1, button, 0);
    const auto code = codes.find(button);
    const std::string number = code != codes.end() ? std::to_string(code->second) : "";
    EXPECT_EQ(report, number.empty() ? "" : "down " + number + "\nup " + number + "\n")
        << "button " << button;
  }
  EXPECT_FALSE(probe_.exitCode.has_value());
}

// A resting stick or trigger reads as nothing; once pushed past the press point, a stick holds
// until it is back inside the smaller release zone.
TEST_F(ProbePads, DeadZoneAndHysteresis) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  EXPECT_EQ(padAxis(1, LEFT_X, -15000), "");
  EXPECT_EQ(padAxis(1, LEFT_X, 15000), "");
  EXPECT_EQ(padAxis(1, LEFT_X, -17000), "down 75\n");
  EXPECT_EQ(padAxis(1, LEFT_X, -11000), "");
  EXPECT_EQ(padAxis(1, LEFT_X, -9000), "up 75\n");
  // The trigger's 0 to 32767 is the axis's whole range: -2000 is not quite half pulled.
  EXPECT_EQ(padAxis(1, RIGHT_TRIGGER, -2000), "");
  EXPECT_EQ(padAxis(1, RIGHT_TRIGGER, 2000), "down 29\n");
}

TEST_F(ProbePads, SecondPadPlaysBlue) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  ASSERT_NO_FATAL_FAILURE(attachPad(2));
  EXPECT_EQ(padButton(2, A, 1), "down 30\n");
  EXPECT_EQ(padAxis(2, LEFT_X, AXIS_MIN), "down 32\n");
  EXPECT_EQ(padButton(1, A, 1), "down 29\n");
}

// A pad unplugged mid-match lets go of all it held at once; the next pad plugged in takes its
// place as pad1.
TEST_F(ProbePads, UnpluggedPadLetsGoOfEverything) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  EXPECT_EQ(padButton(1, A, 1), "down 29\n");
  EXPECT_EQ(padButton(1, DPAD_UP, 1), "down 72\n");
  EXPECT_EQ(padAxis(1, LEFT_X, AXIS_MIN), "down 75\n");
  const std::string report = reportOf([&] { detachPad(1); });
  EXPECT_NE(report.find("up 29\nup 72\nup 75\n"), std::string::npos) << report;
  ASSERT_NO_FATAL_FAILURE(attachPad(2));
  EXPECT_EQ(padButton(2, A, 1), "down 29\n");
}

// Without the focus every pad input is up, and a button held through the focus's return stays
// unseen until it is pressed again.
TEST_F(ProbePads, FocusLossLetsPadInputsGo) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_TRUE(xdotool(environment_, {"windowfocus", window_}));
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  EXPECT_EQ(padButton(1, A, 1), "down 29\n");
  EXPECT_EQ(padAxis(1, LEFT_X, AXIS_MIN), "down 75\n");
  EXPECT_EQ(reportOf([&] { focusElsewhere(); }), "up 29\nup 75\n");
  EXPECT_EQ(padButton(1, DPAD_UP, 1), "");
  EXPECT_EQ(reportOf([&] { xdotool(environment_, {"windowfocus", window_}); }), "");
  EXPECT_EQ(padButton(1, A, 0), "");
  EXPECT_EQ(padButton(1, A, 1), "down 29\n");
}

// Start pauses a match (and goes on from the result screen and the title, as SPACE does).
TEST_F(ProbePads, StartReadsAsPause) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  ASSERT_TRUE(sendLine(probe_, "button 1 6 1"));
  EXPECT_TRUE(waitForOutput(probe_, "down 25\n", PATIENCE)) << probe_.outText;
  EXPECT_EQ(probe_.outText.find("down 57\n"), std::string::npos) << probe_.outText;
}

// A pad that SDL has no mapping for is not a game controller, until a gamecontrollerdb.txt
// beside the controls file maps it.
TEST_F(ProbePads, UnknownPadIsReadThroughTheMappingsFile) {
  const CommandResult guid = runCommand({OKLOPNIK_SDL_PROBE, "--joystick-guid"}, {});
  ASSERT_EQ(guid.exitCode, 0) << guid.err;
  ASSERT_EQ(guid.out.size(), 33u) << guid.out;
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_NO_FATAL_FAILURE(command("attach joystick", "attached 1 as a plain joystick"));
  EXPECT_EQ(padButton(1, 2, 1), "");
  stop(probe_);

  std::ofstream(userFolder() + "/gamecontrollerdb.txt")
      << "# Game controller mappings\n"
      << guid.out.substr(0, 32) << ",Test pad,a:b2,b:b3,leftx:a0,lefty:a1,platform:Linux,\n";
  ASSERT_NO_FATAL_FAILURE(startProbe());
  ASSERT_NO_FATAL_FAILURE(command("attach joystick", "attached 1"));
  EXPECT_EQ(padButton(1, 2, 1), "down 29\n") << "its third button is A";
  EXPECT_EQ(padAxis(1, 0, AXIS_MIN), "down 75\n");
  EXPECT_EQ(probe_.errText, "");
}

// Many lines for other pads before the one for this pad, as a list near its size limit holds:
// lines 90 to 140 bytes long, for as many pads.
std::string otherPadsLines(size_t bytes) {
  std::string text;
  for (uint32_t pad = 0; text.size() < bytes; ++pad) {
    char guid[33];
    std::snprintf(guid, sizeof guid, "03000000%08x%08x01010000", pad, pad * 7919u);
    text += std::string(guid) + ",Pad " + std::to_string(pad) +
            ",a:b0,b:b1,x:b2,y:b3,back:b6,leftx:a0,lefty:a1,platform:Linux,\n";
  }
  return text;
}

TEST_F(ProbePads, PadsLineAtTheEndOfALargeMappingsFile) {
  const CommandResult guid = runCommand({OKLOPNIK_SDL_PROBE, "--joystick-guid"}, {});
  ASSERT_EQ(guid.exitCode, 0) << guid.err;
  ASSERT_NO_FATAL_FAILURE(startScreen(640, 480));
  std::ofstream(userFolder() + "/gamecontrollerdb.txt")
      << otherPadsLines((size_t{2} << 20) - 200) << guid.out.substr(0, 32)
      << ",Test pad,a:b2,b:b3,leftx:a0,lefty:a1,platform:Linux,\n";
  ASSERT_NO_FATAL_FAILURE(startProbe());
  ASSERT_NO_FATAL_FAILURE(command("attach joystick", "attached 1"));
  EXPECT_EQ(padButton(1, 2, 1), "down 29\n") << "its third button is A";
  EXPECT_EQ(probe_.errText, "");
}

// A file beyond the limit is not read, and said in one line; the program starts all the same.
TEST_F(ProbePads, MappingsFileBeyondItsLimitIsOneLine) {
  const CommandResult guid = runCommand({OKLOPNIK_SDL_PROBE, "--joystick-guid"}, {});
  ASSERT_EQ(guid.exitCode, 0) << guid.err;
  ASSERT_NO_FATAL_FAILURE(startScreen(640, 480));
  const std::string path = userFolder() + "/gamecontrollerdb.txt";
  const std::string padLine =
      guid.out.substr(0, 32) + ",Test pad,a:b2,b:b3,leftx:a0,lefty:a1,platform:Linux,\n";
  std::ofstream(path) << padLine << otherPadsLines((size_t{2} << 20) + 1 - padLine.size());
  ASSERT_NO_FATAL_FAILURE(startProbe());
  ASSERT_NO_FATAL_FAILURE(command("attach joystick", "attached 1 as a plain joystick"));
  EXPECT_EQ(probe_.errText, "oklopnik: " + path + ": is larger than 2 MiB and is not read\n");
}

// A line of the controls file replaces all of its action's defaults, pads' and keys' alike.
TEST_F(ProbePads, ControlsFileRebindsThePads) {
  ASSERT_NO_FATAL_FAILURE(startScreen(640, 480));
  writeControls("green.fire = pad1:b\nblue.fire = pad1:x, pad2:-leftx\n");
  ASSERT_NO_FATAL_FAILURE(startProbe());
  ASSERT_NO_FATAL_FAILURE(attachPad(1));
  ASSERT_NO_FATAL_FAILURE(attachPad(2));
  EXPECT_EQ(padButton(1, A, 1), "");
  EXPECT_EQ(padButton(1, B, 1), "down 29\n");
  EXPECT_EQ(padButton(1, X, 1), "down 30\n");
  EXPECT_EQ(padButton(1, X, 0), "up 30\n");
  EXPECT_EQ(padAxis(2, LEFT_X, AXIS_MIN), "down 30\n") << "pad2's stick is blue's fire, not a turn";
  EXPECT_EQ(reportOf([&] { xdotool(environment_, {"key", "Control_L", "key", "a"}); }), "");
  EXPECT_EQ(probe_.errText, "");
}

}  // namespace
