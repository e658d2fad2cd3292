// The SDL backend in a real window: the probe program runs on a private Xvfb, keys come from
// xdotool, the picture is read back with xwd. Without Xvfb, xdotool, xwd or xprop the window tests
// skip; the tests without a display always run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/sdl_probe_run.h"

namespace {

using namespace std::chrono_literals;
using namespace x11harness;
using proberun::HOLD;
using proberun::PATIENCE;

constexpr char PROBE_TITLE[] = "Oklopnik probe | 2";

// The probe's picture, in screen pixels (sdl_probe.cpp draws it).
struct Box {
  const char* name;
  int x, y, width, height;
  uint32_t rgb;
};
constexpr Box RED{"red", 10, 10, 100, 60, 0xFF0000};
constexpr Box GREEN{"green", 530, 10, 100, 60, 0x00FF00};
constexpr Box BLUE{"blue", 10, 410, 100, 60, 0x0000FF};
constexpr Box WHITE{"white, drawn transparent", 530, 410, 100, 60, 0xFFFFFF};
constexpr Box GREY_BAR{"bar", 270, 100, 100, 40, 0x808080};
constexpr Box CYAN_BAR{"bar after C", 270, 100, 100, 40, 0x00FFFF};
constexpr Box TEXT{"text", 288, 236, 64, 8, 0xFFFF00};
constexpr Box BOXES[] = {RED, GREEN, BLUE, WHITE, GREY_BAR};

// Where the picture sits on the X screen: screen pixel (x, y) covers output pixels from
// (left + x * scale, top + y * scale) on.
struct Placement {
  int left = 0;
  int top = 0;
  double scale = 1;

  int outX(double x) const { return left + static_cast<int>(x * scale); }
  int outY(double y) const { return top + static_cast<int>(y * scale); }
  uint32_t centreOf(const Screenshot& shot, const Box& box) const {
    return shot.at(outX(box.x + box.width / 2.0), outY(box.y + box.height / 2.0));
  }
};

std::string hex(uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", rgb);
  return text;
}

// A probe on a private X server of its own, and its picture.
class ProbeWindow : public proberun::ProbeRun {
 protected:
  // The screen once the red box shows where the placement puts it (the first cycles may not
  // have presented yet).
  Screenshot pictureAt(const Placement& place) {
    return waitForScreenshot(
        environment_, [&](const Screenshot& shot) { return place.centreOf(shot, RED) == RED.rgb; },
        PATIENCE);
  }

  // The picture's placement found on the screen: the red box's top-left corner, and its width.
  static std::optional<Placement> findPicture(const Screenshot& shot) {
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        if (shot.at(x, y) != RED.rgb) continue;
        int width = 0;
        while (x + width < shot.width && shot.at(x + width, y) == RED.rgb) ++width;
        Placement place;
        place.scale = width / static_cast<double>(RED.width);
        place.left = x - static_cast<int>(RED.x * place.scale);
        place.top = y - static_cast<int>(RED.y * place.scale);
        return place;
      }
    }
    return std::nullopt;
  }

  void expectPicture(const Screenshot& shot, const Placement& place) {
    for (const Box& box : BOXES) {
      EXPECT_EQ(hex(place.centreOf(shot, box)), hex(box.rgb)) << box.name;
    }
    // The text: only yellow glyph pixels on black, and some of each.
    int yellow = 0;
    int black = 0;
    for (int y = TEXT.y; y < TEXT.y + TEXT.height; ++y) {
      for (int x = TEXT.x; x < TEXT.x + TEXT.width; ++x) {
        const uint32_t pixel = shot.at(place.outX(x + 0.5), place.outY(y + 0.5));
        yellow += pixel == TEXT.rgb;
        black += pixel == 0;
      }
    }
    EXPECT_GT(yellow, 40) << "the text is missing";
    EXPECT_GT(black, 40) << "the text is a block";
    if (place.scale >= 1) {
      // Whole steps: every box's edges land exactly, with nothing smeared across them.
      for (const Box& box : BOXES) {
        const int left = place.outX(box.x), top = place.outY(box.y);
        const int right = place.outX(box.x + box.width) - 1;
        const int bottom = place.outY(box.y + box.height) - 1;
        EXPECT_EQ(hex(shot.at(left, top)), hex(box.rgb)) << box.name << " top-left";
        EXPECT_EQ(hex(shot.at(right, bottom)), hex(box.rgb)) << box.name << " bottom-right";
        EXPECT_EQ(hex(shot.at(left - 1, top)), hex(0)) << box.name << " left of it";
        EXPECT_EQ(hex(shot.at(left, top - 1)), hex(0)) << box.name << " above it";
        EXPECT_EQ(hex(shot.at(right + 1, bottom)), hex(0)) << box.name << " right of it";
        EXPECT_EQ(hex(shot.at(right, bottom + 1)), hex(0)) << box.name << " below it";
      }
    }
  }

  // The screen once the middle bar shows cyan.
  Screenshot barTurnsCyan(const Placement& place) {
    return waitForScreenshot(
        environment_,
        [&](const Screenshot& s) { return place.centreOf(s, CYAN_BAR) == CYAN_BAR.rgb; }, PATIENCE);
  }

  // C: the probe redraws the middle bar in cyan with a partial unlock.
  Screenshot redrawBar(const Placement& place) {
    EXPECT_TRUE(xdotool(environment_, {"key", "c"}));
    EXPECT_TRUE(waitForOutput(probe_, "redrawn\n", PATIENCE));
    return barTurnsCyan(place);
  }

  // The number of presents the probe's display has made, asked for with P (the key itself shows
  // nothing); -1 when the probe does not answer.
  long long presents() {
    const size_t from = probe_.outText.size();
    if (!xdotool(environment_, {"key", "p"})) return -1;
    if (!waitForOutput(probe_, "presents ", PATIENCE, from)) return -1;
    const size_t at = probe_.outText.find("presents ", from);
    if (!waitForOutput(probe_, "\n", PATIENCE, at)) return -1;
    return std::stoll(probe_.outText.substr(at + 9));
  }

  // The present count once the window has settled: the first shows and exposures are over.
  long long settledPresents() {
    long long before = presents();
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::this_thread::sleep_for(300ms);
      const long long now = presents();
      if (now == before) return now;
      before = now;
    }
    return -1;
  }
};

TEST_F(ProbeWindow, FullScreenShowsTitleAndPictureOneToOne) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  EXPECT_EQ(windowTitle(environment_, window_), PROBE_TITLE);
  const Placement place;  // a 640 x 480 desktop: full screen at one to one
  const Screenshot shot = pictureAt(place);
  ASSERT_FALSE(shot.pixels.empty());
  expectPicture(shot, place);
  EXPECT_EQ(hex(shot.at(639, 479)), hex(0));
  EXPECT_EQ(probe_.errText, "");
}

struct ScaleCase {
  int width, height;  // of the X screen
  Placement place;    // where full screen must put the picture
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height;
}

class ProbeScaled : public ProbeWindow, public ::testing::WithParamInterface<ScaleCase> {};

// Desktop full screen keeps the desktop's size and scales the picture: whole steps, aspect kept,
// black borders; a desktop smaller than the picture still shows all of it.
TEST_P(ProbeScaled, FullScreenScalesWithAspectKept) {
  const ScaleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(c.width, c.height));
  const Screenshot shot = pictureAt(c.place);
  ASSERT_EQ(shot.width, c.width);
  expectPicture(shot, c.place);
  // The borders and the picture's own black.
  const int middle = c.height / 2;
  if (c.place.left > 0) {
    EXPECT_EQ(hex(shot.at(c.place.left - 1, middle)), hex(0));
  }
  if (c.place.top > 0) {
    EXPECT_EQ(hex(shot.at(c.width / 2, c.place.top - 1)), hex(0));
  }
  EXPECT_EQ(hex(shot.at(0, 0)), hex(0));
  EXPECT_EQ(hex(shot.at(c.width - 1, c.height - 1)), hex(0));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ProbeScaled,
    ::testing::Values(ScaleCase{1600, 1000, {160, 20, 2}}, ScaleCase{1280, 960, {0, 0, 2}},
                      ScaleCase{1024, 768, {192, 144, 1}}, ScaleCase{320, 240, {0, 0, 0.5}}),
    [](const ::testing::TestParamInfo<ScaleCase>& param) {
      return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
    });

TEST_F(ProbeWindow, WindowedShowsThePictureOneToOne) {
  ASSERT_NO_FATAL_FAILURE(start(1024, 768, {"--window"}));
  EXPECT_EQ(windowTitle(environment_, window_), PROBE_TITLE);
  const Screenshot shot = waitForScreenshot(
      environment_, [](const Screenshot& s) { return findPicture(s).has_value(); }, PATIENCE);
  const std::optional<Placement> place = findPicture(shot);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->scale, 1.0);
  expectPicture(shot, *place);
}

// Alt+Enter takes the full screen (twice the picture on this desktop) to a window (once) and back.
TEST_F(ProbeWindow, AltEnterSwitchesBetweenFullScreenAndWindow) {
  ASSERT_NO_FATAL_FAILURE(start(1600, 1000));
  auto scaleIs = [](double scale) {
    return [scale](const Screenshot& shot) {
      const std::optional<Placement> place = findPicture(shot);
      return place && place->scale == scale;
    };
  };
  EXPECT_TRUE(scaleIs(2)(waitForScreenshot(environment_, scaleIs(2), PATIENCE)));
  const std::vector<std::string> altEnter = {"keydown", "Alt_L", "key", "Return", "keyup", "Alt_L"};
  ASSERT_TRUE(xdotool(environment_, altEnter));
  EXPECT_TRUE(scaleIs(1)(waitForScreenshot(environment_, scaleIs(1), PATIENCE)));
  ASSERT_TRUE(xdotool(environment_, altEnter));
  EXPECT_TRUE(scaleIs(2)(waitForScreenshot(environment_, scaleIs(2), PATIENCE)));
}

// Rows marked by a partial unlock reach the display.
TEST_F(ProbeWindow, ChangedRowsAreShown) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  const Placement place;
  ASSERT_EQ(hex(place.centreOf(pictureAt(place), GREY_BAR)), hex(GREY_BAR.rgb));
  const Screenshot shot = redrawBar(place);
  EXPECT_EQ(hex(place.centreOf(shot, CYAN_BAR)), hex(CYAN_BAR.rgb));
  EXPECT_EQ(hex(shot.at(CYAN_BAR.x, CYAN_BAR.y)), hex(CYAN_BAR.rgb));
  EXPECT_EQ(hex(shot.at(CYAN_BAR.x + 99, CYAN_BAR.y + 39)), hex(CYAN_BAR.rgb));
  EXPECT_EQ(hex(place.centreOf(shot, RED)), hex(RED.rgb));
}

// A still picture costs nothing: no present while nothing changes, keys included, and one
// present for one unlock, right after it.
TEST_F(ProbeWindow, PresentsOnlyWhatChanged) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  const Placement place;
  ASSERT_EQ(hex(place.centreOf(pictureAt(place), GREY_BAR)), hex(GREY_BAR.rgb));
  const long long settled = settledPresents();
  ASSERT_GE(settled, 1);
  pressAndExpect("a", 30);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(presents(), settled) << "presented while nothing changed";

  const Screenshot shot = redrawBar(place);
  EXPECT_EQ(hex(place.centreOf(shot, CYAN_BAR)), hex(CYAN_BAR.rgb));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(presents(), settled + 1);
}

// While the program holds the screen its drawing does not show, and a request it makes meanwhile
// (a new title) is still carried out.
TEST_F(ProbeWindow, NothingShowsWhileTheProgramHoldsTheScreen) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  const Placement place;
  ASSERT_EQ(hex(place.centreOf(pictureAt(place), GREY_BAR)), hex(GREY_BAR.rgb));
  ASSERT_TRUE(xdotool(environment_, {"key", "h"}));
  ASSERT_TRUE(waitForOutput(probe_, "holding\n", PATIENCE));
  EXPECT_EQ(windowTitle(environment_, window_), "Oklopnik probe | held");
  // A few cycles' time for a display that would wrongly show it.
  std::this_thread::sleep_for(100ms);
  const Screenshot held = takeScreenshot(environment_);
  readOutput(probe_, 0ms);
  ASSERT_EQ(probe_.outText.find("released"), std::string::npos)
      << "the probe let go before the screenshot was taken; nothing is shown by this run";
  ASSERT_FALSE(held.pixels.empty());
  EXPECT_EQ(hex(place.centreOf(held, GREY_BAR)), hex(GREY_BAR.rgb));
  ASSERT_TRUE(waitForOutput(probe_, "released\n", PATIENCE));
  const Screenshot shown = barTurnsCyan(place);
  EXPECT_EQ(hex(place.centreOf(shown, CYAN_BAR)), hex(CYAN_BAR.rgb));
}

// Keys read by their set-1 codes: letters by position, extended keys folded onto the base codes.
TEST_F(ProbeWindow, HeldKeysReadAsTheirSetOneCodes) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  const std::pair<const char*, int> keys[] = {
      {"a", 30},         {"q", 16},     {"m", 50},        {"r", 19},         {"Right", 77},
      {"Left", 75},      {"Up", 72},    {"Down", 80},     {"KP_4", 75},      {"Control_L", 29},
      {"Control_R", 29}, {"Alt_R", 56}, {"KP_Enter", 28}, {"KP_Divide", 53}, {"F12", 88},
  };
  for (const auto& [key, code] : keys) pressAndExpect(key, code);
  EXPECT_EQ(probe_.errText, "");
}

// A press and release between two reads of the program is still seen once.
TEST_F(ProbeWindow, ShortTapIsReadOnce) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  const size_t from = probe_.outText.size();
  ASSERT_TRUE(xdotool(environment_, {"keydown", "x", "keyup", "x"}));
  EXPECT_TRUE(waitForOutput(probe_, "down 45\n", PATIENCE, from)) << probe_.outText;
  EXPECT_EQ(settledOutput(from), "down 45\nup 45\n");
}

// Both Ctrls fold onto one code, which stays down while either is held.
TEST_F(ProbeWindow, FoldedKeyStaysDownWhileEitherIsHeld) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  const size_t from = probe_.outText.size();
  ASSERT_TRUE(xdotool(environment_, {"keydown", "Control_L"}));
  ASSERT_TRUE(waitForOutput(probe_, "down 29\n", PATIENCE, from));
  ASSERT_TRUE(xdotool(environment_, {"keydown", "Control_R"}));
  std::this_thread::sleep_for(HOLD);
  ASSERT_TRUE(xdotool(environment_, {"keyup", "Control_L"}));
  EXPECT_EQ(settledOutput(from), "down 29\n") << "released while the right Ctrl was held";
  ASSERT_TRUE(xdotool(environment_, {"keyup", "Control_R"}));
  EXPECT_TRUE(waitForOutput(probe_, "up 29\n", PATIENCE, from));
}

// A key held while the window loses the focus reads as up, and stays up until pressed again with
// the focus back.
TEST_F(ProbeWindow, KeysGoUpWhenTheFocusIsLost) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_TRUE(xdotool(environment_, {"windowfocus", window_}));
  const size_t from = probe_.outText.size();
  ASSERT_TRUE(xdotool(environment_, {"keydown", "a"}));
  ASSERT_TRUE(waitForOutput(probe_, "down 30\n", PATIENCE, from));
  ASSERT_NO_FATAL_FAILURE(focusElsewhere());
  EXPECT_TRUE(waitForOutput(probe_, "up 30\n", PATIENCE, from)) << probe_.outText;
  ASSERT_TRUE(xdotool(environment_, {"keyup", "a"}));
  ASSERT_TRUE(xdotool(environment_, {"windowfocus", window_}));
  const size_t back = probe_.outText.size();
  EXPECT_EQ(settledOutput(back), "");
  pressAndExpect("a", 30);
}

TEST_F(ProbeWindow, EscapeEndsThroughEndProgram) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_TRUE(xdotool(environment_, {"key", "Escape"}));
  EXPECT_EQ(waitForExit(probe_, PATIENCE), 3);
  EXPECT_NE(probe_.outText.find("down 1\n"), std::string::npos);
  EXPECT_EQ(probe_.errText, "");
}

TEST_F(ProbeWindow, ReturnFromTheWorkEndsWithItsResult) {
  ASSERT_NO_FATAL_FAILURE(start(640, 480));
  ASSERT_TRUE(xdotool(environment_, {"key", "space"}));
  EXPECT_EQ(waitForExit(probe_, PATIENCE), 4);
  EXPECT_EQ(probe_.errText, "");
}

struct NoDisplayCase {
  const char* name;
  const char* driver;   // SDL_VIDEODRIVER, or null for none
  const char* display;  // DISPLAY, or null for none
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) {
  *out << c.name;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// Where no picture can be shown, the program says so in one line and fails.
TEST_P(NoDisplay, ProgramRefusesInOneLine) {
  const NoDisplayCase& c = GetParam();
  Environment environment = noDisplayEnvironment();
  if (c.driver != nullptr) environment.set.push_back({"SDL_VIDEODRIVER", c.driver});
  if (c.display != nullptr) environment.set.push_back({"DISPLAY", c.display});
  const CommandResult result = runCommand({OKLOPNIK_SDL_PROBE}, environment, PATIENCE);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.exitCode, -1) << "did not end";
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "oklopnik: no display available\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoDisplay,
                         ::testing::Values(NoDisplayCase{"nothing", nullptr, nullptr},
                                           NoDisplayCase{"offscreen", "offscreen", nullptr},
                                           NoDisplayCase{"dummy", "dummy", nullptr},
                                           NoDisplayCase{"evdev", "evdev", nullptr},
                                           NoDisplayCase{"absent_x_server", nullptr, ":59999"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(NoDisplayNeeded, EndingBeforeTheScreenIsOpenDoesNotWait) {
  const CommandResult result =
      runCommand({OKLOPNIK_SDL_PROBE, "--end-before-open"}, noDisplayEnvironment(), PATIENCE);
  EXPECT_EQ(result.exitCode, 6);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
