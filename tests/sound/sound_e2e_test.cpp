// The real game's sound, under Xvfb. With SDL's disk driver the device's samples land in a file:
// a shot fired on a key is found there by correlation with the committed sound (at the volume the
// controls file asks for), and after M nothing more is heard. A device that goes away is found
// again. Where there is no device, no driver, or a sound server that never answers, the game
// shows its arena, plays and leaves on ESC with status 0, printing nothing; a player's sound file
// that cannot be used is named once on stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "assets/sound_measure.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"
#include "support/files.h"
#include "support/sdl_x11_harness.h"
#include "support/silent_server.h"
#include "support/window_screens.h"

namespace {

using namespace std::chrono_literals;
using namespace x11harness;

constexpr auto PATIENCE = 15s;

std::string assetsDir() {
  return std::string(OKLOPNIK_SOURCE_DIR) + "/assets";
}

std::vector<int16_t> committedSamples(const std::string& name) {
  const testsupport::Bytes bytes = testsupport::readFileBytes(assetsDir() + "/" + name);
  return platform::audio::decodeWav(bytes.data(), bytes.size()).sound.samples;
}

// The disk driver's file: the device's 16-bit stereo frames, as the callback handed them over.
std::vector<int16_t> deviceSamples(const std::string& path) {
  const testsupport::Bytes bytes = testsupport::readFileBytes(path);
  std::vector<int16_t> samples(bytes.size() / 4 * 2);
  for (size_t k = 0; k < samples.size(); ++k) {
    samples[k] = static_cast<int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
  }
  return samples;
}

struct Found {
  size_t at = 0;    // the frame where the sound starts
  double left = 0;  // its gain on each side
  double right = 0;
  double explains = 0;  // the share of the recording's energy there that the sound accounts for
};

// The correlation of each channel with the mono sound at every frame, by Fourier transforms.
std::vector<double> correlation(const std::vector<int16_t>& stereo, size_t channel,
                                const std::vector<int16_t>& mono) {
  const size_t frames = stereo.size() / 2;
  size_t size = 1;
  while (size < frames + mono.size()) size *= 2;
  soundmeasure::Spectrum heard(size);
  soundmeasure::Spectrum sound(size);
  for (size_t k = 0; k < frames; ++k) heard[k] = stereo[2 * k + channel];
  for (size_t k = 0; k < mono.size(); ++k) sound[k] = mono[k];
  soundmeasure::fourier(heard);
  soundmeasure::fourier(sound);
  for (size_t k = 0; k < size; ++k) heard[k] = std::conj(heard[k] * std::conj(sound[k]));
  soundmeasure::fourier(heard);
  std::vector<double> result(frames);
  for (size_t k = 0; k < frames; ++k) result[k] = heard[k].real() / double(size);
  return result;
}

// Where a mono sound plays in the stereo frames, from `from` on, by correlation: a voice starts at
// whatever frame it is due at, so every frame is tried. Its first RAMP_FRAMES are left out, where
// a voice that it cut (a shot of the frame before) may still be fading.
Found findSound(const std::vector<int16_t>& stereo, const std::vector<int16_t>& whole,
                size_t from = 0) {
  constexpr size_t SKIPPED = platform::audio::RAMP_FRAMES;
  const size_t frames = stereo.size() / 2;
  if (frames < whole.size()) return {};
  const std::vector<int16_t> mono(whole.begin() + SKIPPED, whole.end());
  from += SKIPPED;
  double own = 0;
  for (const int16_t sample : mono) own += double(sample) * sample;
  const std::vector<double> left = correlation(stereo, 0, mono);
  const std::vector<double> right = correlation(stereo, 1, mono);
  std::vector<double> power(frames + 1);  // power[k]: the energy of the frames before k
  for (size_t k = 0; k < frames; ++k) {
    power[k + 1] = power[k] + double(stereo[2 * k]) * stereo[2 * k] +
                   double(stereo[2 * k + 1]) * stereo[2 * k + 1];
  }
  Found best;
  double bestEnergy = 0;
  for (size_t at = from; at + mono.size() <= frames; ++at) {
    const double energy = (left[at] * left[at] + right[at] * right[at]) / own;
    if (energy > bestEnergy) {
      bestEnergy = energy;
      const double there = power[at + mono.size()] - power[at];
      best = {at - SKIPPED, left[at] / own, right[at] / own, there > 0 ? energy / there : 0};
    }
  }
  return best;
}

bool silentFrom(const std::vector<int16_t>& stereo, size_t frame) {
  for (size_t k = 2 * frame; k < stereo.size(); ++k) {
    if (stereo[k] != 0) return false;
  }
  return true;
}

// Up to 10 s for the device to have played a sound (the match's start) and then 600 ms of
// silence after it: by then the start sound is over and the limiter its peaks may have set off
// has let go (seven of its time constants), however slowly a loaded machine started the game.
bool quietAfterTheStart(const std::string& path) {
  constexpr size_t QUIET_FRAMES = 48000 * 6 / 10;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<int16_t> heard = deviceSamples(path);
    const size_t frames = heard.size() / 2;
    const bool sounded = !silentFrom(heard, 0);
    if (sounded && frames > QUIET_FRAMES && silentFrom(heard, frames - QUIET_FRAMES)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class GameSound : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missingTools({"Xvfb", "xdotool", "xwd", "sh"});
    if (!missing.empty()) GTEST_SKIP() << "the sound test needs " << missing << " on PATH";
    ASSERT_TRUE(screen_.start(640, 480)) << "Xvfb did not start";
    environment_ = screen_.environment();
  }
  void TearDown() override {
    if (game_.pid > 0 && !game_.exitCode) stop(game_);
  }

  void start(const std::vector<std::pair<std::string, std::string>>& settings,
             const std::string& dir = assetsDir()) {
    for (const auto& setting : settings) environment_.set.push_back(setting);
    const std::string game = std::string(OKLOPNIK_BINARY_DIR) + "/src/oklopnik";
    game_ = spawn({"sh", "-c", "cd \"$0\" && exec \"$1\"", dir, game}, environment_);
    ASSERT_GT(game_.pid, 0);
    ASSERT_TRUE(windowscreens::playFromTheTitle(environment_, PATIENCE))
        << "no title or no arena after it; stderr: " << game_.errText;
  }

  void key(const std::string& name, std::chrono::milliseconds hold = 60ms) {
    ASSERT_TRUE(xdotool(environment_, {"keydown", name}));
    std::this_thread::sleep_for(hold);
    ASSERT_TRUE(xdotool(environment_, {"keyup", name}));
  }

  // A press shorter than a frame, which the game reads once: one shot, whose sound no other cuts.
  void tap(const std::string& name) { key(name, 10ms); }

  // ESC to the title and ESC there, and the game must be gone with status 0, having printed
  // nothing.
  void leave() {
    ASSERT_TRUE(windowscreens::leaveThroughTheTitle(environment_, PATIENCE));
    const std::optional<int> code = waitForExit(game_, PATIENCE);
    ASSERT_TRUE(code.has_value()) << "the game did not leave on ESC";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(game_.outText, "");
    EXPECT_EQ(game_.errText, "");
  }

  VirtualScreen screen_;
  Environment environment_;
  Process game_;
  testsupport::TempDir out_{"sound"};
};

struct Volume {
  const char* name;
  const char* controls;  // the controls file, or null for none
  double master;         // the volume in force
};

void PrintTo(const Volume& volume, std::ostream* out) {
  *out << volume.name;
}

class GameSoundVolume : public GameSound, public ::testing::WithParamInterface<Volume> {};

// Green turns from the bird and fires: the shot's sound is in the device's samples, panned to
// the right half where green stands, at the volume in force (a mono sound at pan p plays at
// cos and sin of p's angle, so its two gains make the master volume). M mutes: from shortly after
// it, not a sample more, though green fires again.
TEST_P(GameSoundVolume, AShotIsHeardAndAfterMuteNothingIs) {
  const Volume& volume = GetParam();
  if (volume.controls != nullptr) {
    std::filesystem::create_directories(screen_.dataHome() + "/oklopnik");
    ASSERT_TRUE(testsupport::writeFile(
        screen_.dataHome() + "/oklopnik/controls.txt",
        testsupport::Bytes(volume.controls, volume.controls + std::strlen(volume.controls))));
  }
  const std::string file = out_.file("device.raw");
  ASSERT_NO_FATAL_FAILURE(start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}}));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(quietAfterTheStart(file)) << "the start sound never ended";
  ASSERT_NO_FATAL_FAILURE(key("Right", 1000ms));
  ASSERT_NO_FATAL_FAILURE(tap("Control_L"));
  std::this_thread::sleep_for(600ms);

  const std::vector<int16_t> fire = committedSamples("fire.wav");
  ASSERT_FALSE(fire.empty());
  const std::vector<int16_t> heard = deviceSamples(file);
  const Found shot = findSound(heard, fire, 48000);
  EXPECT_GT(shot.explains, 0.999) << "at frame " << shot.at;
  EXPECT_GT(shot.right, shot.left) << "green's shot comes from the right";
  EXPECT_NEAR(std::hypot(shot.left, shot.right), volume.master, 0.01);

  ASSERT_NO_FATAL_FAILURE(key("m"));
  std::this_thread::sleep_for(400ms);
  const size_t muted = deviceSamples(file).size() / 2;
  ASSERT_NO_FATAL_FAILURE(tap("Control_L"));
  std::this_thread::sleep_for(1000ms);
  const std::vector<int16_t> after = deviceSamples(file);
  EXPECT_GT(after.size() / 2, muted + 24000) << "the device plays on";
  EXPECT_TRUE(silentFrom(after, muted));
  ASSERT_NO_FATAL_FAILURE(leave());
}

INSTANTIATE_TEST_SUITE_P(Volumes, GameSoundVolume,
                         ::testing::Values(Volume{"Default", nullptr, 0.8},
                                           Volume{"FromTheControlsFile",
                                                  "sound.volume = 40\nsound.buffer = 1024\n", 0.4}),
                         [](const ::testing::TestParamInfo<Volume>& param) {
                           return std::string(param.param.name);
                         });

struct NoSound {
  const char* name;
  std::vector<std::pair<std::string, std::string>> settings;
};

void PrintTo(const NoSound& c, std::ostream* out) {
  *out << c.name;
}

class GameWithoutSound : public GameSound, public ::testing::WithParamInterface<NoSound> {};

// The arena shows, the tanks drive and fire, and ESC ends the game as ever, in silence.
TEST_P(GameWithoutSound, PlaysAsEverAndSaysNothing) {
  std::vector<std::pair<std::string, std::string>> settings = GetParam().settings;
  for (auto& setting : settings) {
    if (setting.second.find("OUT/") != std::string::npos) {
      setting.second.replace(setting.second.find("OUT/"), 4, out_.path.string() + "/");
    }
  }
  const testsupport::SilentServer server(out_.file("pulse"));
  ASSERT_TRUE(server.listening());
  ASSERT_NO_FATAL_FAILURE(start(settings));
  ASSERT_NO_FATAL_FAILURE(key("Up", 300ms));
  ASSERT_NO_FATAL_FAILURE(tap("Control_L"));
  std::this_thread::sleep_for(500ms);
  ASSERT_NO_FATAL_FAILURE(leave());
}

INSTANTIATE_TEST_SUITE_P(
    Machines, GameWithoutSound,
    ::testing::Values(
        // The drivers SDL tries by itself; here, with no sound server and no card, each finds
        // nothing.
        NoSound{"WhatTheMachineHas", {}},
        NoSound{"ADriverThatIsNotThere", {{"SDL_AUDIODRIVER", "nosuchdriver"}}},
        NoSound{"ADeviceThatCannotOpen",
                {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "OUT/no/such/folder.raw"}}},
        NoSound{"ASoundServerThatHangs",
                {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:OUT/pulse"}}},
        NoSound{"ASoundServerThatHangsFirstInLine", {{"PULSE_SERVER", "unix:OUT/pulse"}}}),
    [](const ::testing::TestParamInfo<NoSound>& param) { return std::string(param.param.name); });

// The device fails at its first write (the disk driver's file is /dev/full), SDL reports it gone,
// and the game plays on silently. Once the file can be written, the default device is opened
// again within a second or so, and a shot fired then is heard in it.
TEST_F(GameSound, FindsTheDeviceAgainAfterItWentAway) {
  const std::string file = out_.file("device.raw");
  std::filesystem::create_symlink("/dev/full", file);
  ASSERT_NO_FATAL_FAILURE(start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}}));
  std::this_thread::sleep_for(500ms);
  std::filesystem::remove(file);
  const Clock::time_point end = Clock::now() + PATIENCE;
  while (testsupport::readFileBytes(file).size() < 48000 && Clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "the device was not opened again";
  ASSERT_NO_FATAL_FAILURE(key("Right", 1000ms));
  ASSERT_NO_FATAL_FAILURE(tap("Control_L"));
  std::this_thread::sleep_for(600ms);
  const Found shot = findSound(deviceSamples(file), committedSamples("fire.wav"));
  EXPECT_GT(shot.explains, 0.999) << "at frame " << shot.at;
  ASSERT_NO_FATAL_FAILURE(leave());
}

// A sound file of the player's that is not a sound: one line names it, and the game plays on
// with the rest; a missing one says nothing.
TEST_F(GameSound, NamesAPlayersBrokenSoundFileOnce) {
  testsupport::TempDir dir("assets");
  for (const auto& entry : std::filesystem::directory_iterator(assetsDir())) {
    if (entry.is_regular_file()) {
      std::filesystem::copy_file(entry.path(), dir.path / entry.path().filename());
    }
  }
  std::filesystem::remove(dir.file("bird.wav"));
  ASSERT_TRUE(testsupport::writeFile(dir.file("fire.wav"), testsupport::Bytes(64, 'x')));
  ASSERT_NO_FATAL_FAILURE(
      start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out_.file("device.raw")}},
            dir.path.string()));
  ASSERT_TRUE(windowscreens::leaveThroughTheTitle(environment_, PATIENCE));
  const std::optional<int> code = waitForExit(game_, PATIENCE);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(game_.outText, "");
  EXPECT_EQ(game_.errText.rfind("oklopnik: fire.wav: is not a sound file that can be read", 0), 0u)
      << game_.errText;
  EXPECT_EQ(std::count(game_.errText.begin(), game_.errText.end(), '\n'), 1) << game_.errText;
}

}  // namespace
