// The screen's state, the program's hold on it and the key table, on the headless backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/screen_state.h"

namespace {

// Exercises the one shared screen through the program's calls and looks at its pixels, row marks,
// mutex and key table directly. The fixture opens the screen before a test and afterwards gives up
// the hold and releases the keys, because this state outlives a single test. Where a test plays
// the backend, it takes the mutex itself around platform::keyEvent and lets go before it calls the
// program's side again. The headless backend supplies the virtual clock, the window title, the end
// hook and the count of service wakes.
platform::SharedScreen& screen() {
  return platform::sharedScreen();
}

// Opening the screen marks all 480 rows, so a test clears the marks first to see what its own step
// marks.
void clearRowMarks() {
  for (bool& changed : screen().rowChanged) changed = false;
}

int countChangedRows() {
  int count = 0;
  for (bool changed : screen().rowChanged) count += changed ? 1 : 0;
  return count;
}

// True when another thread can take the shared mutex right now.
bool mutexIsFree() {
  // The probe needs its own thread: try_lock on a std::mutex that the calling thread already holds
  // is undefined. The same thread unlocks it again, as a std::mutex requires.
  bool taken = false;
  std::thread probe([&] {
    taken = screen().mutex.try_lock();
    if (taken) screen().mutex.unlock();
  });
  probe.join();
  return taken;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0); }
  // The hold goes first: releaseAllKeys below locks the mutex, which a test that ended while
  // holding the screen would still own.
  void TearDown() override {
    unlockScreen(-1, -1);
    headless::setKeyScript({});
    releaseAllKeys();
  }
  // platform::releaseAllKeys expects its caller to hold the mutex. The qualified name matters, as
  // the plain one would call this method again.
  static void releaseAllKeys() {
    std::lock_guard<std::mutex> hold(screen().mutex);
    platform::releaseAllKeys();
  }
};

TEST(OpenScreen, RefusesEveryModeButTheOne) {
  // The cases differ from 640x480x32 in size, in depth, by a single row and by swapped sides.
  EXPECT_EQ(openScreen(800, 600, 32, 1, 1, 0), 1);
  EXPECT_EQ(openScreen(640, 480, 16, 1, 1, 0), 1);
  EXPECT_EQ(openScreen(640, 481, 32, 1, 0, 0), 1);
  EXPECT_EQ(openScreen(480, 640, 32, 1, 0, 0), 1);
}

TEST_F(ScreenTest, OpensOpaqueBlackWithEveryRowToShow) {
  // A stray pixel and cleared marks make sure that the checks see the work of the second opening,
  // not what SetUp left.
  screen().pixels[1234] = 0x12345678u;
  clearRowMarks();
  ASSERT_EQ(openScreen(640, 480, 32, 1, 0, 0), 0);
  EXPECT_TRUE(screen().open);
  for (uint32_t pixel : screen().pixels) ASSERT_EQ(pixel, 0xFF000000u);
  EXPECT_EQ(countChangedRows(), 480);
}

TEST_F(ScreenTest, ClearScreenBlackensEveryPixel) {
  // The top byte is 0 here, so the check also shows that clearing makes the pixels opaque.
  for (uint32_t& pixel : screen().pixels) pixel = 0x00ABCDEFu;
  clearScreen();
  for (uint32_t pixel : screen().pixels) ASSERT_EQ(pixel, 0xFF000000u);
}

TEST_F(ScreenTest, LockIsAFlagNotACounter) {
  lockScreen();
  EXPECT_FALSE(mutexIsFree());
  lockScreen();  // a second lock does nothing, and does not deadlock
  unlockScreen(-1, -1);
  EXPECT_TRUE(mutexIsFree()) << "one unlock releases the screen however often it was locked";
  unlockScreen(-1, -1);  // unlocking an unlocked screen is harmless
  EXPECT_TRUE(mutexIsFree());
}

TEST_F(ScreenTest, CallsInsideTheHoldDoNotTakeTheMutexAgain) {
  // The mutex is not recursive: a call below that locked it again would hang the test, not fail a
  // check.
  lockScreen();
  clearScreen();
  drawText("x", 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(keyState(1), 0);
  Image* image = createImage(2, 2);
  drawImage(image, 0.0f, 0.0f, DRAW_OPAQUE);
  destroyImage(image);
  unlockScreen(-1, -1);
  EXPECT_TRUE(mutexIsFree());
}

// Rows passed to unlockScreen and the rows it should mark, both ends included.
struct RowCase {
  int first;
  int last;
  int expectFirst;  // -1: no row marked
  int expectLast;
};

// GoogleTest finds this by the argument's type and prints it for a failing case instead of raw
// bytes.
void PrintTo(const RowCase& c, std::ostream* out) {
  *out << "rows " << c.first << ".." << c.last;
}

class UnlockRows : public ScreenTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(UnlockRows, MarksTheClampedRange) {
  const RowCase& c = GetParam();
  lockScreen();
  clearRowMarks();
  unlockScreen(c.first, c.last);
  for (int y = 0; y < 480; ++y) {
    const bool expected = c.expectFirst >= 0 && y >= c.expectFirst && y <= c.expectLast;
    ASSERT_EQ(screen().rowChanged[y], expected) << "row " << y;
  }
}

// The pair -1, -1 stands for the whole screen, while -9..-2 is an ordinary range above row 0 and
// marks nothing. Ranges that cross an edge are cut, -50..3 to 0..3, and a reversed one marks
// nothing.
INSTANTIATE_TEST_SUITE_P(Ranges, UnlockRows,
                         ::testing::Values(RowCase{-1, -1, 0, 479}, RowCase{10, 20, 10, 20},
                                           RowCase{-50, 3, 0, 3}, RowCase{470, 9999, 470, 479},
                                           RowCase{5, 5, 5, 5}, RowCase{20, 10, -1, -1},
                                           RowCase{480, 600, -1, -1}, RowCase{-9, -2, -1, -1}));

// A drawing call made outside lockScreen .. unlockScreen must wait for a backend cycle that holds
// the mutex, so that the backend never shows half of it.
TEST_F(ScreenTest, DrawingOutsideTheHoldWaitsForTheMutex) {
  // Set once the thread owns the mutex, so clearScreen below starts while it is taken. Without
  // waiting it would finish during the sleep, and pixel 0 would end as 0x12345678.
  std::atomic<bool> held{false};
  std::thread backendCycle([&] {
    std::lock_guard<std::mutex> hold(screen().mutex);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen().pixels[0] = 0x12345678u;  // the cycle's last write before it lets go
  });
  while (!held) std::this_thread::yield();
  clearScreen();
  backendCycle.join();
  EXPECT_EQ(screen().pixels[0], 0xFF000000u) << "clearScreen ran inside the backend's cycle";
}

TEST_F(ScreenTest, KeyStateLatchesATapUntilRead) {
  {
    // Both events fall within one hold, so the key is already up when keyState first looks.
    std::lock_guard<std::mutex> hold(screen().mutex);
    platform::keyEvent(57, true);
    platform::keyEvent(57, false);
  }
  EXPECT_EQ(keyState(57), -1) << "pressed and released since the last read";
  EXPECT_EQ(keyState(57), 0) << "the tap is read once";

  headless::setKey(29, true);
  EXPECT_EQ(keyState(29), -1);
  EXPECT_EQ(keyState(29), -1) << "held keys read down on every read";
  headless::setKey(29, false);
  EXPECT_EQ(keyState(29), 0);
}

TEST_F(ScreenTest, ForgettingPressesDropsTapsAndKeepsHeldKeys) {
  {
    std::lock_guard<std::mutex> hold(screen().mutex);
    platform::keyEvent(29, true);
    platform::keyEvent(29, false);
    platform::keyEvent(57, true);
  }
  forgetKeyPresses();
  EXPECT_EQ(keyState(29), 0) << "a tap not yet read is forgotten";
  EXPECT_EQ(keyState(57), -1) << "a key still held reads as down";
  headless::setKey(57, false);
}

TEST_F(ScreenTest, KeyStateOutsideTheTableIsUp) {
  // 0 and 127 are both pressed: 127 is the last code that can read as down, while 0 reads as up
  // even so.
  headless::setKey(0, true);
  headless::setKey(127, true);
  EXPECT_EQ(keyState(-1), 0);
  EXPECT_EQ(keyState(128), 0);
  EXPECT_EQ(keyState(100000), 0);
  EXPECT_EQ(keyState(127), -1);
  EXPECT_EQ(keyState(0), 0) << "0 is the code of no key";
}

TEST_F(ScreenTest, ReleaseAllKeysForgetsTapsToo) {
  {
    std::lock_guard<std::mutex> hold(screen().mutex);
    // Key 1 is held and 72 only tapped. Unlike forgetKeyPresses, this call makes the held key read
    // as up too.
    platform::keyEvent(1, true);
    platform::keyEvent(72, true);
    platform::keyEvent(72, false);
    platform::releaseAllKeys();
  }
  EXPECT_EQ(keyState(1), 0);
  EXPECT_EQ(keyState(72), 0);
}

TEST_F(ScreenTest, TitlesAreKeptTo127CharactersAndPointerCallsAcceptAnything) {
  setWindowTitle(nullptr);
  EXPECT_EQ(headless::windowTitle(), "");
  setWindowTitle(std::string(1000, 'x').c_str());
  EXPECT_EQ(headless::windowTitle(), std::string(127, 'x'));
  setWindowTitle("Oklopnik - DEATHMATCH | 2 igraca");
  EXPECT_EQ(headless::windowTitle(), "Oklopnik - DEATHMATCH | 2 igraca");
  setMouse(-1, -1, 0, -1);
  setMouse(10, 10, 1, 1);
}

TEST_F(ScreenTest, SleepMovesTheVirtualClockByAtMost99) {
  headless::resetClock();
  EXPECT_EQ(timerSeconds(), 0.0);
  sleepMs(0);
  sleepMs(-5);
  EXPECT_EQ(headless::clockMs(), 0.0);
  sleepMs(17);
  EXPECT_EQ(headless::clockMs(), 17.0);
  // 250 counts as 99, so the clock goes from 17 to 116.
  sleepMs(250);
  EXPECT_EQ(headless::clockMs(), 116.0);
  EXPECT_DOUBLE_EQ(timerSeconds(), 0.116);
}

struct Ended {
  int code;
};
// As the end hook, this throws out of endProgram, so the test process lives on and the catch
// receives the code.
void throwEnded(int code) {
  throw Ended{code};
}

TEST_F(ScreenTest, EndProgramClosesTheScreenAndReleasesTheHold) {
  headless::setEndHook(throwEnded);
  lockScreen();
  // Stays -1 if endProgram comes back without calling the hook.
  int code = -1;
  try {
    endProgram(3);
  } catch (const Ended& ended) {
    code = ended.code;
  }
  headless::setEndHook(nullptr);
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(screen().open);
  EXPECT_TRUE(mutexIsFree());
  EXPECT_EQ(createImage(4, 4), nullptr) << "no images without an open screen";
}

TEST(EndProgram, EndsTheProcessWithItsCode) {
  // The threadsafe style runs the test binary afresh for the child, so it does not inherit the
  // state of a process that has had threads. No hook is set here, so the process really ends.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        openScreen(640, 480, 32, 1, 1, 0);
        endProgram(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace

// The service thread of a windowed backend sleeps until the core wakes it: whenever the program
// lets go of the screen with rows to show or after the service asked for it, and not otherwise.
TEST_F(ScreenTest, ServiceIsWokenWhenThereIsSomethingToShow) {
  unlockScreen(0, 0);
  // Wakes are counted from here, which leaves out those from opening the screen.
  const int start = headless::serviceWakes();
  keyState(1);
  EXPECT_EQ(headless::serviceWakes(), start) << "a key read shows nothing";

  clearScreen();
  EXPECT_EQ(headless::serviceWakes(), start + 1) << "drawing outside the hold";

  lockScreen();
  clearScreen();
  drawText("held", 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(headless::serviceWakes(), start + 1) << "nothing is woken while the program holds";
  unlockScreen(-1, -1);
  EXPECT_EQ(headless::serviceWakes(), start + 2) << "one wake for the whole frame";

  // The service found the screen held and asked for it: the next release wakes it, rows or not.
  lockScreen();
  // The test sets the request in the service's place. Neither the key read nor the repeated lock
  // lets go of the screen, so the wake comes with unlockScreen.
  screen().serviceWanted.store(true);
  keyState(1);
  EXPECT_EQ(headless::serviceWakes(), start + 2);
  lockScreen();
  unlockScreen(-5, -5);  // marks nothing
  EXPECT_EQ(headless::serviceWakes(), start + 3);
}
