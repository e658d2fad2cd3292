// The game's own screens in a real window: the game started in assets/ on a private Xvfb of
// 640 x 480 (full screen maps its picture 1:1 onto the screenshots), keys from xdotool, the
// picture from xwd. What a screen must say is found in the game's font wherever it stands; what a
// match must show comes from the game's own code run on the headless backend here.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "front/score.h"
#include "front/texts.h"
#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "support/replay_harness.h"
#include "support/screen_text.h"
#include "support/sdl_x11_harness.h"
#include "support/window_close.h"
#include "support/window_screens.h"

namespace {

using namespace std::chrono_literals;
using replaytest::inFpsText;
using windowscreens::arenaShown;
using windowscreens::differences;
using windowscreens::titleShown;
using x11harness::Environment;
using x11harness::Screenshot;

constexpr auto PATIENCE = 15s;
const FrontTexts& SR = frontTexts(Language::SERBO_CROATIAN);
const FrontTexts& EN = frontTexts(Language::ENGLISH);

bool shows(const Screenshot& shot, const std::string& text) {
  return !shot.pixels.empty() &&
         screentext::showsText(shot.pixels.data(), shot.width, shot.height, text);
}

// Takes screenshots until one shows the text; that one, or the last.
Screenshot waitForText(const Environment& environment, const std::string& text,
                       std::chrono::milliseconds patience = PATIENCE) {
  return x11harness::waitForScreenshot(
      environment, [&](const Screenshot& shot) { return shows(shot, text); }, patience);
}

// The headless screen as a screenshot shows it: 24-bit colours.
std::vector<uint32_t> headlessColours() {
  const uint32_t* pixels = headless::screenPixels();
  std::vector<uint32_t> colours(640u * 480u);
  for (size_t k = 0; k < colours.size(); ++k) colours[k] = pixels[k] & 0xFFFFFFu;
  return colours;
}

// The result screen of the game's own screens, as this program draws it.
std::vector<uint32_t> resultScreen(OutcomeKind outcome, const Score& score, Language language) {
  openScreen(640, 480, 32, 1, 1, 0);
  const ScoreText text = scoreText(score, language);
  drawResultScreen(outcomeOf(outcome),
                   {outcomeMessage(outcome, language), frontTexts(language).resultPrompt, &text});
  return headlessColours();
}

class FrontWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = x11harness::missingTools({"Xvfb", "xdotool", "xwd", "xprop", "sh"});
    if (!missing.empty()) GTEST_SKIP() << "the window test needs " << missing << " on PATH";
  }
  void TearDown() override {
    for (x11harness::Process* game : {&game_, &other_}) {
      if (game->pid > 0 && !game->exitCode) x11harness::stop(*game);
    }
  }

  // The game on a screen of its own, with a controls file when one is given; its window's id.
  static x11harness::Process startGame(x11harness::VirtualScreen& screen,
                                       const std::vector<std::string>& args,
                                       const std::string& controls = "") {
    if (!controls.empty()) {
      std::filesystem::create_directories(screen.dataHome() + "/oklopnik");
      std::ofstream(screen.dataHome() + "/oklopnik/controls.txt") << controls;
    }
    const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
    std::vector<std::string> command = {
        "sh", "-c", "cd \"$0\" && shift && exec \"$@\"", replaytest::assetsDir(), "--", game};
    command.insert(command.end(), args.begin(), args.end());
    return x11harness::spawn(command, screen.environment());
  }

  void start(const std::vector<std::string>& args = {}, const std::string& controls = "") {
    ASSERT_TRUE(screen_.start(640, 480)) << "Xvfb did not start";
    environment_ = screen_.environment();
    game_ = startGame(screen_, args, controls);
    ASSERT_GT(game_.pid, 0);
    window_ = x11harness::waitForWindow(environment_, "^Oklopnik", PATIENCE);
    ASSERT_FALSE(window_.empty()) << "no window; stderr: " << game_.errText;
  }

  void key(const std::string& name) {
    ASSERT_TRUE(x11harness::xdotool(environment_, {"key", name}));
  }
  void hold(const std::string& name, std::chrono::milliseconds time) {
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keydown", name}));
    std::this_thread::sleep_for(time);
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keyup", name}));
  }
  Screenshot title() { return x11harness::waitForScreenshot(environment_, titleShown, PATIENCE); }

  // The game must end with status 0 within the patience, having printed nothing.
  void expectEndsQuietly(x11harness::Process& game) {
    const std::optional<int> code = x11harness::waitForExit(game, PATIENCE);
    ASSERT_TRUE(code.has_value()) << "the game did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(game.outText, "");
    EXPECT_EQ(game.errText, "");
  }

  x11harness::VirtualScreen screen_;
  Environment environment_;
  std::string window_;
  x11harness::Process game_;
  x11harness::Process other_;
};

// The title names the keys of the controls file, the ways to play and the other language.
TEST_F(FrontWindow, TheTitleNamesTheKeysBoundNow) {
  ASSERT_NO_FATAL_FAILURE(start({}, "green.fire = Right Shift\nblue.left = Q, pad2:x\n"));
  const Screenshot shot = title();
  ASSERT_TRUE(titleShown(shot));
  for (const std::string& text :
       {std::string("Right Shift"), std::string("Q, pad2:x"), std::string("Up, Keypad 8"),
        std::string(SR.wayLocal), std::string(SR.wayJoin), std::string(SR.otherLanguage),
        std::string("39401")}) {
    EXPECT_TRUE(shows(shot, text)) << text;
  }
  EXPECT_FALSE(shows(shot, "Left Ctrl")) << "the file took fire from the Ctrls";
  EXPECT_FALSE(shows(shot, SR.score)) << "no score before a match";
  EXPECT_EQ(x11harness::windowTitle(environment_, window_), "Oklopnik - DEATHMATCH | 2 igraca");
}

// SPACE: the match begins with today's first frame, exactly as replay draws it.
TEST_F(FrontWindow, SpaceBeginsWithTodaysFirstFrame) {
  const std::vector<uint32_t> first = windowscreens::firstFrame();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(titleShown(title()));
  ASSERT_NO_FATAL_FAILURE(key("space"));
  const Screenshot shot = x11harness::waitForScreenshot(environment_, arenaShown, PATIENCE);
  EXPECT_EQ(differences(shot, first, inFpsText), 0);
}

// C after the level is made hard: the computer plays blue at hard. The window's picture is one of
// the frames the game's own driver plays here, headless, with the computer at hard, and none of
// those with it at normal.
TEST_F(FrontWindow, TheComputerPlaysAtTheLevelChosen) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(titleShown(title()));
  ASSERT_NO_FATAL_FAILURE(key("Right"));
  EXPECT_TRUE(shows(waitForText(environment_, "< tezak >"), "< tezak >"));
  ASSERT_NO_FATAL_FAILURE(key("c"));
  // Blue somewhere else than where it started, a while into the match, where the levels' ways
  // have gone apart (their openings may be alike).
  const std::vector<uint32_t> first = windowscreens::firstFrame();
  std::this_thread::sleep_for(3s);
  const auto blueMoved = [&](const Screenshot& shot) {
    return arenaShown(shot) &&
           differences(shot, first, [](int x, int y) { return x >= 304 || inFpsText(x, y); }) > 300;
  };
  const Screenshot moved = x11harness::waitForScreenshot(environment_, blueMoved, PATIENCE);
  ASSERT_TRUE(blueMoved(moved));

  ASSERT_EQ(chdir(replaytest::assetsDir().c_str()), 0);
  const auto playedAt = [&](LevelIndex level) {
    Computers computers{};
    startComputer(computers, {COLOUR_BLUE, level});
    RunSetup setup;
    setup.computers = &computers;
    setup.sound = false;
    headless::setKeyScript({});
    Driver driver{};
    RunEnd end = RunEnd::ESC;
    bool found = false;
    if (startDriver(driver, setup, end)) {
      for (int tick = 0; tick < 3000 && !found && driveTick(driver, end); ++tick) {
        if (!showingResult(driver.state)) {
          found = differences(moved, headlessColours(), inFpsText) == 0;
        }
      }
    }
    stopDriver(driver);
    return found;
  };
  EXPECT_TRUE(playedAt(LEVEL_HARD)) << "no frame of the hard computer's match looks so";
  EXPECT_FALSE(playedAt(LEVEL_NORMAL)) << "the normal computer plays so too: nothing told apart";
}

// P freezes the match, keys held or not, under the panel, and P goes on: green, which had speed,
// drives on.
TEST_F(FrontWindow, ThePauseHoldsThePictureUntilP) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(windowscreens::playFromTheTitle(environment_, PATIENCE));
  ASSERT_NO_FATAL_FAILURE(hold("Up", 150ms));
  ASSERT_NO_FATAL_FAILURE(key("p"));
  const Screenshot paused = waitForText(environment_, SR.pauseHint);
  ASSERT_TRUE(shows(paused, SR.paused));
  for (const char* held : {"Up", "r", "d", "Control_L"}) {
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keydown", held}));
  }
  std::this_thread::sleep_for(600ms);
  const Screenshot still = x11harness::takeScreenshot(environment_);
  for (const char* held : {"Up", "r", "d", "Control_L"}) {
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keyup", held}));
  }
  EXPECT_EQ(differences(still, paused.pixels, [](int, int) { return false; }), 0)
      << "the picture moved while paused";
  ASSERT_NO_FATAL_FAILURE(key("p"));
  const Screenshot going = x11harness::waitForScreenshot(
      environment_, [](const Screenshot& shot) { return !shows(shot, SR.paused); }, PATIENCE);
  EXPECT_FALSE(shows(going, SR.paused));
  std::this_thread::sleep_for(300ms);
  const Screenshot later = x11harness::takeScreenshot(environment_);
  EXPECT_GT(differences(later, going.pixels, inFpsText), 50) << "green did not drive on";
}

// Two matches: blue wins the first (green drives onto the bird), green the second (blue does);
// each result screen writes the score under today's message, and the title shows it once ESC
// leaves the matches. ESC on the title ends the game with 0.
TEST_F(FrontWindow, TheScoreOfTwoMatchesAndEscThroughTheTitle) {
  const std::vector<uint32_t> blueWon =
      resultScreen(OUTCOME_GREEN_OVER_BIRD, Score{{0, 1}}, Language::SERBO_CROATIAN);
  const std::vector<uint32_t> greenWon =
      resultScreen(OUTCOME_BLUE_OVER_BIRD, Score{{1, 1}}, Language::SERBO_CROATIAN);
  const auto nothing = [](int, int) { return false; };
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(windowscreens::playFromTheTitle(environment_, PATIENCE));
  for (const auto& [driver, result] : {std::pair{"Up", &blueWon}, std::pair{"r", &greenWon}}) {
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keydown", driver}));
    const Screenshot shot = x11harness::waitForScreenshot(
        environment_, [&](const Screenshot& s) { return differences(s, *result, nothing) == 0; },
        PATIENCE);
    ASSERT_TRUE(x11harness::xdotool(environment_, {"keyup", driver}));
    ASSERT_EQ(differences(shot, *result, nothing), 0) << driver;
    ASSERT_NO_FATAL_FAILURE(key("space"));
    ASSERT_TRUE(arenaShown(x11harness::waitForScreenshot(environment_, arenaShown, PATIENCE)));
  }
  ASSERT_NO_FATAL_FAILURE(key("Escape"));
  const Screenshot shot = title();
  ASSERT_TRUE(titleShown(shot));
  EXPECT_TRUE(shows(shot, "Zeleni 1 : 1 Plavi"));
  ASSERT_NO_FATAL_FAILURE(key("Escape"));
  ASSERT_NO_FATAL_FAILURE(expectEndsQuietly(game_));
}

// language = en: every text in English, the match's included.
TEST_F(FrontWindow, EnglishFromTheControlsFile) {
  ASSERT_NO_FATAL_FAILURE(start({}, "language = en\n"));
  const Screenshot shot = title();
  EXPECT_TRUE(shows(shot, EN.wayJoin));
  EXPECT_TRUE(shows(shot, EN.otherLanguage));
  EXPECT_EQ(x11harness::windowTitle(environment_, window_), "Oklopnik - DEATHMATCH | 2 players");
  ASSERT_NO_FATAL_FAILURE(key("space"));
  ASSERT_TRUE(arenaShown(x11harness::waitForScreenshot(environment_, arenaShown, PATIENCE)));
  ASSERT_TRUE(x11harness::xdotool(environment_, {"keydown", "Up"}));
  const Screenshot result =
      waitForText(environment_, outcomeMessage(OUTCOME_GREEN_OVER_BIRD, Language::ENGLISH));
  ASSERT_TRUE(x11harness::xdotool(environment_, {"keyup", "Up"}));
  EXPECT_TRUE(shows(result, outcomeMessage(OUTCOME_GREEN_OVER_BIRD, Language::ENGLISH)));
  EXPECT_TRUE(shows(result, EN.resultPrompt));
  EXPECT_TRUE(shows(result, "Green 0 : 1 Blue"));
  EXPECT_FALSE(shows(result, GREEN_OVER_BIRD.message));
}

struct CloseCase {
  const char* name;
  std::vector<std::string> args;
  bool fromTheTitle;  // SPACE first, into a match
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

class CloseButton : public FrontWindow, public ::testing::WithParamInterface<CloseCase> {};

// The window manager's close request ends the game as ESC on the title does: status 0, nothing
// printed; from the title, from a match, and in the classic game.
TEST_P(CloseButton, EndsTheGameWithZero) {
  const CloseCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(c.args));
  if (c.fromTheTitle) {
    ASSERT_TRUE(windowscreens::playFromTheTitle(environment_, PATIENCE));
  } else if (c.args.empty()) {
    ASSERT_TRUE(titleShown(title()));
  } else {
    ASSERT_TRUE(arenaShown(x11harness::waitForScreenshot(environment_, arenaShown, PATIENCE)));
  }
  ASSERT_TRUE(windowclose::askToClose(screen_.display(), window_));
  ASSERT_NO_FATAL_FAILURE(expectEndsQuietly(game_));
}

INSTANTIATE_TEST_SUITE_P(Where, CloseButton,
                         ::testing::Values(CloseCase{"OnTheTitle", {}, false},
                                           CloseCase{"InAMatch", {}, true},
                                           CloseCase{"InTheClassicGame", {"--classic"}, false}),
                         [](const ::testing::TestParamInfo<CloseCase>& param) {
                           return std::string(param.param.name);
                         });

// Two games over 127.0.0.1: the waiting screen names the port to join, the connected screens each
// player's colour; the match shows on both, and either's pause holds both; when one is killed the
// other says the other machine is late, then that the other player left, and goes back to its
// title.
TEST_F(FrontWindow, TwoGamesTellTheNetworksNews) {
  ASSERT_NO_FATAL_FAILURE(start({"--host", "0"}));
  std::string waitingPort;
  const auto end = testsupport::Clock::now() + PATIENCE;
  const std::string said = "waiting for the other player on port ";
  while (waitingPort.empty() && testsupport::Clock::now() < end) {
    testsupport::readOutput(game_, 50ms);
    const size_t at = game_.errText.find(said);
    const size_t stop = at == std::string::npos ? at : game_.errText.find(' ', at + said.size());
    if (stop != std::string::npos) {
      waitingPort = game_.errText.substr(at + said.size(), stop - at - said.size());
    }
  }
  ASSERT_FALSE(waitingPort.empty()) << game_.errText;
  const Screenshot waiting =
      waitForText(environment_, std::string(SR.waitingOnPort) + " " + waitingPort);
  EXPECT_TRUE(shows(waiting, std::string(SR.waitingOnPort) + " " + waitingPort));
  EXPECT_TRUE(shows(waiting, "oklopnik --join ")) << "what to tell the other player";
  EXPECT_TRUE(shows(waiting, ":" + waitingPort));

  x11harness::VirtualScreen joinScreen;
  ASSERT_TRUE(joinScreen.start(640, 480)) << "Xvfb did not start";
  other_ = startGame(joinScreen, {"--join", "127.0.0.1:" + waitingPort});
  ASSERT_GT(other_.pid, 0);
  const Screenshot hostConnected = waitForText(environment_, SR.youPlay[COLOUR_GREEN]);
  const Screenshot joinConnected = waitForText(joinScreen.environment(), SR.youPlay[COLOUR_BLUE]);
  EXPECT_TRUE(shows(hostConnected, SR.youPlay[COLOUR_GREEN]));
  EXPECT_TRUE(shows(joinConnected, SR.youPlay[COLOUR_BLUE]));
  EXPECT_TRUE(shows(joinConnected, "127.0.0.1:" + waitingPort));
  for (const Environment& each : {environment_, joinScreen.environment()}) {
    EXPECT_TRUE(arenaShown(x11harness::waitForScreenshot(each, arenaShown, PATIENCE)));
  }

  // P on the joining machine pauses both, and both panels say that blue paused; P on the host
  // goes on, on both.
  ASSERT_TRUE(x11harness::xdotool(joinScreen.environment(), {"key", "p"}));
  for (const Environment& each : {environment_, joinScreen.environment()}) {
    EXPECT_TRUE(shows(waitForText(each, SR.pausedBy[COLOUR_BLUE]), SR.pausedBy[COLOUR_BLUE]));
  }
  ASSERT_NO_FATAL_FAILURE(key("p"));
  for (const Environment& each : {environment_, joinScreen.environment()}) {
    EXPECT_TRUE(arenaShown(x11harness::waitForScreenshot(
        each, [](const Screenshot& shot) { return arenaShown(shot) && !shows(shot, SR.paused); },
        PATIENCE)));
  }

  kill(other_.pid, SIGKILL);
  EXPECT_TRUE(shows(waitForText(environment_, SR.late, 5s), SR.late));
  EXPECT_TRUE(shows(waitForText(environment_, SR.otherLeft, 10s), SR.otherLeft));
  EXPECT_TRUE(titleShown(title())) << "back to the title after the news";
  ASSERT_NO_FATAL_FAILURE(key("Escape"));
  const std::optional<int> code = x11harness::waitForExit(game_, PATIENCE);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

}  // namespace
