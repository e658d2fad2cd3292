// The display going away under the game: the X server is killed at random moments of the start-up
// and of a match. Every time, the game must end by itself, promptly, with its own non-zero status
// and one line on stderr; never hang, never die by a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/sdl_x11_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace x11harness;

// Far beyond a prompt end; only a hang reaches it.
constexpr auto HANG = 10s;
constexpr int KILLS_PER_CASE = 10;

struct LossCase {
  const char* name;
  unsigned seed;
  int fromMs, toMs;  // the kill falls uniformly in [fromMs, toMs) after the game started
};

void PrintTo(const LossCase& c, std::ostream* out) {
  *out << c.name;
}

class DisplayLoss : public ::testing::TestWithParam<LossCase> {
 protected:
  void SetUp() override {
    const std::string missing = missingTools({"Xvfb", "sh"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing << " on PATH";
  }
};

TEST_P(DisplayLoss, EndsPromptlyWithOneLine) {
  const LossCase& c = GetParam();
  std::mt19937 random(c.seed);
  std::uniform_int_distribution<int> when(c.fromMs, c.toMs - 1);
  const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
  const std::string assets = std::string(OKLOPNIK_SOURCE_DIR) + "/assets";
  for (int kill = 0; kill < KILLS_PER_CASE; ++kill) {
    VirtualScreen screen;
    ASSERT_TRUE(screen.start(640, 480)) << "Xvfb did not start";
    const int afterMs = when(random);
    Process process =
        spawn({"sh", "-c", "cd \"$0\" && exec \"$1\"", assets, game}, screen.environment());
    ASSERT_GT(process.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    screen.kill();
    const Clock::time_point killed = Clock::now();
    const std::optional<int> code = waitForExit(process, HANG);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
    if (!code) stop(process);
    SCOPED_TRACE("killed " + std::to_string(afterMs) + " ms after the start, ended after " +
                 std::to_string(took.count()) + " ms");
    ASSERT_TRUE(code.has_value()) << "the game hung";
    EXPECT_EQ(*code, 1) << "stderr: " << process.errText;
    EXPECT_EQ(process.outText, "");
    const bool lost = process.errText == "oklopnik: lost the display " + screen.display() + "\n";
    // Killed before the game reached the server: it never had a display.
    const bool never = process.errText == "oklopnik: no display available\n";
    EXPECT_TRUE(lost || never) << "stderr: " << process.errText;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, DisplayLoss,
    ::testing::Values(LossCase{"StartUpA", 1, 0, 300}, LossCase{"StartUpB", 2, 0, 300},
                      LossCase{"StartUpC", 3, 0, 300}, LossCase{"StartUpD", 4, 0, 300},
                      LossCase{"InAMatch", 5, 1500, 2500}),
    [](const ::testing::TestParamInfo<LossCase>& param) { return std::string(param.param.name); });

}  // namespace
