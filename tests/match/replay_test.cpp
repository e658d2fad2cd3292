// The match driven through the replay tool: each script in replays/ runs the real game on the
// headless backend and its JSON lines are compared with the expected trace beside it. The numbers
// that the traces must show are also asserted here directly, so a trace recorded from broken code
// cannot hide the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "match/outcome.h"
#include "support/replay_harness.h"

namespace {

using replaytest::frameLine;
using replaytest::Json;

struct ReplayRun {
  replaytest::RunResult result;
  std::vector<Json> trace;
};

std::string scriptOf(const std::string& name) {
  return replaytest::replaysDir() + "/" + name + ".script";
}

// Each script runs once per test program, with the working directory in assets/.
const ReplayRun& replayOf(const std::string& name) {
  static std::map<std::string, ReplayRun> runs;
  auto found = runs.find(name);
  if (found == runs.end()) {
    ReplayRun run;
    run.result = replaytest::runReplay({scriptOf(name)}, replaytest::assetsDir());
    run.trace = replaytest::parseTrace(run.result.out);
    found = runs.emplace(name, std::move(run)).first;
  }
  return found->second;
}

const Json& frameOf(const ReplayRun& run, int frame) {
  static const Json none;
  const Json* line = frameLine(run.trace, frame);
  EXPECT_NE(line, nullptr) << "no line for frame " << frame;
  return line != nullptr ? *line : none;
}

// The slots listed as in flight in a frame's pool ("greenShots" or "blueShots").
std::vector<int> slotsOf(const Json& frame, const std::string& pool) {
  std::vector<int> slots;
  if (const Json* shots = frame.field(pool)) {
    for (const Json& shot : shots->items)
      slots.push_back(static_cast<int>(shot.items.at(0).number));
  }
  return slots;
}

const Json* shotIn(const Json& frame, const std::string& pool, int slot) {
  if (const Json* shots = frame.field(pool)) {
    for (const Json& shot : shots->items) {
      if (shot.items.at(0).number == slot) return &shot;
    }
  }
  return nullptr;
}

// Field k (0 slot, 1 x, 2 y, 3 heading) of a slot's shot in a frame; NaN when it is not flying.
double shotField(const Json& frame, const std::string& pool, int slot, size_t k) {
  const Json* shot = shotIn(frame, pool, slot);
  return shot != nullptr && shot->items.size() > k ? shot->items[k].number : std::nan("");
}

std::vector<std::string> scriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(replaytest::replaysDir())) {
    if (entry.path().extension() == ".script") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ReplayTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplayTrace, MatchesTheExpectedTrace) {
  const ReplayRun& run = replayOf(GetParam());
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const std::string expectedPath = replaytest::replaysDir() + "/" + GetParam() + ".expected.jsonl";
  ASSERT_TRUE(std::filesystem::exists(expectedPath)) << expectedPath;
  const std::vector<Json> expected = replaytest::parseTrace(replaytest::readFile(expectedPath));
  ASSERT_FALSE(expected.empty());
  // These traces hold the match's motion; the sounds that each frame starts are held by the sound
  // layer's tests, in listings of their own for the same scripts.
  EXPECT_EQ(replaytest::compareTraces(expected, replaytest::withoutField(run.trace, "sounds")), "");
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReplayTrace, ::testing::ValuesIn(scriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

TEST(Driving, AccelerationAndBrakingFollowTheirSteps) {
  const ReplayRun& run = replayOf("accelerate_brake");
  const double rising[] = {0.3,
                           0.6,
                           0.8999999999999999,
                           1.2,
                           1.5,
                           1.8,
                           2.1,
                           2.4,
                           2.6999999999999997,
                           2.9999999999999996,
                           3.2999999999999994,
                           3.2999999999999994};
  for (int frame = 1; frame <= 12; ++frame) {
    EXPECT_EQ(frameOf(run, frame).at("green.speed"), rising[frame - 1]) << "frame " << frame;
    EXPECT_EQ(frameOf(run, frame).at("blue.speed"), rising[frame - 1]) << "frame " << frame;
  }
  EXPECT_EQ(frameOf(run, 14).at("green.speed"), 3.2999999999999994);  // coasting
  // Heading 90 is not quite left: 3.14 stands for pi.
  EXPECT_NEAR(frameOf(run, 1).at("green.x"), 487.7000001, 1e-7);
  EXPECT_NEAR(frameOf(run, 1).at("green.y"), 215.9997611, 1e-7);
  // Eleven brake steps from the top, the last remainder swallowed by the dead zone; braking at
  // rest changes nothing.
  EXPECT_GT(frameOf(run, 24).at("green.speed"), 0.2);
  for (int frame = 25; frame <= 28; ++frame) {
    EXPECT_EQ(frameOf(run, frame).at("green.speed"), 0.0) << "frame " << frame;
    EXPECT_EQ(frameOf(run, frame).at("blue.speed"), 0.0) << "frame " << frame;
  }
  EXPECT_EQ(frameOf(run, 27).at("green.x"), frameOf(run, 28).at("green.x"));
}

TEST(Driving, KeysHeldTogether) {
  const ReplayRun& run = replayOf("both_keys");
  for (int frame = 3; frame <= 5; ++frame) {
    EXPECT_EQ(frameOf(run, frame).at("green.speed"), 0.5999999999999999) << "frame " << frame;
    EXPECT_EQ(frameOf(run, frame).at("green.heading"), 90) << "frame " << frame;
  }
  EXPECT_EQ(frameOf(run, 13).at("blue.speed"), 3.2999999999999994);
  for (int frame = 14; frame <= 16; ++frame) {
    EXPECT_EQ(frameOf(run, frame).at("blue.speed"), 2.9999999999999996) << "frame " << frame;
  }
}

TEST(Driving, HeadingWrapsBothWays) {
  const ReplayRun& run = replayOf("heading_wrap");
  EXPECT_EQ(frameOf(run, 29).at("green.heading"), 3);
  EXPECT_EQ(frameOf(run, 29).at("blue.heading"), 357);
  EXPECT_EQ(frameOf(run, 30).at("green.heading"), 0);
  EXPECT_EQ(frameOf(run, 30).at("blue.heading"), 0);     // 360 wrapped
  EXPECT_EQ(frameOf(run, 31).at("green.heading"), 357);  // -3 wrapped
  EXPECT_EQ(frameOf(run, 31).at("blue.heading"), 357);
  EXPECT_EQ(frameOf(run, 32).at("green.heading"), 0);
  // The shot took the heading before the wrap, and at 360 it drifts right as it flies up.
  const Json* shot = shotIn(frameOf(run, 32), "greenShots", 0);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->items.at(3).number, 360);
  const Json* later = shotIn(frameOf(run, 33), "greenShots", 0);
  ASSERT_NE(later, nullptr);
  EXPECT_NEAR(later->items.at(1).number - shot->items.at(1).number, 0.0287, 1e-4);
  EXPECT_NEAR(later->items.at(2).number - shot->items.at(2).number, -9.0, 1e-4);
}

TEST(Driving, WallsClampTheTanksWhichKeepTheirSpeedAndAnimation) {
  const ReplayRun& run = replayOf("clamp");
  const Json& last = frameOf(run, 290);
  EXPECT_EQ(last.at("green.x"), 24.0);
  EXPECT_EQ(last.at("green.y"), 24.0);
  EXPECT_EQ(last.at("blue.x"), 567.0);
  EXPECT_EQ(last.at("blue.y"), 407.0);
  EXPECT_EQ(last.at("green.speed"), 3.2999999999999994);
  EXPECT_EQ(last.at("blue.speed"), 3.2999999999999994);
  // Each limit holds from the first frame that reaches it.
  auto firstAt = [&run](const char* field, double limit) {
    for (const Json& line : run.trace) {
      if (line.at(field) == limit) return static_cast<int>(line.at("frame"));
    }
    return 0;
  };
  for (const auto& [field, limit] : std::vector<std::pair<const char*, double>>{
           {"green.y", 24.0}, {"green.x", 24.0}, {"blue.y", 407.0}, {"blue.x", 567.0}}) {
    const int first = firstAt(field, limit);
    ASSERT_GT(first, 31) << field;
    for (int frame = first; frame <= 290; ++frame) {
      ASSERT_EQ(frameOf(run, frame).at(field), limit) << field << " in frame " << frame;
    }
  }
  // Both move from frame 31 on: the counter runs 1, 2, ..., 254, then 0 - never 255.
  EXPECT_EQ(frameOf(run, 31).at("green.anim"), 1);
  EXPECT_EQ(frameOf(run, 284).at("green.anim"), 254);
  EXPECT_EQ(frameOf(run, 285).at("green.anim"), 0);
  EXPECT_EQ(frameOf(run, 286).at("green.anim"), 1);
  EXPECT_EQ(frameOf(run, 285).at("blue.anim"), 0);
}

TEST(Shots, HoldingFireFillsThePoolThenNothing) {
  const ReplayRun& run = replayOf("full_pool");
  for (int frame = 1; frame <= 13; ++frame) {
    std::vector<int> expected;
    for (int slot = 0; slot < frame; ++slot) expected.push_back(slot);
    EXPECT_EQ(slotsOf(frameOf(run, frame), "greenShots"), expected) << "frame " << frame;
  }
  EXPECT_EQ(slotsOf(frameOf(run, 14), "greenShots").size(), 13u);
  // The 14th frame fired nothing: slot 12 flew on from where frame 13 left it.
  EXPECT_NEAR(shotField(frameOf(run, 14), "greenShots", 12, 1),
              shotField(frameOf(run, 13), "greenShots", 12, 1) - 9.0, 1e-4);
  // Fired at (490.0000057, 235.9856661) and moved once, in the same frame.
  const Json* first = shotIn(frameOf(run, 1), "greenShots", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->items.at(1).number, 481.0000086, 1e-7);
  EXPECT_NEAR(first->items.at(2).number, 235.9784992, 1e-7);
  EXPECT_EQ(first->items.at(3).number, 90);
  EXPECT_NEAR(first->items.at(1).number + std::sin(90 * 3.14 / 180) * 9.0, 490.0000057, 1e-7);
  EXPECT_NEAR(first->items.at(2).number + std::cos(90 * 3.14 / 180) * 9.0, 235.9856661, 1e-7);
}

TEST(Shots, FireTakesTheFirstFreeSlot) {
  const ReplayRun& run = replayOf("first_free_slot");
  EXPECT_EQ(slotsOf(frameOf(run, 34), "greenShots"), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(shotField(frameOf(run, 34), "greenShots", 3, 3), 0);
  // Slot 3 is retired at the top limit while 0 to 2 still fly ...
  EXPECT_EQ(slotsOf(frameOf(run, 53), "greenShots"), (std::vector<int>{0, 1, 2}));
  // ... and the next shot goes into it, not after the others.
  EXPECT_EQ(slotsOf(frameOf(run, 54), "greenShots"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(shotField(frameOf(run, 54), "greenShots", 3, 2), 209.0);
}

TEST(Shots, RetiredAtEachLimitInTheFrameTheyReachIt) {
  // For each shot: the last frame listing it and where it was then. Its next step is beyond a
  // limit (or it would have been listed again).
  struct Flight {
    const char* script;
    int slot;
    const char* axis;  // the coordinate that meets its limit
    double limit;
    double step;  // that coordinate's move per frame
  };
  const Flight flights[] = {
      {"first_free_slot", 0, "x", 38.0, -8.889},  // heading 81
      {"first_free_slot", 3, "y", 38.0, -9.0},    // heading 0
      {"shot_limits", 0, "y", 435.0, 8.99},       // heading 183
      {"shot_limits", 0, "x", 595.0, 8.99},       // heading 273
      {"shot_limits", 0, "y", 38.0, -8.99},       // heading 3
  };
  std::map<std::string, int> seen;
  for (const Flight& flight : flights) {
    const ReplayRun& run = replayOf(flight.script);
    // The flights of one script in turn: skip the ones already checked.
    int skip = seen[std::string(flight.script) + std::to_string(flight.slot)]++;
    int lastFrame = 0;
    double lastValue = 0.0;
    bool flying = false;
    for (const Json& line : run.trace) {
      const Json* shot = shotIn(line, "greenShots", flight.slot);
      if (shot != nullptr) {
        flying = true;
        lastFrame = static_cast<int>(line.at("frame"));
        lastValue = shot->items.at(std::string(flight.axis) == "x" ? 1 : 2).number;
      } else if (flying) {
        flying = false;
        if (skip-- == 0) break;
      }
    }
    ASSERT_GT(lastFrame, 0) << flight.script << " slot " << flight.slot;
    const double next = lastValue + flight.step;
    const bool beyond = flight.step < 0 ? next <= flight.limit : next >= flight.limit;
    EXPECT_TRUE(beyond) << flight.script << " slot " << flight.slot << " at " << lastValue;
    const bool inside = flight.step < 0 ? lastValue > flight.limit : lastValue < flight.limit;
    EXPECT_TRUE(inside) << flight.script << " slot " << flight.slot << " at " << lastValue;
  }
}

TEST(Outcomes, EachEndsTheMatchWithItsMessageAndWinner) {
  struct Case {
    const char* script;
    const Outcome& outcome;
    int frame;
  };
  const Case cases[] = {
      {"full_pool", GREEN_SHOT_BIRD, 18},        {"blue_shot_bird", BLUE_SHOT_BIRD, 18},
      {"green_shot_blue", GREEN_SHOT_BLUE, 159}, {"blue_shot_green", BLUE_SHOT_GREEN, 159},
      {"green_over_bird", GREEN_OVER_BIRD, 54},  {"blue_over_bird", BLUE_OVER_BIRD, 54},
  };
  const std::string texts[] = {
      "Zeleni tenk je ubio pticu. Plavi je pobedio.",
      "Plavi tenk je ubio pticu. Zeleni je pobedio.",
      "Zeleni tenk je ubio plavog. Zeleni je pobedio.",
      "Plavi tenk je ubio zelenog. Plavi je pobedio.",
      "Zeleni tenk je pregazio pticu. Plavi je pobedio.",
      "Plavi tenk je pregazio pticu. Zeleni je pobedio.",
  };
  const int winners[] = {2, 1, 1, 2, 2, 1};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const ReplayRun& run = replayOf(cases[k].script);
    const Json* result = replaytest::firstLineOf(run.trace, "result");
    ASSERT_NE(result, nullptr) << cases[k].script;
    EXPECT_EQ(result->field("result")->text, texts[k]) << cases[k].script;
    EXPECT_EQ(result->field("result")->text, cases[k].outcome.message) << cases[k].script;
    EXPECT_EQ(result->at("winner"), winners[k]) << cases[k].script;
    EXPECT_EQ(result->at("frame"), cases[k].frame) << cases[k].script;
    // The ending frame has no line of its own.
    EXPECT_EQ(frameLine(run.trace, cases[k].frame), nullptr) << cases[k].script;
    EXPECT_NE(frameLine(run.trace, cases[k].frame - 1), nullptr) << cases[k].script;
  }
}

TEST(Outcomes, TankTouchingTheBirdAlongAnEdgeRunsItOver) {
  // Green drives left at the top speed: its box meets the bird's right edge once x <= 328 ...
  const ReplayRun& green = replayOf("green_over_bird");
  EXPECT_GT(frameOf(green, 53).at("green.x"), 328.0);
  EXPECT_LE(frameOf(green, 53).at("green.x") - 3.29999, 328.0);
  // ... and blue, driving right, meets its left edge once x >= 264.
  const ReplayRun& blue = replayOf("blue_over_bird");
  EXPECT_LT(frameOf(blue, 53).at("blue.x"), 264.0);
  EXPECT_GE(frameOf(blue, 53).at("blue.x") + 3.29999, 264.0);
}

TEST(Outcomes, TouchingTanksAreStoppedAndCreepOnAtTheFirstStep) {
  const ReplayRun& run = replayOf("tanks_touch");
  EXPECT_EQ(frameOf(run, 173).at("green.speed"), 3.2999999999999994);
  for (int frame = 174; frame <= 210; ++frame) {
    EXPECT_EQ(frameOf(run, frame).at("green.speed"), 0.0) << "frame " << frame;
    EXPECT_EQ(frameOf(run, frame).at("blue.speed"), 0.0) << "frame " << frame;
  }
  EXPECT_EQ(frameOf(run, 200).at("green.x"), frameOf(run, 175).at("green.x"));
  for (int frame = 201; frame <= 210; ++frame) {
    EXPECT_NEAR(frameOf(run, frame - 1).at("green.x") - frameOf(run, frame).at("green.x"), 0.3,
                1e-6)
        << "frame " << frame;
    EXPECT_NEAR(frameOf(run, frame).at("blue.x") - frameOf(run, frame - 1).at("blue.x"), 0.3, 1e-5)
        << "frame " << frame;
  }
}

TEST(MatchLoop, SpaceStartsAFreshMatchAndKeepsTheCounters) {
  const ReplayRun& run = replayOf("green_over_bird");
  // The result screen waited in 30 ms steps until SPACE at 2400 ms; the next frame starts then.
  const Json& fresh = frameOf(run, 55);
  EXPECT_EQ(fresh.at("t"), 2400);
  EXPECT_EQ(fresh.at("green.x"), 488.0);
  EXPECT_EQ(fresh.at("green.y"), 216.0);
  EXPECT_EQ(fresh.at("green.speed"), 0.0);
  EXPECT_EQ(fresh.at("green.heading"), 90);
  EXPECT_EQ(fresh.at("blue.x"), 104.0);
  EXPECT_EQ(fresh.at("blue.heading"), 270);
  // The ending frame still advanced the moving tank's counter.
  EXPECT_EQ(fresh.at("green.anim"), frameOf(run, 53).at("green.anim") + 1);
  // The frame-rate window went on through the result screen: 18 frames after the window began at
  // frame 35, and this one.
  EXPECT_EQ(frameOf(run, 53).at("fps"), 35);
  EXPECT_EQ(fresh.at("fps"), 19);
}

TEST(MatchLoop, KeysTappedOnTheResultScreenDoNotActInTheNextMatch) {
  const ReplayRun& run = replayOf("keys_on_result_screen");
  ASSERT_NE(replaytest::firstLineOf(run.trace, "result"), nullptr);
  // Ctrl went down and up at 2410..2430 ms while the result screen waited; SPACE at 2490 ms
  // started the next match, whose first frame finds every key up.
  const Json& fresh = frameOf(run, 55);
  EXPECT_EQ(fresh.at("t"), 2490);
  EXPECT_TRUE(std::isnan(shotField(fresh, "greenShots", 0, 0))) << "no shot was fired";
  EXPECT_EQ(fresh.at("green.heading"), 90);
  EXPECT_EQ(fresh.at("green.speed"), 0.0);
}

TEST(MatchLoop, EscEndsTheProgramWithCodeZero) {
  // At the start of frame 41: that frame draws and prints nothing.
  const ReplayRun& atFrame = replayOf("fps_and_esc");
  EXPECT_EQ(atFrame.result.exitCode, 0);
  ASSERT_FALSE(atFrame.trace.empty());
  EXPECT_EQ(replaytest::lineKind(atFrame.trace.back()), "exit");
  EXPECT_EQ(atFrame.trace.back().at("exit"), 0);
  EXPECT_NE(frameLine(atFrame.trace, 40), nullptr);
  EXPECT_EQ(frameLine(atFrame.trace, 41), nullptr);
  EXPECT_EQ(atFrame.trace.size(), 41u);
  // On the result screen, with SPACE held too: ESC is tested first, no new match starts.
  const ReplayRun& onResult = replayOf("blue_over_bird");
  EXPECT_EQ(onResult.result.exitCode, 0);
  ASSERT_GE(onResult.trace.size(), 2u);
  EXPECT_EQ(replaytest::lineKind(onResult.trace[onResult.trace.size() - 2]), "result");
  EXPECT_EQ(replaytest::lineKind(onResult.trace.back()), "exit");
}

TEST(MatchLoop, FrameRateShowsZeroUntilTheFirstSecondIsOver) {
  const ReplayRun& run = replayOf("fps_and_esc");
  for (int frame = 1; frame <= 34; ++frame) {
    EXPECT_EQ(frameOf(run, frame).at("fps"), 0) << "frame " << frame;
    EXPECT_EQ(frameOf(run, frame).at("t"), 30.0 * (frame - 1)) << "frame " << frame;
  }
  // Frame 35 starts at 1020 ms, the first reading a second past the start.
  for (int frame = 35; frame <= 40; ++frame) EXPECT_EQ(frameOf(run, frame).at("fps"), 35);
}

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST(ReplayTool, RefusesBadUsage) {
  replaytest::TempDir dir;
  const std::string script = dir.file("bad.script");
  {
    std::FILE* out = std::fopen(script.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("30 up\n30 jump\n", out);
    std::fclose(out);
  }
  const std::vector<std::vector<std::string>> usages = {
      {},
      {"a", "b"},
      {"--screen", "x", "out.pam", scriptOf("fps_and_esc")},
      {"--audio", scriptOf("fps_and_esc")},
      {"--audio", "a.wav", "--audio", "b.wav", scriptOf("fps_and_esc")},
      {"--sound", "a.wav", scriptOf("fps_and_esc")},
      {script},
      {dir.file("absent.script")}};
  for (const auto& args : usages) {
    const replaytest::RunResult run = replaytest::runReplay(args, dir.path.string());
    EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

// A script's lines end with LF, CR LF or CR alone, and each ending ends one line: the same steps
// give the same trace, and a problem names the line an editor shows.
TEST(ReplayScripts, LineEndsOfEverySystem) {
  replaytest::TempDir dir;
  const auto run = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
    return replaytest::runReplay({dir.file(name)}, replaytest::assetsDir());
  };
  const replaytest::RunResult unix = run("unix.script", "90 up\n60 up left\n30\n");
  ASSERT_EQ(unix.exitCode, 0) << unix.err;
  for (const char* ends : {"\r\n", "\r"}) {
    const replaytest::RunResult other =
        run("other.script", std::string("90 up") + ends + "60 up left" + ends + "30" + ends);
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(other.out, unix.out);
  }
  const replaytest::RunResult mixed = run("mixed.script", "30 up\r\n\r30 jump\n");
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_EQ(mixed.err, "replay: " + dir.file("mixed.script") + ":3: unknown key 'jump'\n");
}

// A NUL would cut a word short where it is read as a C string: the line is refused for it, not
// for the word before it.
TEST(ReplayScripts, NulInALineIsNamed) {
  replaytest::TempDir dir;
  for (const std::string& line :
       {std::string("30 up\0x", 7), std::string("30\0 up", 6), std::string("30 a\0", 5)}) {
    std::ofstream(dir.file("nul.script"), std::ios::binary) << "30\n" << line << "\n";
    const replaytest::RunResult run =
        replaytest::runReplay({dir.file("nul.script")}, replaytest::assetsDir());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "replay: " + dir.file("nul.script") + ":2: the line holds a NUL byte\n");
  }
}

// An output that is the script itself, by any name, is refused before the run, and the script
// stays as it was.
TEST(ReplayOutputs, NeverTheScriptItself) {
  replaytest::TempDir dir;
  const std::string script = dir.file("s.script");
  const std::string text = "60 up\n";
  std::ofstream(script) << text;
  std::filesystem::create_hard_link(script, dir.file("hard.link"));
  std::filesystem::create_symlink(script, dir.file("soft.link"));
  const std::vector<std::vector<std::string>> usages = {
      {"--audio", script, script},
      {"--screen", "1", script, script},
      {"--audio", dir.file("hard.link"), script},
      {"--screen", "1", dir.file("soft.link"), script},
      {"--screen", "1", dir.file("out.pam"), "--audio", dir.file("./s.script"), script},
  };
  for (const auto& args : usages) {
    const replaytest::RunResult run = replaytest::runReplay(args, replaytest::assetsDir());
    EXPECT_EQ(run.exitCode, 2) << args[1];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(" is the script itself\n"), std::string::npos) << run.err;
    EXPECT_EQ(replaytest::readFile(script), text);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.pam")));
}

// Outputs are written beside themselves and renamed over the old file once whole: another name of
// the old file (a hard link) keeps what it held, and nothing else is left in the folder.
TEST(ReplayOutputs, WrittenWholeThenRenamed) {
  replaytest::TempDir dir;
  std::ofstream(dir.file("s.script")) << "60 up\n";
  for (const char* name : {"out.pam", "out.wav"}) {
    std::ofstream(dir.file(name)) << "old";
    std::filesystem::create_hard_link(dir.file(name), dir.file(std::string(name) + ".old"));
  }
  const replaytest::RunResult run = replaytest::runReplay(
      {"--screen", "1", dir.file("out.pam"), "--audio", dir.file("out.wav"), dir.file("s.script")},
      replaytest::assetsDir());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(replaytest::readFile(dir.file("out.pam")).rfind("P7\n", 0), 0u);
  EXPECT_EQ(replaytest::readFile(dir.file("out.wav")).rfind("RIFF", 0), 0u);
  for (const char* name : {"out.pam", "out.wav"}) {
    EXPECT_EQ(replaytest::readFile(dir.file(std::string(name) + ".old")), "old") << name;
    struct stat info {};
    ASSERT_EQ(stat(dir.file(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~currentUmask()) << name;
  }
  const auto files = std::distance(std::filesystem::directory_iterator(dir.path),
                                   std::filesystem::directory_iterator());
  EXPECT_EQ(files, 5) << "the script, the two outputs and their old names";
  // Where the output is no plain file, it is written into as it stands.
  const replaytest::RunResult intoDevice = replaytest::runReplay(
      {"--audio", "/dev/null", dir.file("s.script")}, replaytest::assetsDir());
  EXPECT_EQ(intoDevice.exitCode, 0) << intoDevice.err;
}

}  // namespace
