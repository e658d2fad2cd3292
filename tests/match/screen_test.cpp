// What the game leaves on the screen, read back from the PAM files that replay writes: the
// arena's layout, the result screen's texts, and the pictures that a missing file leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/load.h"
#include "match/result_screen.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "support/replay_harness.h"

namespace {

using replaytest::Screen;

constexpr uint32_t BLACK = 0xFF000000u;
const char* const SPRITES[] = {"tank.bmp",  "tank2.bmp", "tank3.bmp", "tank4.bmp",
                               "ptica.bmp", "blok.bmp",  "metak.bmp", "blok2.bmp"};

std::string script(const std::string& name) {
  return replaytest::replaysDir() + "/" + name + ".script";
}

// The screen after frame `frame` of a script run in workDir; stdout, for the caller's checks.
Screen screenAfter(const std::string& scriptName, int frame, const std::string& workDir,
                   std::string* trace = nullptr) {
  replaytest::TempDir out;
  const std::string pam = out.file("screen.pam");
  const replaytest::RunResult run =
      replaytest::runReplay({"--screen", std::to_string(frame), pam, script(scriptName)}, workDir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Screen screen;
  EXPECT_TRUE(replaytest::readPam(pam, screen)) << scriptName << " after frame " << frame;
  if (screen.pixels.empty())
    screen.pixels.assign(640u * 480u, 0u), screen.width = 640, screen.height = 480;
  if (trace != nullptr) *trace = run.out;
  return screen;
}

// A working directory holding the game's sprites but the ones named.
struct SpritesWithout {
  replaytest::TempDir dir;
  explicit SpritesWithout(std::vector<std::string> missing) {
    for (const char* name : SPRITES) {
      if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
      std::filesystem::copy_file(replaytest::assetsDir() + "/" + name, dir.file(name));
    }
  }
  std::string path() const { return dir.path.string(); }
};

class GameScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { openScreen(640, 480, 32, 1, 0, 0); }
  void SetUp() override {
    for (const char* name : SPRITES) {
      ASSERT_TRUE(std::filesystem::exists(replaytest::assetsDir() + "/" + name)) << name;
    }
  }
};

uint32_t tilePixel(const Image* tile, int x, int y) {
  return imageRow(tile, static_cast<uint32_t>(y))[x];
}

TEST_F(GameScreen, ArenaLeavesTheLastRowAndColumnUndrawn) {
  const Screen screen = screenAfter("fps_and_esc", 1, replaytest::assetsDir());
  Image* border = loadImage((replaytest::assetsDir() + "/blok.bmp").c_str());
  Image* inner = loadImage((replaytest::assetsDir() + "/blok2.bmp").c_str());
  ASSERT_NE(border, nullptr);
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(border->width, 32u);
  ASSERT_EQ(inner->height, 32u);

  for (int x = 0; x < 640; ++x) ASSERT_EQ(screen.at(x, 479), BLACK) << "x " << x;
  for (int y = 32; y <= 446; ++y) ASSERT_EQ(screen.at(639, y), BLACK) << "y " << y;
  // The bottom row of tiles starts at y = 447, the right column at x = 607 ...
  for (int y = 448; y <= 478; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(screen.at(x, y), tilePixel(border, x % 32, y - 447))
          << "(" << x << ", " << y << ")";
    }
  }
  for (int y = 32; y <= 446; ++y) {
    for (int x = 608; x <= 638; ++x) {
      ASSERT_EQ(screen.at(x, y), tilePixel(border, x - 607, (y - 32) % 32))
          << "(" << x << ", " << y << ")";
    }
  }
  // ... and the inner tiles, drawn last, cover their first column and row.
  for (int y = 32; y <= 447; ++y) {
    ASSERT_EQ(screen.at(607, y), tilePixel(inner, 31, (y - 32) % 32)) << "y " << y;
  }
  for (int x = 32; x <= 607; ++x) {
    ASSERT_EQ(screen.at(x, 447), tilePixel(inner, (x - 32) % 32, 31)) << "x " << x;
  }
  destroyImage(border);
  destroyImage(inner);
}

// The frame rate in opaque black over the inner tile at (32, 32): "FPS: 35" once the first second
// is over.
TEST_F(GameScreen, FrameRateTextIsDrawnInBlackAtItsPlace) {
  const Screen screen = screenAfter("fps_and_esc", 35, replaytest::assetsDir());
  Image* inner = loadImage((replaytest::assetsDir() + "/blok2.bmp").c_str());
  ASSERT_NE(inner, nullptr);
  // The glyphs' pixels, from the same font on a cleared screen.
  lockScreen();
  clearScreen();
  drawText("FPS: 35", 32, 32, 0xFFFFFFFFu);
  unlockScreen(-1, -1);
  const uint32_t* glyphs = headless::screenPixels();
  int set = 0;
  for (int y = 32; y < 40; ++y) {
    for (int x = 32; x < 32 + 8 * 7; ++x) {
      const bool glyph = glyphs[y * 640 + x] == 0xFFFFFFFFu;
      set += glyph;
      ASSERT_EQ(screen.at(x, y), glyph ? BLACK : tilePixel(inner, (x - 32) % 32, (y - 32) % 32))
          << x << ", " << y;
    }
  }
  EXPECT_GT(set, 20);
  destroyImage(inner);
}

// A shot is drawn where it leaves the flying zone, in the frame that retires it: slot 3 of
// first_free_slot goes from (508, 47) to (508, 38) in frame 53 and is gone from that frame's line.
TEST_F(GameScreen, RetiredShotIsDrawnOnceWhereItLeft) {
  const Screen screen = screenAfter("first_free_slot", 53, replaytest::assetsDir());
  Image* shot = loadImage((replaytest::assetsDir() + "/metak.bmp").c_str());
  ASSERT_NE(shot, nullptr);
  int drawn = 0;
  for (uint32_t y = 0; y < shot->height; ++y) {
    for (uint32_t x = 0; x < shot->width; ++x) {
      const uint32_t pixel = imageRow(shot, y)[x];
      if ((pixel & 0xFFFFFFu) == MASK_RGB) continue;
      // Written transparently: the colour with alpha 0.
      EXPECT_EQ(screen.at(508 + static_cast<int>(x), 38 + static_cast<int>(y)), pixel & 0xFFFFFFu)
          << x << ", " << y;
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 0);
  destroyImage(shot);
}

// The result screen as it must look: the message centred on 639 pixels at y = 235, in the
// winner's colour over a white copy one pixel to its left, the prompt in white at (83, 463).
std::vector<uint32_t> expectedResultScreen(const char* message, int x, uint32_t colour) {
  lockScreen();
  clearScreen();
  drawText(message, x - 1, 235, 0xFFFFFFFFu);
  drawText(message, x, 235, colour);
  drawText("Pritisni SPACE za novu igru ili ESC za izlazak iz programa!", 83, 463, 0xFFFFFFFFu);
  unlockScreen(-1, -1);
  const uint32_t* pixels = headless::screenPixels();
  return std::vector<uint32_t>(pixels, pixels + 640 * 480);
}

TEST_F(GameScreen, ResultScreenShowsTheMessageInTheWinnersColour) {
  struct Case {
    const char* script;
    const char* message;
    int x;
    uint32_t colour;
  };
  const Case cases[] = {
      {"green_over_bird", "Zeleni tenk je pregazio pticu. Plavi je pobedio.", 127, 0xFF0000FFu},
      {"blue_over_bird", "Plavi tenk je pregazio pticu. Zeleni je pobedio.", 127, 0xFF00FF00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Screen screen = screenAfter(c.script, 54, replaytest::assetsDir());
    int coloured = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const uint32_t pixel = screen.at(x, y);
        if (pixel == c.colour) {
          ++coloured;
          ASSERT_TRUE(y >= 235 && y < 243 && x >= c.x && x < c.x + 8 * 48) << x << ", " << y;
          // Where a stroke begins, the white copy shows on its left.
          const uint32_t left = screen.at(x - 1, y);
          ASSERT_TRUE(left == c.colour || left == 0xFFFFFFFFu) << x << ", " << y;
        } else if (pixel == 0xFFFFFFFFu) {
          const bool inMessage = y >= 235 && y < 243 && x >= c.x - 1 && x < c.x + 8 * 48;
          const bool inPrompt = y >= 463 && y < 471 && x >= 83 && x < 83 + 8 * 59;
          ASSERT_TRUE(inMessage || inPrompt) << x << ", " << y;
        } else {
          ASSERT_EQ(pixel, BLACK) << x << ", " << y;
        }
      }
    }
    EXPECT_GT(coloured, 48);
    const std::vector<uint32_t> expected = expectedResultScreen(c.message, c.x, c.colour);
    for (size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(screen.pixels[k], expected[k]) << "at (" << k % 640 << ", " << k / 640 << ")";
    }
  }
}

// Frames whose green counter is odd show frame B: without tank2.bmp green is not drawn in them,
// as if it had no pictures at all; in the even ones it shows. The game itself goes on the same.
TEST_F(GameScreen, MissingTankPictureLeavesItsAnimationStepsUndrawn) {
  SpritesWithout noFrameB({"tank2.bmp"});
  SpritesWithout noGreen({"tank.bmp", "tank2.bmp"});
  std::string traceWithout;
  // green_over_bird: green moves from frame 1, so its counter is the frame's number.
  const Screen oddWithout = screenAfter("green_over_bird", 5, noFrameB.path(), &traceWithout);
  const Screen oddInvisible = screenAfter("green_over_bird", 5, noGreen.path());
  EXPECT_TRUE(oddWithout.pixels == oddInvisible.pixels);
  const Screen evenWithout = screenAfter("green_over_bird", 6, noFrameB.path());
  const Screen evenInvisible = screenAfter("green_over_bird", 6, noGreen.path());
  EXPECT_FALSE(evenWithout.pixels == evenInvisible.pixels);

  std::string traceWith;
  screenAfter("green_over_bird", 6, replaytest::assetsDir(), &traceWith);
  EXPECT_EQ(traceWithout, traceWith);
}

TEST_F(GameScreen, MissingTilesAndBirdAreUndrawnButTheBirdStillCounts) {
  const Screen full = screenAfter("fps_and_esc", 1, replaytest::assetsDir());
  SpritesWithout noInner({"blok2.bmp", "ptica.bmp"});
  std::string trace;
  const Screen without = screenAfter("green_over_bird", 1, noInner.path(), &trace);
  // Away from the tanks and the text, the inner area keeps the clear colour; the border is drawn.
  for (int y = 300; y < 440; ++y) {
    for (int x = 150; x < 600; ++x) ASSERT_EQ(without.at(x, y), BLACK) << x << ", " << y;
  }
  for (int y = 224; y < 256; ++y) {
    for (int x = 304; x < 336; ++x) ASSERT_EQ(without.at(x, y), BLACK) << x << ", " << y;
  }
  for (int x = 0; x < 640; ++x) ASSERT_EQ(without.at(x, 10), full.at(x, 10)) << x;
  // The bird's box is where it always is: green still runs it over in frame 54 (the record goes on
  // with the frame's sounds).
  EXPECT_NE(
      trace.find("{\"result\":\"Zeleni tenk je pregazio pticu. Plavi je pobedio.\",\"winner\":2,"
                 "\"frame\":54,"),
      std::string::npos);
}

}  // namespace
