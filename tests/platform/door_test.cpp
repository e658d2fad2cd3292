// The one door of input: a script's keys go through the bindings as a window's do, and the
// program reads the devices' part of a tick by its actions, with the tap latch of keys.
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input/door.h"
#include "platform/screen_state.h"

namespace {

constexpr double FOREVER = std::numeric_limits<double>::infinity();
constexpr int CODE_CTRL = 29;
constexpr int CODE_A = 30;
constexpr int CODE_Q = 16;

// A table of actions of the test's own: the platform takes whatever the program gives it.
constexpr platform::ActionEntry ACTIONS[] = {
    {"fire", CODE_CTRL, platform::padDefaults({})},
    {"leave", 1, platform::padDefaults({}), true},
    {"jump", CODE_Q, platform::padDefaults({})},
};
constexpr size_t ACTION_COUNT = sizeof ACTIONS / sizeof ACTIONS[0];

void feed(const platform::InputEvent& event) {
  std::lock_guard hold(platform::sharedScreen().mutex);
  platform::feedInput(event);
}

class Door : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useActions(ACTIONS);
    ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
    headless::setKeyScript({});
  }
  void TearDown() override {
    headless::setKeyScript({});
    std::lock_guard hold(platform::sharedScreen().mutex);
    platform::releaseAllKeys();
  }
};

TEST_F(Door, ScriptKeysReachTheProgramThroughTheBindings) {
  headless::setKeyScript({{0.0, FOREVER, {CODE_CTRL}}});
  EXPECT_EQ(keyState(CODE_CTRL), -1);
  // The door saw the key as a physical input held, not as a code written past it.
  EXPECT_TRUE(platform::inputBehindDoor().held[CODE_CTRL]);
}

std::string downs() {
  bool down[ACTION_COUNT] = {};
  platform::readActions(down);
  std::string text;
  for (const bool d : down) text += d ? '1' : '0';
  return text;
}

// Each action once, in the table's order, as keyState reads it: held, or tapped since the last
// read, and a tap only once.
TEST_F(Door, ReadsEveryActionWithTheTapLatch) {
  EXPECT_EQ(downs(), "000");
  headless::setKey(CODE_Q, true);
  headless::setKey(CODE_Q, false);
  headless::setKey(CODE_CTRL, true);
  EXPECT_EQ(downs(), "101");
  EXPECT_EQ(downs(), "100") << "the tap was read";
  headless::setKey(CODE_CTRL, false);
  EXPECT_EQ(downs(), "000");
  // A read by keyState takes the latch as readActions does: one reading between them.
  headless::setKey(CODE_Q, true);
  headless::setKey(CODE_Q, false);
  EXPECT_EQ(keyState(CODE_Q), -1);
  EXPECT_EQ(downs(), "000");
}

// Under the program's hold of the screen, as a frame reads its inputs, nothing changes between two
// actions of the same read.
TEST_F(Door, ReadsUnderTheProgramsHold) {
  headless::setKey(CODE_CTRL, true);
  lockScreen();
  EXPECT_EQ(downs(), "100");
  unlockScreen(-1, -1);
  headless::setKey(CODE_CTRL, false);
}

TEST_F(Door, LosingTheFocusLetsEveryActionGo) {
  headless::setKey(CODE_A, true);
  headless::setKey(CODE_CTRL, true);
  feed(platform::InputEvent{platform::InputEvent::FOCUS_LOST});
  EXPECT_EQ(keyState(CODE_A), 0);
  EXPECT_EQ(downs(), "000");
  feed(platform::InputEvent{platform::InputEvent::FOCUS_GAINED});
}

// Every pause ends a tick, a pause of 0 too.
TEST_F(Door, EveryPauseIsCounted) {
  const long first = platform::currentTick();
  sleepMs(0);
  sleepMs(30);
  EXPECT_EQ(platform::currentTick(), first + 2);
}

}  // namespace

namespace {

platform::InputEvent typedChar(int c) {
  platform::InputEvent event{platform::InputEvent::TEXT};
  event.key = c;
  return event;
}

// Typed text reaches a screen that asks for it as printable ASCII only, while the window has the
// focus, at most as much as the door keeps; a change of screen forgets it, and so does the focus
// going.
TEST_F(Door, TypedTextIsTakenOnceAndOnlyWhatTheFontCanShow) {
  char text[256];
  platform::takeTypedText(text, sizeof text);
  for (const int c : {int{'1'}, int{':'}, 0x07, 0xC3, int{'['}, int{' '}, int{'~'}, 0x7F}) {
    feed(typedChar(c));
  }
  EXPECT_EQ(platform::takeTypedText(text, sizeof text), 5u);
  EXPECT_STREQ(text, "1:[ ~");
  EXPECT_EQ(platform::takeTypedText(text, sizeof text), 0u) << "taken once";
  for (int n = 0; n < 100; ++n) feed(typedChar('a' + n % 26));
  EXPECT_EQ(platform::takeTypedText(text, 10), 9u) << "no further than the caller's room";
  feed(typedChar('x'));
  forgetKeyPresses();
  EXPECT_EQ(platform::takeTypedText(text, sizeof text), 0u);
  feed(platform::InputEvent{platform::InputEvent::FOCUS_LOST});
  feed(typedChar('y'));
  EXPECT_FALSE(platform::devicesFocused());
  EXPECT_EQ(platform::takeTypedText(text, sizeof text), 0u);
  feed(platform::InputEvent{platform::InputEvent::FOCUS_GAINED});
  EXPECT_TRUE(platform::devicesFocused());
}

// A close request of the window stays asked for.
TEST_F(Door, ACloseRequestStays) {
  headless::resetWindow();
  EXPECT_FALSE(platform::quitRequested());
  feed(platform::InputEvent{platform::InputEvent::CLOSE});
  EXPECT_TRUE(platform::quitRequested());
  EXPECT_TRUE(platform::quitRequested()) << "asked twice";
  headless::resetWindow();
}

}  // namespace
