// The headless backend: its virtual clock and the key script laid over that clock.
#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/screen_state.h"

namespace {

// The clock, the script and the key table outlive a test, so each test starts from time 0 with no
// script and leaves none behind.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
    headless::resetClock();
    headless::setKeyScript({});
    // Reading a key uses up a tap still waiting on it. This comes after the script is emptied, so
    // that no span can press a key again.
    for (int key = 0; key < 128; ++key) keyState(key);  // forget earlier taps
  }
  void TearDown() override { headless::setKeyScript({}); }
};

TEST_F(Headless, ScriptAppliesWhenInstalledAndAsTheClockMoves) {
  // The sleeps below stop the clock at 30, 60, 100 and 140. At 30 the first span ends just as the
  // second begins, so key 72 stays down across the join.
  headless::setKeyScript({{0, 30, {72}}, {30, 60, {72, 29}}, {90, 120, {1}}});
  EXPECT_EQ(keyState(72), -1) << "the span holding time 0 applies at once";
  EXPECT_EQ(keyState(29), 0);
  sleepMs(30);
  EXPECT_EQ(keyState(72), -1);
  EXPECT_EQ(keyState(29), -1);
  sleepMs(30);
  EXPECT_EQ(keyState(72), 0) << "spans are half open: [start, end)";
  EXPECT_EQ(keyState(29), 0);
  EXPECT_EQ(keyState(1), 0);
  sleepMs(40);
  EXPECT_EQ(keyState(1), -1);
  sleepMs(40);
  EXPECT_EQ(keyState(1), 0);
}

// A press that starts and ends while the program sleeps is still seen once, as on a keyboard.
TEST_F(Headless, ShortSpanBetweenTwoReadsReadsOnce) {
  // The clock jumps from 0 to 30, over the whole span from 10 to 15, so the key is already up when
  // it is first read.
  headless::setKeyScript({{10, 15, {57}}});
  sleepMs(30);
  EXPECT_EQ(keyState(57), -1);
  EXPECT_EQ(keyState(57), 0);
  sleepMs(30);
  EXPECT_EQ(keyState(57), 0);
}

// The script is kept in the order of its starts, whatever order it came in; a span that
// overlaps others holds for all of its time, and one that is over stays over.
TEST_F(Headless, OverlappingSpansInAnyOrder) {
  headless::setKeyScript({{50, 70, {29}}, {0, 100, {72}}, {20, 40, {29, 30}}});
  const struct {
    int step;  // ms slept before the reads
    bool up, ctrl, a;
  } reads[] = {{0, true, false, false},   {20, true, true, true},   {20, true, false, false},
               {10, true, true, false},   {20, true, false, false}, {30, false, false, false},
               {500, false, false, false}};
  int at = 0;
  for (const auto& read : reads) {
    sleepMs(read.step);
    at += read.step;
    EXPECT_EQ(keyState(72), read.up ? -1 : 0) << at << " ms";
    EXPECT_EQ(keyState(29), read.ctrl ? -1 : 0) << at << " ms";
    EXPECT_EQ(keyState(30), read.a ? -1 : 0) << at << " ms";
  }
}

// A clock set back to 0 finds the script's keys from its start again.
TEST_F(Headless, ClockSetBackAppliesTheScriptFromItsStart) {
  headless::setKeyScript({{0, 30, {72}}, {30, 60, {29}}});
  sleepMs(40);
  EXPECT_EQ(keyState(29), -1);
  headless::resetClock();
  sleepMs(10);
  EXPECT_EQ(keyState(72), -1);
  EXPECT_EQ(keyState(29), 0);
}

TEST_F(Headless, SetKeyHoldsUntilTheClockMoves) {
  headless::setKey(30, true);
  EXPECT_EQ(keyState(30), -1);
  EXPECT_EQ(keyState(30), -1);
  sleepMs(1);
  EXPECT_EQ(keyState(30), 0) << "the script, empty here, applies again";
}

TEST_F(Headless, ScreenPixelsAreTheSharedScreen) {
  clearScreen();
  drawText("#", 0, 0, 0x00ABCDEFu);
  const uint32_t* pixels = headless::screenPixels();
  EXPECT_EQ(pixels, platform::sharedScreen().pixels);
  bool found = false;
  for (int i = 0; i < 8 * 640; ++i) found = found || pixels[i] == 0x00ABCDEFu;
  EXPECT_TRUE(found);
}

TEST_F(Headless, RunProgramCallsTheWorkAndReturnsItsResult) {
  EXPECT_EQ(runProgram([] { return 42; }), 42);
}

TEST(HeadlessEnd, HookRunsThenTheProcessExitsWithTheCode) {
  // The threadsafe style runs the child as a fresh start of the test program. The hook writes to
  // stderr because that is where EXPECT_EXIT looks for its text.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        headless::setEndHook([](int code) { std::fprintf(stderr, "hook %d\n", code); });
        endProgram(5);
      },
      ::testing::ExitedWithCode(5), "hook 5");
}

}  // namespace
