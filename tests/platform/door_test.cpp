// The one door of input: a script's keys go through the bindings as a window's do, and a source
// other than the devices drives the codes it claims tick by tick, with the tap latch of keys.
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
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
};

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
    for (const int code : {CODE_CTRL, CODE_A, CODE_Q}) platform::releaseCode(code);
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

TEST_F(Door, AClaimedCodeIgnoresTheDevicesButTheyCanBeSampled) {
  platform::claimCode(CODE_CTRL);
  headless::setKeyScript({{0.0, FOREVER, {CODE_CTRL}}});
  EXPECT_EQ(keyState(CODE_CTRL), 0);
  EXPECT_TRUE(platform::sampleDevices(CODE_CTRL));
  // A tap that came and went between two samples is seen once.
  headless::setKeyScript({{5.0, 6.0, {CODE_CTRL}}});
  EXPECT_FALSE(platform::sampleDevices(CODE_CTRL));
  sleepMs(10);
  EXPECT_TRUE(platform::sampleDevices(CODE_CTRL));
  EXPECT_FALSE(platform::sampleDevices(CODE_CTRL));
  EXPECT_EQ(keyState(CODE_CTRL), 0);
}

TEST_F(Door, ClaimingAHeldCodeLetsItGoAndReleasingGivesItBack) {
  headless::setKeyScript({{0.0, FOREVER, {CODE_A}}});
  ASSERT_EQ(keyState(CODE_A), -1);
  platform::claimCode(CODE_A);
  EXPECT_EQ(keyState(CODE_A), 0);
  EXPECT_TRUE(platform::sampleDevices(CODE_A)) << "still held on the devices' side";
  platform::releaseCode(CODE_A);
  EXPECT_EQ(keyState(CODE_A), -1);
}

TEST_F(Door, ASourceSetsItsCodesForTheNextTick) {
  platform::claimCode(CODE_Q);
  platform::setCodeForNextTick(CODE_Q, true);
  EXPECT_EQ(keyState(CODE_Q), 0) << "not before the tick ends";
  sleepMs(0);  // a pause of nothing still ends the tick
  EXPECT_EQ(keyState(CODE_Q), -1);
  EXPECT_EQ(keyState(CODE_Q), -1) << "held for the whole tick";
  sleepMs(30);
  EXPECT_EQ(keyState(CODE_Q), -1) << "and for every tick until the source says otherwise";
  platform::setCodeForNextTick(CODE_Q, false);
  sleepMs(30);
  EXPECT_EQ(keyState(CODE_Q), 0);
}

TEST_F(Door, ACodeSetForOneTickThatNobodyReadIsSeenOnce) {
  platform::claimCode(CODE_Q);
  platform::setCodeForNextTick(CODE_Q, true);
  sleepMs(30);
  platform::setCodeForNextTick(CODE_Q, false);
  sleepMs(30);
  EXPECT_EQ(keyState(CODE_Q), -1) << "the latch keeps the press of the tick nobody read";
  EXPECT_EQ(keyState(CODE_Q), 0);
}

TEST_F(Door, ALiftedCodeIsUpAtOnceAndStaysUpUntilItsSourceSetsIt) {
  platform::claimCode(CODE_Q);
  platform::setCodeForNextTick(CODE_Q, true);
  sleepMs(0);
  ASSERT_EQ(keyState(CODE_Q), -1);
  // Down, and set to stay down: lifted within the tick, it is up now, latch and all, and the
  // setting for the next tick goes with it.
  platform::setCodeForNextTick(CODE_Q, true);
  platform::liftCode(CODE_Q);
  EXPECT_EQ(keyState(CODE_Q), 0);
  sleepMs(0);
  EXPECT_EQ(keyState(CODE_Q), 0);
  platform::setCodeForNextTick(CODE_Q, true);
  sleepMs(0);
  EXPECT_EQ(keyState(CODE_Q), -1);
  // A code nobody claimed is the devices' to hold.
  headless::setKey(CODE_A, true);
  platform::liftCode(CODE_A);
  EXPECT_EQ(keyState(CODE_A), -1);
}

struct Ticks {
  std::vector<long> seen;
  int code = CODE_Q;
};

void onTick(void* context, long tick) {
  Ticks& ticks = *static_cast<Ticks*>(context);
  ticks.seen.push_back(tick);
  // Down on every other tick, decided at the tick's end as a computer player would.
  platform::setCodeForNextTick(ticks.code, tick % 2 == 0);
}

TEST_F(Door, HooksRunAtTheEndOfEveryTickBeforeItsReads) {
  Ticks ticks;
  platform::claimCode(CODE_Q);
  ASSERT_TRUE(platform::addTickHook(onTick, &ticks));
  const long first = platform::currentTick();
  std::vector<int> reads;
  for (const int pause : {30, 0, 5, 99}) {
    sleepMs(pause);
    reads.push_back(keyState(CODE_Q));
  }
  platform::removeTickHook(onTick, &ticks);
  sleepMs(30);
  EXPECT_EQ(ticks.seen, (std::vector<long>{first + 1, first + 2, first + 3, first + 4}));
  std::vector<int> expected;
  for (long tick = first + 1; tick <= first + 4; ++tick) expected.push_back(tick % 2 == 0 ? -1 : 0);
  EXPECT_EQ(reads, expected);
  EXPECT_EQ(platform::currentTick(), first + 5);
}

TEST_F(Door, LosingTheFocusLeavesClaimedCodesToTheirSource) {
  platform::claimCode(CODE_Q);
  platform::setCodeForNextTick(CODE_Q, true);
  sleepMs(0);
  headless::setKey(CODE_A, true);
  feed(platform::InputEvent{platform::InputEvent::FOCUS_LOST});
  EXPECT_EQ(keyState(CODE_A), 0);
  EXPECT_EQ(keyState(CODE_Q), -1);
  feed(platform::InputEvent{platform::InputEvent::FOCUS_GAINED});
}

}  // namespace
