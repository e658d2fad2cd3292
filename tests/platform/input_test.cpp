// The input layer on its own: what a backend's key and focus events make of the key table the
// program reads with keyState.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/screen_state.h"

namespace {

using platform::InputEvent;
using platform::InputState;

// Physical keys by their HID usage, as SDL numbers its scancodes.
constexpr int KEY_A = 4;
constexpr int KEY_LEFT_CTRL = 224;
constexpr int KEY_RIGHT_CTRL = 228;
constexpr int KEY_UP_ARROW = 82;
constexpr int KEY_KEYPAD_8 = 96;
constexpr int KEY_F13 = 104;  // no code of ours

constexpr int CODE_A = 30;
constexpr int CODE_CTRL = 29;
constexpr int CODE_UP = 72;

InputEvent key(int physical, bool down, bool repeat = false) {
  InputEvent event;
  event.kind = InputEvent::KEY;
  event.key = physical;
  event.down = down;
  event.repeat = repeat;
  return event;
}

const InputEvent FOCUS_LOST{InputEvent::FOCUS_LOST};
const InputEvent FOCUS_GAINED{InputEvent::FOCUS_GAINED};

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
    headless::setKeyScript({});
    input_.codeOfKey[KEY_A] = CODE_A;
    input_.codeOfKey[KEY_LEFT_CTRL] = CODE_CTRL;
    input_.codeOfKey[KEY_RIGHT_CTRL] = CODE_CTRL;
    input_.codeOfKey[KEY_UP_ARROW] = CODE_UP;
    input_.codeOfKey[KEY_KEYPAD_8] = CODE_UP;
  }
  void TearDown() override {
    std::lock_guard hold(platform::sharedScreen().mutex);
    platform::releaseAllKeys();
  }

  // Applies the events as a backend does, under the screen's mutex.
  void apply(const std::vector<InputEvent>& events) {
    std::lock_guard hold(platform::sharedScreen().mutex);
    for (const InputEvent& event : events) platform::applyInputEvent(input_, event);
  }

  InputState input_;
};

// The table of folded keys: the code reads as down while any of its keys is held, and a read
// after everything went up still sees a press that happened since the last read.
struct FoldCase {
  const char* name;
  std::vector<InputEvent> events;
  int code;
  bool readsDown;       // the first read after the events
  bool readsDownAgain;  // the read after that
};

void PrintTo(const FoldCase& c, std::ostream* out) {
  *out << c.name;
}

class Folding : public Input, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(Folding, CodeFollowsItsKeys) {
  const FoldCase& c = GetParam();
  apply(c.events);
  EXPECT_EQ(keyState(c.code), c.readsDown ? -1 : 0);
  EXPECT_EQ(keyState(c.code), c.readsDownAgain ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Folding,
    ::testing::Values(
        FoldCase{"OneKeyHeld", {key(KEY_A, true)}, CODE_A, true, true},
        FoldCase{"TapBetweenTwoReadsReadsOnce",
                 {key(KEY_A, true), key(KEY_A, false)},
                 CODE_A,
                 true,
                 false},
        FoldCase{"BothCtrlsLeftLetGo",
                 {key(KEY_LEFT_CTRL, true), key(KEY_RIGHT_CTRL, true), key(KEY_LEFT_CTRL, false)},
                 CODE_CTRL,
                 true,
                 true},
        FoldCase{"BothCtrlsBothLetGo",
                 {key(KEY_LEFT_CTRL, true), key(KEY_RIGHT_CTRL, true), key(KEY_LEFT_CTRL, false),
                  key(KEY_RIGHT_CTRL, false)},
                 CODE_CTRL,
                 true,
                 false},
        FoldCase{"KeypadAndArrowShareUp",
                 {key(KEY_KEYPAD_8, true), key(KEY_UP_ARROW, true), key(KEY_KEYPAD_8, false)},
                 CODE_UP,
                 true,
                 true},
        // A release without its press (the press went to another window) changes nothing.
        FoldCase{"ReleaseOfAnUnheldKey",
                 {key(KEY_LEFT_CTRL, true), key(KEY_RIGHT_CTRL, false)},
                 CODE_CTRL,
                 true,
                 true},
        FoldCase{"RepeatsAreNotPresses",
                 {key(KEY_A, true), key(KEY_A, false), key(KEY_A, true, true)},
                 CODE_A,
                 true,
                 false},
        FoldCase{"FocusLostLetsEverythingGo", {key(KEY_A, true), FOCUS_LOST}, CODE_A, false, false},
        FoldCase{
            "KeysWithoutFocusAreNotSeen", {FOCUS_LOST, key(KEY_A, true)}, CODE_A, false, false},
        // Back in focus, a key held since before stays unseen until it is pressed again.
        FoldCase{"FocusBackKeyStillHeld",
                 {FOCUS_LOST, key(KEY_A, true), FOCUS_GAINED},
                 CODE_A,
                 false,
                 false},
        FoldCase{
            "FocusBackNewPress", {FOCUS_LOST, FOCUS_GAINED, key(KEY_A, true)}, CODE_A, true, true}),
    [](const ::testing::TestParamInfo<FoldCase>& param) { return std::string(param.param.name); });

// A key held through a lost focus counts from zero again: the folded code does not stay down
// on a count that the lost release left behind.
TEST_F(Input, FocusLostResetsTheFoldCount) {
  apply({key(KEY_LEFT_CTRL, true), FOCUS_LOST, key(KEY_LEFT_CTRL, false), FOCUS_GAINED,
         key(KEY_RIGHT_CTRL, true), key(KEY_RIGHT_CTRL, false)});
  EXPECT_EQ(keyState(CODE_CTRL), -1) << "the tap";
  EXPECT_EQ(keyState(CODE_CTRL), 0);
}

TEST_F(Input, KeysWithoutACodeAndOutOfRangeAreIgnored) {
  apply({key(KEY_F13, true), key(-1, true), key(platform::PHYSICAL_KEY_COUNT, true)});
  for (int code = 0; code < platform::KEY_COUNT; ++code) EXPECT_EQ(keyState(code), 0) << code;
}

TEST_F(Input, ForgettingPressesKeepsKeysThatAreHeld) {
  apply({key(KEY_A, true), key(KEY_A, false), key(KEY_LEFT_CTRL, true)});
  forgetKeyPresses();
  EXPECT_EQ(keyState(CODE_A), 0);
  EXPECT_EQ(keyState(CODE_CTRL), -1);
}

}  // namespace
