// The probe program (sdl_probe.cpp) on a private Xvfb, as the window, pad and controls tests run
// it: started, fed keys with xdotool and pad commands on its stdin, its reports read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sdl_x11_harness.h"

namespace proberun {

using namespace std::chrono_literals;
using namespace x11harness;

inline constexpr auto PATIENCE = 15s;  // for anything that has to come up; only reached on failure
inline constexpr auto HOLD = 200ms;    // a held key: several service cycles and probe reads

class ProbeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missingTools({"Xvfb", "xdotool", "xwd", "xprop"});
    if (!missing.empty()) GTEST_SKIP() << "window tests need " << missing << " on PATH";
  }

  void TearDown() override {
    if (probe_.pid > 0 && !probe_.exitCode) stop(probe_);
  }

  // Xvfb with a screen of this size; then files may go into userFolder() before the probe starts.
  void startScreen(int width, int height) {
    ASSERT_TRUE(screen_.start(width, height)) << "Xvfb did not start";
    environment_ = screen_.environment();
    std::filesystem::create_directories(userFolder());
  }

  // The probe on the screen, once it has drawn and its window is there.
  void startProbe(std::vector<std::string> probeArgs = {}) {
    probeArgs.insert(probeArgs.begin(), OKLOPNIK_SDL_PROBE);
    probe_ = spawn(probeArgs, environment_, true, -1, -1, {}, true);
    ASSERT_GT(probe_.pid, 0) << "the probe did not start";
    ASSERT_TRUE(waitForOutput(probe_, "ready\n", PATIENCE))
        << "stdout: " << probe_.outText << "\nstderr: " << probe_.errText;
    window_ = waitForWindow(environment_, "^Oklopnik probe", PATIENCE);
    ASSERT_FALSE(window_.empty()) << "no probe window";
  }

  void start(int width, int height, std::vector<std::string> probeArgs = {}) {
    ASSERT_NO_FATAL_FAILURE(startScreen(width, height));
    ASSERT_NO_FATAL_FAILURE(startProbe(std::move(probeArgs)));
  }

  // The probe's per-user folder, where its controls file goes.
  std::string userFolder() const { return screen_.dataHome() + "/oklopnik"; }
  void writeControls(const std::string& text) const {
    std::ofstream(userFolder() + "/controls.txt", std::ios::binary) << text;
  }

  // Sends the key down, holds it, lets it go; then waits for the probe to report both.
  void pressAndExpect(const std::string& key, int code) {
    const size_t from = probe_.outText.size();
    ASSERT_TRUE(xdotool(environment_, {"keydown", key}));
    std::this_thread::sleep_for(HOLD);
    ASSERT_TRUE(xdotool(environment_, {"keyup", key}));
    const std::string down = "down " + std::to_string(code) + "\n";
    const std::string up = "up " + std::to_string(code) + "\n";
    EXPECT_TRUE(waitForOutput(probe_, down, PATIENCE, from)) << key << ": " << probe_.outText;
    EXPECT_TRUE(waitForOutput(probe_, up, PATIENCE, from)) << key << ": " << probe_.outText;
  }

  // What the probe printed from offset `from` on, after waiting a few of its reads.
  std::string settledOutput(size_t from) {
    const Clock::time_point end = Clock::now() + 300ms;
    while (Clock::now() < end) readOutput(probe_, 20ms);
    return probe_.outText.substr(from);
  }

  // The probe's report of what one step did: what it printed once the step had time to show.
  template <typename Step>
  std::string reportOf(Step step) {
    const size_t from = probe_.outText.size();
    step();
    return settledOutput(from);
  }

  // Sends a line to the probe and waits for its answer.
  void command(const std::string& line, const std::string& answer) {
    const size_t from = probe_.outText.size();
    ASSERT_TRUE(sendLine(probe_, line)) << line;
    ASSERT_TRUE(waitForOutput(probe_, answer + "\n", PATIENCE, from))
        << line << ": " << probe_.outText.substr(from);
  }

  // A virtual pad of the probe, the backend's once it is announced.
  void attachPad(int number) { command("attach", "attached " + std::to_string(number)); }
  void detachPad(int number) {
    command("detach " + std::to_string(number), "detached " + std::to_string(number));
  }
  // What the probe reports after a pad's button or axis changes.
  std::string padButton(int pad, int button, int value) {
    return reportOf([&] {
      sendLine(probe_, "button " + std::to_string(pad) + " " + std::to_string(button) + " " +
                           std::to_string(value));
    });
  }
  std::string padAxis(int pad, int axis, int value) {
    return reportOf([&] {
      sendLine(probe_, "axis " + std::to_string(pad) + " " + std::to_string(axis) + " " +
                           std::to_string(value));
    });
  }

  // Moves the focus away from the probe's window, to the root window (a window of xdotool's own
  // would need a window manager).
  void focusElsewhere() {
    const CommandResult root =
        runCommand({"xdotool", "search", "--maxdepth", "0", ""}, environment_);
    ASSERT_EQ(root.exitCode, 0) << root.err;
    ASSERT_TRUE(xdotool(environment_, {"windowfocus", root.out.substr(0, root.out.find('\n'))}));
  }

  VirtualScreen screen_;
  Environment environment_;
  Process probe_;
  std::string window_;
};

}  // namespace proberun
