// The input layer on its own: what a backend's key, pad and focus events make of the key table the
// program reads with keyState, and the binding table that says what each input reads as.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fake_inputs.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input/input.h"
#include "platform/screen_state.h"

namespace {

using platform::InputEvent;
using platform::InputState;

// Physical keys by their HID usage, as SDL numbers its scancodes.
constexpr int KEY_A = 4;
// The two Ctrls form one pair of keys for the folding tests, and Up with Keypad 8 forms the other.
constexpr int KEY_LEFT_CTRL = 224;
constexpr int KEY_RIGHT_CTRL = 228;
constexpr int KEY_UP_ARROW = 82;
constexpr int KEY_KEYPAD_8 = 96;
// SetUp gives it no entry in codeOfInput, which is what the tests of keys without a code rely on.
constexpr int KEY_F13 = 104;  // no code of ours

constexpr int CODE_A = 30;
constexpr int CODE_CTRL = 29;
constexpr int CODE_UP = 72;

// Builds a key event, leaving the pad fields at their defaults. With repeat set, it stands for the
// keyboard's auto-repeat of a held key, which must not count as a new press.
InputEvent key(int physical, bool down, bool repeat = false) {
  InputEvent event;
  event.kind = InputEvent::KEY;
  event.key = physical;
  event.down = down;
  event.repeat = repeat;
  return event;
}

// Only the kind matters for the focus events; the other fields keep their defaults.
const InputEvent FOCUS_LOST{InputEvent::FOCUS_LOST};
const InputEvent FOCUS_GAINED{InputEvent::FOCUS_GAINED};

// Each test gets a new fixture and so a new input_, but the key table that keyState reads is
// shared by the whole process. SetUp and TearDown exist to keep one test's keys out of the next.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
    // With an empty script the headless backend presses no keys of its own, so whatever keyState
    // reports comes from the events a test applies.
    headless::setKeyScript({});
    // The codes are set by hand here, without the binding table, so the folding tests don't depend
    // on how bindings are made.
    input_.codeOfInput[KEY_A] = CODE_A;
    input_.codeOfInput[KEY_LEFT_CTRL] = CODE_CTRL;
    input_.codeOfInput[KEY_RIGHT_CTRL] = CODE_CTRL;
    input_.codeOfInput[KEY_UP_ARROW] = CODE_UP;
    input_.codeOfInput[KEY_KEYPAD_8] = CODE_UP;
  }
  void TearDown() override {
    // releaseAllKeys changes the shared key table, so it runs under the screen's mutex like the
    // events do. Without it, a case that ends with a key held, such as OneKeyHeld, would leave its
    // code down for the next test.
    std::lock_guard hold(platform::sharedScreen().mutex);
    platform::releaseAllKeys();
  }

  // Applies the events as a backend does, under the screen's mutex.
  void apply(const std::vector<InputEvent>& events) {
    // One hold covers the whole list, so nothing else that takes the mutex can see the state
    // between two events. It ends with this method, before the test goes on to read keys.
    std::lock_guard hold(platform::sharedScreen().mutex);
    for (const InputEvent& event : events) platform::applyInputEvent(input_, event);
  }

  // Holds what is kept between events, such as the code of each input, the watcher and the focus,
  // so events applied in separate calls would still build on each other.
  InputState input_;
};

// The table of folded keys: the code reads as down while any of its keys is held, and a read
// after everything went up still sees a press that happened since the last read.
struct FoldCase {
  // Also becomes the last part of the test's name, so it must be unique within its list and hold
  // only letters and digits.
  const char* name;
  std::vector<InputEvent> events;
  int code;
  // The two reads together tell three outcomes apart: true, true is a code still held; true, false
  // is a press that has ended but was not yet read; false, false is nothing to see at all.
  bool readsDown;       // the first read after the events
  bool readsDownAgain;  // the read after that
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const FoldCase& c, std::ostream* out) {
  *out << c.name;
}

// Adds the parameter to the Input fixture by WithParamInterface, so the plain TEST_F tests and
// these cases share one setup.
class Folding : public Input, public ::testing::WithParamInterface<FoldCase> {};

// keyState gives -1 for down and 0 for up. The first read uses up a finished press, so the two
// reads are not interchangeable and no other read of the code may come before them.
TEST_P(Folding, CodeFollowsItsKeys) {
  const FoldCase& c = GetParam();
  apply(c.events);
  EXPECT_EQ(keyState(c.code), c.readsDown ? -1 : 0);
  EXPECT_EQ(keyState(c.code), c.readsDownAgain ? -1 : 0);
}

// With both Ctrls pressed and the left let go, the count of keys on code 29 goes 1, 2, 1, so the
// code stays down; letting the right go brings it to 0 and leaves one unread press. Losing the
// focus is different from letting go: it drops the unread press too, so FocusLostLetsEverythingGo
// expects false on both reads where a tap expects true, then false.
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
  // Left Ctrl brings the count to 1 and the lost focus brings it back to 0; its release then
  // arrives without focus and must not count. Right Ctrl's tap goes to 1 and back to 0. Had the
  // first 1 stayed behind, the tap would end at 1 and the second read would still give -1.
  apply({key(KEY_LEFT_CTRL, true), FOCUS_LOST, key(KEY_LEFT_CTRL, false), FOCUS_GAINED,
         key(KEY_RIGHT_CTRL, true), key(KEY_RIGHT_CTRL, false)});
  EXPECT_EQ(keyState(CODE_CTRL), -1) << "the tap";
  EXPECT_EQ(keyState(CODE_CTRL), 0);
}

// -1 and PHYSICAL_KEY_COUNT lie just outside the two ends of the valid range, where a missing
// bounds check would touch memory beside the table.
TEST_F(Input, KeysWithoutACodeAndOutOfRangeAreIgnored) {
  apply({key(KEY_F13, true), key(-1, true), key(platform::PHYSICAL_KEY_COUNT, true)});
  // The loop starts at code 0 on purpose: F13 has no code, and its press must not show up as code
  // 0 going down.
  for (int code = 0; code < platform::KEY_COUNT; ++code) EXPECT_EQ(keyState(code), 0) << code;
}

// A watcher hears of every press and release the focus lets through, codes or none.
std::vector<std::pair<int, bool>> watched;

TEST_F(Input, WatcherHearsEveryInputWithOrWithoutACode) {
  // The list is global so that the watcher can reach it without capturing anything, and it must be
  // emptied because it outlives the fixture when the tests are repeated in one process.
  watched.clear();
  input_.watcher = [](int physical, bool down) { watched.push_back({physical, down}); };
  // A is still held when the focus goes. The expected list has no release for it, so the watcher
  // is not told of keys let go by a lost focus, nor of A's real release or the Ctrl press that
  // follow. The repeat of A is missing as well.
  apply({key(KEY_F13, true), key(KEY_A, true), key(KEY_A, true, true), key(KEY_F13, false),
         FOCUS_LOST, key(KEY_A, false), key(KEY_LEFT_CTRL, true)});
  const std::vector<std::pair<int, bool>> expected = {
      {KEY_F13, true}, {KEY_A, true}, {KEY_F13, false}};
  EXPECT_EQ(watched, expected);
}

// A's tap is over but unread, so forgetting erases it and A reads 0. Left Ctrl is still down, so
// it reads -1 even though its press was just as unread.
TEST_F(Input, ForgettingPressesKeepsKeysThatAreHeld) {
  apply({key(KEY_A, true), key(KEY_A, false), key(KEY_LEFT_CTRL, true)});
  forgetKeyPresses();
  EXPECT_EQ(keyState(CODE_A), 0);
  EXPECT_EQ(keyState(CODE_CTRL), -1);
}

// --- The binding table

using platform::Bindings;
using platform::padAxisInput;
using platform::padButtonInput;
namespace fake = fakeinputs;

// A case starts from the default bindings, changes some of them, and lists the inputs worth
// checking; inputs it doesn't list are not looked at.
struct TableCase {
  const char* name;
  // Null leaves the defaults as they are.
  void (*change)(Bindings& bindings);      // from the defaults
  // The first number is an index into codeOfInput, either a key's usage or what padButtonInput or
  // padAxisInput gives for a pad.
  std::vector<std::pair<int, int>> codes;  // physical input, the code it reads as
};

void PrintTo(const TableCase& c, std::ostream* out) {
  *out << c.name;
}

// Needs no open screen, unlike Input: the cases look at the filled table directly and never call
// keyState.
class BindingTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(BindingTable, EachInputReadsAsItsCode) {
  const TableCase& c = GetParam();
  const platform::OwnCodes own = fake::ownCodes();
  // The own codes are used twice, here to find the default keys of the actions and in useBindings
  // for keys that no action claims. Both steps need the same table.
  Bindings bindings = platform::defaultBindings(GAME_ACTIONS, own);
  if (c.change != nullptr) c.change(bindings);
  InputState input;
  // Must come after the change, as the table is worked out from the bindings given at this call.
  platform::useBindings(input, bindings, own);
  for (const auto& [physical, code] : c.codes) {
    EXPECT_EQ(input.codeOfInput[physical], code) << "input " << physical;
  }
}

// In padAxisInput the last argument picks the side of the axis: true is positive, false is
// negative, so PAD_LEFT_X with false is a push to the left. A trigger has a binding on its
// positive side only. Pads 0 and 1 play different actions, while START reads as 25 on pad 3 too,
// though pad 2's A button reads as nothing.
INSTANTIATE_TEST_SUITE_P(
    Tables, BindingTable,
    ::testing::Values(
        TableCase{"Defaults",
                  nullptr,
                  {{fake::KEY_LEFT, fake::CODE_LEFT},
                   {fake::KEY_KEYPAD_4, fake::CODE_LEFT},
                   {fake::KEY_LEFT_CTRL, fake::CODE_CTRL},
                   {fake::KEY_RIGHT_CTRL, fake::CODE_CTRL},
                   {fake::KEY_A, fake::CODE_A},
                   {fake::KEY_Q, fake::CODE_Q},  // no action's: its own code
                   {fake::KEY_F13, 0},
                   {fake::KEY_ESCAPE, fake::CODE_ESC},
                   {padButtonInput(0, platform::PAD_A), fake::CODE_CTRL},
                   {padAxisInput(0, platform::PAD_RIGHT_TRIGGER, true), fake::CODE_CTRL},
                   {padAxisInput(0, platform::PAD_RIGHT_TRIGGER, false), 0},
                   {padAxisInput(0, platform::PAD_LEFT_X, false), fake::CODE_LEFT},
                   {padAxisInput(0, platform::PAD_LEFT_Y, false), fake::CODE_UP},
                   {padButtonInput(1, platform::PAD_A), fake::CODE_A},
                   {padButtonInput(1, platform::PAD_DPAD_LEFT), fake::CODE_D},
                   {padButtonInput(0, platform::PAD_START), fake::CODE_P},
                   {padButtonInput(3, platform::PAD_START), fake::CODE_P},
                   {padButtonInput(0, platform::PAD_BACK), 0},
                   {padButtonInput(0, platform::PAD_GUIDE), 0},
                   {padButtonInput(2, platform::PAD_A), 0}}},
        // A key bound to an action reads only as that; the keys it replaced read as nothing,
        // though their own code is the action's.
        TableCase{"BoundKeyReadsOnlyAsItsAction",
                  [](Bindings& b) {
                    // The assignment replaces the whole list, pad inputs included, which is why
                    // pad 0's A button reads 0 below. Q changes from its own 16 to 29, and the two
                    // Ctrls get 0 instead of falling back to their own 29.
                    b.actions[GREEN_FIRE].inputs = {fake::KEY_Q, fake::KEY_RIGHT_SHIFT};
                  },
                  {{fake::KEY_Q, fake::CODE_CTRL},
                   {fake::KEY_RIGHT_SHIFT, fake::CODE_CTRL},
                   {fake::KEY_LEFT_CTRL, 0},
                   {fake::KEY_RIGHT_CTRL, 0},
                   {padButtonInput(0, platform::PAD_A), 0}}},
        TableCase{"KeyMovedToAnotherAction",
                  [](Bindings& b) {
                    // The two keys trade places: A reads 29 and Left Ctrl reads 30. Each key's new
                    // action must win over its own code, which is still in use by the other.
                    b.actions[GREEN_FIRE].inputs = {fake::KEY_A};
                    b.actions[BLUE_FIRE].inputs = {fake::KEY_LEFT_CTRL};
                  },
                  {{fake::KEY_A, fake::CODE_CTRL}, {fake::KEY_LEFT_CTRL, fake::CODE_A}}},
        // Even bindings that hand them elsewhere leave ESC's and SPACE's keys theirs.
        TableCase{"EscapeAndSpaceKeepTheirKeys",
                  [](Bindings& b) {
                    // Escape stays 1 and Space stays 57 despite being listed for GREEN_FIRE, and
                    // Space does so even with its own action's list empty. Q shows that ESC can
                    // still gain a further key: it reads 1, not its own 16.
                    b.actions[GREEN_FIRE].inputs = {fake::KEY_ESCAPE, fake::KEY_SPACE};
                    b.actions[ACTION_ESC].inputs = {fake::KEY_Q};
                    b.actions[ACTION_SPACE].inputs = {};
                  },
                  {{fake::KEY_ESCAPE, fake::CODE_ESC},
                   {fake::KEY_SPACE, fake::CODE_SPACE},
                   {fake::KEY_Q, fake::CODE_ESC},
                   {padButtonInput(0, platform::PAD_START), fake::CODE_P}}}),
    [](const ::testing::TestParamInfo<TableCase>& param) { return std::string(param.param.name); });

// --- Pads

InputEvent button(int pad, int control, bool down) {
  // control is one of the PAD_ button numbers; the value field is left alone, since a button only
  // has down or up.
  InputEvent event{InputEvent::PAD_BUTTON};
  event.pad = pad;
  event.control = control;
  event.down = down;
  return event;
}

// value runs from -32768 to 32767, negative for left and up. The down field stays unset: the input
// layer itself decides from the value whether a side counts as pressed.
InputEvent axis(int pad, int control, int value) {
  InputEvent event{InputEvent::PAD_AXIS};
  event.pad = pad;
  event.control = control;
  event.value = value;
  return event;
}

// Carries only the slot. No releases come with it, so the input layer has to let go of whatever
// that pad still held.
InputEvent gone(int pad) {
  InputEvent event{InputEvent::PAD_GONE};
  event.pad = pad;
  return event;
}

// Runs the same kind of cases as Folding, but with the codes from the real default bindings in
// place of the few set by hand.
class Pads : public Input, public ::testing::WithParamInterface<FoldCase> {
 protected:
  void SetUp() override {
    // The base must run first, since it opens the screen and clears the script; useBindings then
    // fills input_ with the defaults. The Ctrls and A keep the codes 29 and 30 that the base gave
    // them, so keyboard events can be mixed with pad events.
    Input::SetUp();
    const platform::OwnCodes own = fake::ownCodes();
    platform::useBindings(input_, platform::defaultBindings(GAME_ACTIONS, own), own);
  }
};

// As with Folding, the first read takes any finished press, and only the second shows whether the
// input is still held.
TEST_P(Pads, CodeFollowsThePad) {
  const FoldCase& c = GetParam();
  apply(c.events);
  EXPECT_EQ(keyState(c.code), c.readsDown ? -1 : 0);
  EXPECT_EQ(keyState(c.code), c.readsDownAgain ? -1 : 0);
}

constexpr int LEFT_X = platform::PAD_LEFT_X;
constexpr int TRIGGER = platform::PAD_RIGHT_TRIGGER;
// A side goes down once the value reaches PRESS and, after that, goes up only when it falls below
// RELEASE. Both limits count as pushed, so the cases test exactly at each limit and one step
// inside it. The gap between them keeps a stick that trembles near one value from pressing again
// and again.
constexpr int PRESS = platform::PAD_AXIS_PRESS;
constexpr int RELEASE = platform::PAD_AXIS_RELEASE;

// One jump from -32768 to 32767 must do two things, let the left side go and press the right, so
// it is checked by two cases. A pad that goes away leaves its press to be read once, true then
// false, while a lost focus wipes it, false both times. In StickHeldThroughTheFocus the move from
// -PRESS to -30000 is no new push; only the case that passes through 0 first reads as down. The
// last case reads Ctrl, the code of pad 0's A button.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Pads,
    ::testing::Values(
        FoldCase{"ButtonHeld", {button(0, platform::PAD_A, true)}, fake::CODE_CTRL, true, true},
        FoldCase{"ButtonTapped",
                 {button(0, platform::PAD_A, true), button(0, platform::PAD_A, false)},
                 fake::CODE_CTRL,
                 true,
                 false},
        FoldCase{"SecondPadIsBlue", {button(1, platform::PAD_A, true)}, fake::CODE_A, true, true},
        FoldCase{"StartOfAnyPadIsPause",
                 {button(2, platform::PAD_START, true)},
                 fake::CODE_P,
                 true,
                 true},
        FoldCase{
            "KeyAndPadShareACode",
            {key(KEY_LEFT_CTRL, true), button(0, platform::PAD_A, true), key(KEY_LEFT_CTRL, false)},
            fake::CODE_CTRL,
            true,
            true},
        FoldCase{"DpadAndStickShareACode",
                 {button(0, platform::PAD_DPAD_LEFT, true), axis(0, LEFT_X, -PRESS),
                  button(0, platform::PAD_DPAD_LEFT, false)},
                 fake::CODE_LEFT,
                 true,
                 true},
        // A resting or slightly pushed stick reads as nothing.
        FoldCase{"StickInsideTheDeadZone",
                 {axis(0, LEFT_X, -PRESS + 1), axis(0, LEFT_X, 3000), axis(0, LEFT_X, -PRESS + 1)},
                 fake::CODE_LEFT,
                 false,
                 false},
        FoldCase{"StickPushed", {axis(0, LEFT_X, -PRESS)}, fake::CODE_LEFT, true, true},
        FoldCase{"StickPushedRight", {axis(0, LEFT_X, 32767)}, fake::CODE_RIGHT, true, true},
        // Once pushed, it holds until it is back inside the smaller release zone.
        FoldCase{"StickHeldDownToTheReleaseZone",
                 {axis(0, LEFT_X, -PRESS), axis(0, LEFT_X, -RELEASE)},
                 fake::CODE_LEFT,
                 true,
                 true},
        FoldCase{"StickBackInsideTheReleaseZone",
                 {axis(0, LEFT_X, -PRESS), axis(0, LEFT_X, -RELEASE + 1)},
                 fake::CODE_LEFT,
                 true,
                 false},
        FoldCase{"StickStraightAcrossLetsTheFirstSideGo",
                 {axis(0, LEFT_X, -32768), axis(0, LEFT_X, 32767)},
                 fake::CODE_LEFT,
                 true,
                 false},
        FoldCase{"StickStraightAcrossPressesTheOther",
                 {axis(0, LEFT_X, -32768), axis(0, LEFT_X, 32767)},
                 fake::CODE_RIGHT,
                 true,
                 true},
        FoldCase{"StickUpAccelerates",
                 {axis(0, platform::PAD_LEFT_Y, -20000)},
                 fake::CODE_UP,
                 true,
                 true},
        FoldCase{"TriggerPulled", {axis(0, TRIGGER, PRESS)}, fake::CODE_CTRL, true, true},
        FoldCase{"TriggerHalfPulled", {axis(0, TRIGGER, PRESS - 1)}, fake::CODE_CTRL, false, false},
        FoldCase{
            "TriggerHasNoNegativeSide", {axis(0, TRIGGER, -32768)}, fake::CODE_CTRL, false, false},
        FoldCase{"UnboundButtonReadsNothing",
                 {button(0, platform::PAD_BACK, true), button(0, platform::PAD_GUIDE, true)},
                 fake::CODE_ESC,
                 false,
                 false},
        FoldCase{"PadGoneLetsItsButtonGo",
                 {button(0, platform::PAD_A, true), gone(0)},
                 fake::CODE_CTRL,
                 true,
                 false},
        FoldCase{"PadGoneLetsItsStickGo",
                 {axis(0, LEFT_X, -PRESS), gone(0)},
                 fake::CODE_LEFT,
                 true,
                 false},
        FoldCase{"PadGoneLeavesTheKeyboard",
                 {key(KEY_LEFT_CTRL, true), button(0, platform::PAD_A, true), gone(0)},
                 fake::CODE_CTRL,
                 true,
                 true},
        FoldCase{
            "PadGoneLeavesTheOtherPad",
            {button(0, platform::PAD_START, true), button(1, platform::PAD_START, true), gone(1)},
            fake::CODE_P,
            true,
            true},
        FoldCase{"FocusLostLetsTheButtonGo",
                 {button(0, platform::PAD_A, true), FOCUS_LOST},
                 fake::CODE_CTRL,
                 false,
                 false},
        FoldCase{"FocusLostLetsTheStickGo",
                 {axis(0, LEFT_X, -PRESS), FOCUS_LOST},
                 fake::CODE_LEFT,
                 false,
                 false},
        FoldCase{"PadWithoutFocusIsNotSeen",
                 {FOCUS_LOST, button(0, platform::PAD_A, true), axis(0, LEFT_X, -PRESS)},
                 fake::CODE_CTRL,
                 false,
                 false},
        // A stick held through the focus's return stays unseen, as a held key does, until it
        // goes back and is pushed again.
        FoldCase{"StickHeldThroughTheFocus",
                 {FOCUS_LOST, axis(0, LEFT_X, -PRESS), FOCUS_GAINED, axis(0, LEFT_X, -30000)},
                 fake::CODE_LEFT,
                 false,
                 false},
        FoldCase{"StickPushedAgainAfterTheFocus",
                 {FOCUS_LOST, axis(0, LEFT_X, -PRESS), FOCUS_GAINED, axis(0, LEFT_X, 0),
                  axis(0, LEFT_X, -PRESS)},
                 fake::CODE_LEFT,
                 true,
                 true},
        FoldCase{"OutOfRangeIsIgnored",
                 {button(-1, 0, true), button(platform::PAD_SLOTS, 0, true),
                  button(0, platform::PAD_BUTTON_COUNT, true), axis(0, -1, -PRESS),
                  axis(0, platform::PAD_AXIS_COUNT, -PRESS), axis(platform::PAD_SLOTS, 0, -PRESS),
                  gone(-1), gone(platform::PAD_SLOTS)},
                 fake::CODE_CTRL,
                 false,
                 false}),
    [](const ::testing::TestParamInfo<FoldCase>& param) { return std::string(param.param.name); });

}  // namespace
