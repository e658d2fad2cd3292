// The sound as a player hears it beside the picture: the real game in a real window of a private
// Xvfb, its device SDL's disk driver (which takes a buffer every buffer's time, as a sound card
// would), and every buffer handed over written down, with its moment, by the sound tap
// (sound_tap.cpp, preloaded: nothing of the game is changed for it). For each buffer size, and for
// a second build of the game in the same run:
//   - key to pixel and key to sound: Ctrl tapped at moments spread evenly over two frames, each
//     time from the XTest event to the first pixel of the shot on the screen, and to the moment
//     the first sample of its sound is handed over (its buffer's moment plus its place there);
//     and the sound less the pixel, shot by shot, whose spread is how far the sound strays from
//     the frames' rhythm;
//   - held fire while turning: the shots fired, counted on the screen (each one seen once, at 36
//     pixels from the tank's middle, in a direction of its own), against the starts of the fire
//     sound found in what was handed over.
// Then the clicks where shots cut each other, with a smooth shot of a player's own; and the first
// jingle, from the first frame on the screen to its first sample, with the game's own sounds and
// with all eight replaced by 10 s files, the largest a player's may be.
//
//   bench_sound --game GAME --tap TAP --assets DIR [--baseline GAME] [--buffers 256,512,...]
//               [--presses N] [--samples]
//
// The wall and engine sounds are left out of the game's folder here, so that the shots' sounds
// stand alone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wav.h"
#include "sound_tap.h"
#include "support/files.h"
#include "support/sdl_x11_harness.h"
#include "support/wav_files.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double FRAME_PERIOD_MS = 29.4;
constexpr double RATE = 48000;

struct Options {
  std::string game;
  std::string baseline;
  std::string tap;
  std::string assets;
  std::vector<int> buffers = {256, 512, 1024, 2048};
  int presses = 80;
  bool samples = false;
};

int64_t nanosecondsOf(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

double msBetween(int64_t from, int64_t to) {
  return double(to - from) / 1e6;
}

// --- What the tap wrote

struct Recording {
  std::vector<soundtap::Buffer> buffers;
  std::vector<int16_t> frames;  // interleaved stereo

  size_t frameCount() const { return frames.size() / 2; }

  // The moment frame was handed over: its buffer's, plus its place in the buffer.
  int64_t handedNs(uint64_t frame) const {
    auto after = std::upper_bound(
        buffers.begin(), buffers.end(), frame,
        [](uint64_t f, const soundtap::Buffer& buffer) { return f < buffer.firstFrame; });
    if (after == buffers.begin()) return 0;
    const soundtap::Buffer& buffer = *(after - 1);
    return buffer.handedNs + int64_t(double(frame - buffer.firstFrame) * 1e9 / RATE);
  }

  // The first frame at or after the moment `ns`.
  uint64_t frameAt(int64_t ns) const {
    for (const soundtap::Buffer& buffer : buffers) {
      const int64_t end = buffer.handedNs + int64_t(double(buffer.frames) * 1e9 / RATE);
      if (end > ns) {
        const double into = std::max(0.0, double(ns - buffer.handedNs) * RATE / 1e9);
        return buffer.firstFrame + uint64_t(into);
      }
    }
    return frameCount();
  }

  // Where a sound begins after at least 20 ms of silence.
  std::vector<uint64_t> onsets() const {
    std::vector<uint64_t> found;
    size_t silent = 0;
    for (size_t k = 0; k < frameCount(); ++k) {
      if (frames[2 * k] == 0 && frames[2 * k + 1] == 0) {
        ++silent;
        continue;
      }
      if (silent >= 960 || (found.empty() && silent == k)) found.push_back(k);
      silent = 0;
    }
    return found;
  }
};

Recording readRecording(const std::string& path) {
  Recording recording;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return recording;
  void* at = mmap(nullptr, soundtap::FILE_SIZE, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (at == MAP_FAILED) return recording;
  const auto* bytes = static_cast<const uint8_t*>(at);
  const auto* header = reinterpret_cast<const soundtap::Header*>(bytes);
  const uint64_t count = header->buffers.load(std::memory_order_acquire);
  const auto* buffers = reinterpret_cast<const soundtap::Buffer*>(bytes + soundtap::BUFFERS_AT);
  recording.buffers.assign(buffers, buffers + count);
  const uint64_t frames =
      count == 0 ? 0 : buffers[count - 1].firstFrame + buffers[count - 1].frames;
  const auto* samples = reinterpret_cast<const int16_t*>(bytes + soundtap::FRAMES_AT);
  recording.frames.assign(samples, samples + 2 * frames);
  munmap(at, soundtap::FILE_SIZE);
  return recording;
}

// The starts of a sound in the recording's frames from..to: where the first 10 ms of it, left and
// right together, line up with what was handed over better than 0.9 (normalised), the best of
// each 20 ms.
std::vector<uint64_t> startsOf(const Recording& recording, const std::vector<int16_t>& sound,
                               uint64_t from, uint64_t to) {
  constexpr size_t LENGTH = 480;
  if (sound.size() < LENGTH) return {};
  double own = 0;
  for (size_t k = 0; k < LENGTH; ++k) own += double(sound[k]) * sound[k];
  std::vector<uint64_t> starts;
  double best = 0;
  uint64_t bestAt = 0;
  to = std::min<uint64_t>(to, recording.frameCount() - LENGTH);
  for (uint64_t at = from; at < to; ++at) {
    double together = 0;
    double there = 0;
    for (size_t k = 0; k < LENGTH; ++k) {
      const double mono =
          double(recording.frames[2 * (at + k)]) + recording.frames[2 * (at + k) + 1];
      together += mono * sound[k];
      there += mono * mono;
    }
    const double match = there > 0 ? together / std::sqrt(there * own) : 0;
    if (match > 0.9 && (best == 0 || at - bestAt < 960)) {
      if (match > best) {
        best = match;
        bestAt = at;
      }
    } else if (best > 0 && at - bestAt >= 960) {
      starts.push_back(bestAt);
      best = 0;
    }
  }
  if (best > 0) starts.push_back(bestAt);
  return starts;
}

// --- The screen and the keys

std::vector<uint32_t> grab(Display* display, int x, int y, int width, int height) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width),
                            unsigned(height), AllPlanes, ZPixmap);
  std::vector<uint32_t> pixels;
  if (image == nullptr) return pixels;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      pixels.push_back(uint32_t(XGetPixel(image, column, row)) & 0xFFFFFFu);
    }
  }
  XDestroyImage(image);
  return pixels;
}

void sendKey(Display* display, KeySym key, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
  XFlush(display);
}

bool arenaShown(Display* display) {
  const std::vector<uint32_t> pixel = grab(display, 4, 4, 1, 1);
  return !pixel.empty() && pixel[0] != 0;
}

// Green's canvas at its start, on a 640 x 480 screen where the picture is not scaled.
constexpr int TANK_X = 488;
constexpr int TANK_Y = 216;
constexpr int AROUND = 48;  // the grab reaches this far from the canvas's middle
constexpr double MIDDLE_X = TANK_X + 24;
constexpr double MIDDLE_Y = TANK_Y + 24;

struct ShotSeen {
  double distance;
  double degrees;
};

// The shots near green: the glowing rim and core of a shot have a red channel no tank and no tile
// has.
std::vector<ShotSeen> shotsNearGreen(Display* display) {
  const int left = int(MIDDLE_X) - AROUND;
  const int top = int(MIDDLE_Y) - AROUND;
  const std::vector<uint32_t> pixels = grab(display, left, top, 2 * AROUND, 2 * AROUND);
  if (pixels.empty()) return {};
  // One shot is a blob of at most 5 x 5 pixels: gather each pixel into the blob beside it.
  struct Blob {
    double x = 0, y = 0;
    int count = 0;
  };
  std::vector<Blob> blobs;
  for (int row = 0; row < 2 * AROUND; ++row) {
    for (int column = 0; column < 2 * AROUND; ++column) {
      if ((pixels[size_t(row * 2 * AROUND + column)] >> 16) < 0xF0) continue;
      const double x = left + column + 0.5;
      const double y = top + row + 0.5;
      auto near = std::find_if(blobs.begin(), blobs.end(), [&](const Blob& blob) {
        return std::abs(blob.x / blob.count - x) < 5 && std::abs(blob.y / blob.count - y) < 5;
      });
      if (near == blobs.end()) near = blobs.insert(blobs.end(), Blob{});
      near->x += x;
      near->y += y;
      ++near->count;
    }
  }
  std::vector<ShotSeen> shots;
  for (const Blob& blob : blobs) {
    const double dx = blob.x / blob.count - MIDDLE_X;
    const double dy = blob.y / blob.count - MIDDLE_Y;
    shots.push_back({std::hypot(dx, dy), std::atan2(dy, dx) * 180 / M_PI});
  }
  return shots;
}

// --- One run of the game

struct Run {
  bool ok = false;
  std::string error;
  std::vector<double> toPixel;  // ms, press by press
  std::vector<double> toSound;
  std::vector<double> soundLessPixel;
  int fired = 0;
  int heard = 0;
};

double at(std::vector<double> values, double fraction) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// The game's own folder without the sounds that would stand in the shots' way.
void copyShotSounds(const std::string& from, const std::filesystem::path& to) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "shot_wall.wav" || name == "tank_wall.wav" ||
        name == "engine.wav") {
      continue;
    }
    std::filesystem::copy_file(entry.path(), to / name, error);
  }
}

// The folders a game is started in: the game's own, less the sounds that would stand in the
// shots' way, and the same with eight long files in place of the sounds.
struct Folders {
  testsupport::TempDir dir{"bench-sound-folders"};
  std::string shots;
  std::string longSounds;
};

struct Game {
  x11harness::VirtualScreen screen;
  testsupport::TempDir dir{"bench-sound"};
  x11harness::Process process;
  Display* display = nullptr;
  Clock::time_point started;

  // The game in a copy of folder, the sound tap preloaded; fire, when given, in place of fire.wav.
  bool start(const Options& options, const std::string& game, const std::string& folder, int buffer,
             const testsupport::Bytes& fire = {}) {
    if (!screen.start(640, 480)) return false;
    const std::string controls = "sound.buffer = " + std::to_string(buffer) + "\n";
    std::filesystem::create_directories(screen.dataHome() + "/oklopnik");
    testsupport::writeFile(screen.dataHome() + "/oklopnik/controls.txt",
                           testsupport::Bytes(controls.begin(), controls.end()));
    std::error_code error;
    std::filesystem::copy(folder, dir.path / "game", error);
    if (!fire.empty()) testsupport::writeFile((dir.path / "game" / "fire.wav").string(), fire);
    x11harness::Environment environment = screen.environment();
    environment.set.push_back({"SDL_AUDIODRIVER", "disk"});
    environment.set.push_back({"SDL_DISKAUDIOFILE", "/dev/null"});
    environment.set.push_back({"LD_PRELOAD", options.tap});
    environment.set.push_back({soundtap::FILE_VARIABLE, tapFile()});
    display = XOpenDisplay(screen.display().c_str());
    started = Clock::now();
    process = x11harness::spawn({game}, environment, false, -1, -1, (dir.path / "game").string());
    return process.pid > 0 && display != nullptr;
  }

  std::string tapFile() const { return (dir.path / "tap").string(); }

  // ESC, and the end awaited; then what the tap wrote.
  Recording leave() {
    if (display != nullptr) {
      sendKey(display, XK_Escape, true);
      std::this_thread::sleep_for(100ms);
      sendKey(display, XK_Escape, false);
      XCloseDisplay(display);
      display = nullptr;
    }
    if (!x11harness::waitForExit(process, 5s)) x11harness::stop(process);
    return readRecording(tapFile());
  }

  ~Game() {
    if (display != nullptr) XCloseDisplay(display);
    x11harness::stop(process);
  }
};

std::vector<int16_t> fireSound(const std::string& assets) {
  const testsupport::Bytes bytes = testsupport::readFileBytes(assets + "/fire.wav");
  return platform::audio::decodeWav(bytes.data(), bytes.size()).sound.samples;
}

Run measure(const Options& options, const Folders& folders, const std::string& gameBinary,
            int buffer) {
  Run run;
  Game game;
  if (!game.start(options, gameBinary, folders.shots, buffer)) {
    run.error = "the game did not start";
    return run;
  }
  Display* display = game.display;
  const Clock::time_point deadline = Clock::now() + 20s;
  while (!arenaShown(display) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  if (!arenaShown(display)) {
    run.error = "the arena did not show";
    return run;
  }
  std::this_thread::sleep_for(1200ms);  // the jingle is over
  // Green turns from the bird to face the top wall.
  sendKey(display, XK_Right, true);
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(30 * FRAME_PERIOD_MS));
  sendKey(display, XK_Right, false);
  std::this_thread::sleep_for(300ms);

  // Each tap shorter than a frame, so that it fires once; the pauses long enough that the sound of
  // the last shot is over, and spread over two frames in a shuffled order.
  std::vector<double> pausesMs;
  for (int press = 0; press < options.presses; ++press) {
    pausesMs.push_back(330.0 + (press + 0.5) * 2.0 * FRAME_PERIOD_MS / options.presses);
  }
  std::shuffle(pausesMs.begin(), pausesMs.end(), std::mt19937(12345));
  std::vector<int64_t> pressed;
  std::vector<int64_t> seen;
  for (const double pauseMs : pausesMs) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pauseMs));
    const Clock::time_point sent = Clock::now();
    sendKey(display, XK_Control_L, true);
    bool released = false;
    bool shown = false;
    Clock::time_point shownAt;
    while (!shown && Clock::now() - sent < 300ms) {
      if (!released && Clock::now() - sent > 12ms) {
        sendKey(display, XK_Control_L, false);
        released = true;
      }
      const std::vector<ShotSeen> shots = shotsNearGreen(display);
      shown = std::any_of(shots.begin(), shots.end(),
                          [](const ShotSeen& shot) { return shot.distance < 40; });
      shownAt = Clock::now();
    }
    if (!released) sendKey(display, XK_Control_L, false);
    if (!shown) continue;
    pressed.push_back(nanosecondsOf(sent));
    seen.push_back(nanosecondsOf(shownAt));
  }

  // Held fire, turning: every shot is seen once on its way out at 36 pixels, in a direction three
  // degrees from the last one's.
  std::set<long> directions;
  sendKey(display, XK_Right, true);
  const Clock::time_point held = Clock::now();
  sendKey(display, XK_Control_L, true);
  while (Clock::now() - held < 1100ms) {
    if (Clock::now() - held > 1000ms) sendKey(display, XK_Control_L, false);
    for (const ShotSeen& shot : shotsNearGreen(display)) {
      if (std::abs(shot.distance - 36) < 3.5) directions.insert(std::lround(shot.degrees / 3));
    }
  }
  sendKey(display, XK_Control_L, false);
  sendKey(display, XK_Right, false);
  const Clock::time_point heldEnd = Clock::now();
  std::this_thread::sleep_for(300ms);
  const Recording recording = game.leave();
  if (recording.buffers.empty()) {
    run.error = "the tap heard nothing";
    return run;
  }

  const std::vector<uint64_t> onsets = recording.onsets();
  for (size_t k = 0; k < pressed.size(); ++k) {
    const uint64_t after = recording.frameAt(pressed[k]);
    const auto onset = std::lower_bound(onsets.begin(), onsets.end(), after);
    if (onset == onsets.end()) continue;
    const double toSound = msBetween(pressed[k], recording.handedNs(*onset));
    if (toSound > 300) continue;
    run.toPixel.push_back(msBetween(pressed[k], seen[k]));
    run.toSound.push_back(toSound);
    run.soundLessPixel.push_back(toSound - run.toPixel.back());
  }
  run.fired = int(directions.size());
  run.heard =
      int(startsOf(recording, fireSound(options.assets), recording.frameAt(nanosecondsOf(held)),
                   recording.frameAt(nanosecondsOf(heldEnd)))
              .size());
  run.ok = !run.toSound.empty();
  if (!run.ok) run.error = "no shot was heard";
  return run;
}

// --- Clicks where a shot cuts the last

// A player's own smooth shot: 160 ms of 440 Hz, faded in and out over 5 ms.
testsupport::Bytes smoothShot() {
  std::vector<int16_t> tone(7680);
  for (size_t k = 0; k < tone.size(); ++k) {
    const double fade = std::min({1.0, double(k) / 240, double(tone.size() - k) / 240});
    tone[k] = int16_t(std::lround(20000 * fade * std::sin(2 * M_PI * 440 * double(k) / RATE)));
  }
  return testsupport::wavFile({1, 1, 48000, 16}, testsupport::pcm16(tone));
}

// Fire held for a second with the smooth shot: the largest step from one sample to the next in
// what was handed over, against a 440 Hz tone's own at the level heard (its peak times 2 pi 440
// over the rate), on the louder side. Each shot cuts the last: 1 is a cut that no one hears.
double largestStepOverTheTones(const Options& options, const Folders& folders,
                               const std::string& gameBinary, int buffer) {
  Game game;
  if (!game.start(options, gameBinary, folders.shots, buffer, smoothShot())) return -1;
  const Clock::time_point deadline = Clock::now() + 20s;
  while (!arenaShown(game.display) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(1200ms);
  sendKey(game.display, XK_Right, true);
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(30 * FRAME_PERIOD_MS));
  sendKey(game.display, XK_Right, false);
  std::this_thread::sleep_for(300ms);
  const Clock::time_point held = Clock::now();
  sendKey(game.display, XK_Control_L, true);
  std::this_thread::sleep_for(1000ms);
  sendKey(game.display, XK_Control_L, false);
  std::this_thread::sleep_for(300ms);
  const Recording recording = game.leave();
  const uint64_t start = recording.frameAt(nanosecondsOf(held));
  double worst = 0;
  for (size_t channel = 0; channel < 2; ++channel) {
    int peak = 0;
    int step = 0;
    for (uint64_t k = start + 1; k < recording.frameCount(); ++k) {
      peak = std::max(peak, std::abs(int(recording.frames[2 * k + channel])));
      step = std::max(step, std::abs(recording.frames[2 * k + channel] -
                                     recording.frames[2 * (k - 1) + channel]));
    }
    if (peak > 1000) worst = std::max(worst, step / (peak * 2 * M_PI * 440 / RATE));
  }
  return worst;
}

// --- The first jingle

// The game's sounds, every one replaced by 10 s of 96 kHz stereo floating point: 7.7 MB, as large
// and as long as a player's file may be, and to be converted.
void writeLongSounds(const std::string& assets, const std::string& to) {
  std::error_code error;
  std::filesystem::copy(assets, to, error);
  testsupport::Bytes data;
  uint32_t seed = 1;
  for (size_t k = 0; k < size_t{2} * 96000 * 10; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const testsupport::Bytes sample =
        testsupport::floatSample(float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 26));
    data.insert(data.end(), sample.begin(), sample.end());
  }
  const testsupport::Bytes file = testsupport::wavFile({3, 2, 96000, 32}, data);
  for (const char* name : {"start.wav", "fire.wav", "shot_wall.wav", "explosion.wav", "bird.wav",
                           "tanks_touch.wav", "tank_wall.wav", "engine.wav"}) {
    testsupport::writeFile(to + "/" + name, file);
  }
}

// From the first frame on the screen to the first sample of the jingle handed over; -1 when
// either did not come.
double jingleAfterFirstFrame(const Options& options, const std::string& gameBinary,
                             const std::string& folder) {
  Game game;
  if (!game.start(options, gameBinary, folder, 512)) return -1;
  Clock::time_point shown;
  bool arena = false;
  while (!arena && Clock::now() - game.started < 20s) {
    arena = arenaShown(game.display);
    shown = Clock::now();
  }
  std::this_thread::sleep_for(1500ms);
  const Recording recording = game.leave();
  const std::vector<uint64_t> onsets = recording.onsets();
  if (!arena || onsets.empty()) return -1;
  return msBetween(nanosecondsOf(shown), recording.handedNs(onsets.front()));
}

double middle(std::vector<double> values) {
  return at(std::move(values), 0.5);
}

void printRun(const char* name, const Run& run, bool samples) {
  if (!run.ok) {
    std::printf("    %-9s failed: %s\n", name, run.error.c_str());
    return;
  }
  std::printf(
      "    %-9s key to pixel median %5.1f ms | key to sound median %5.1f  p90 %5.1f  max %5.1f ms"
      " | sound - pixel median %5.1f, p10 to p90 %4.1f ms | held fire: %d of %d shots heard\n",
      name, at(run.toPixel, 0.5), at(run.toSound, 0.5), at(run.toSound, 0.9), at(run.toSound, 1.0),
      at(run.soundLessPixel, 0.5), at(run.soundLessPixel, 0.9) - at(run.soundLessPixel, 0.1),
      run.heard, run.fired);
  if (samples) {
    std::vector<double> sorted = run.toSound;
    std::sort(sorted.begin(), sorted.end());
    for (const double value : sorted) std::printf("%.1f ", value);
    std::printf("\n");
  }
}

std::vector<int> parseBuffers(const std::string& text) {
  std::vector<int> buffers;
  std::istringstream words(text);
  std::string word;
  while (std::getline(words, word, ',')) buffers.push_back(std::stoi(word));
  return buffers;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--game" && hasValue) {
      options.game = argv[++i];
    } else if (arg == "--baseline" && hasValue) {
      options.baseline = argv[++i];
    } else if (arg == "--tap" && hasValue) {
      options.tap = argv[++i];
    } else if (arg == "--assets" && hasValue) {
      options.assets = argv[++i];
    } else if (arg == "--buffers" && hasValue) {
      options.buffers = parseBuffers(argv[++i]);
    } else if (arg == "--presses" && hasValue) {
      options.presses = std::stoi(argv[++i]);
    } else if (arg == "--samples") {
      options.samples = true;
    } else if (arg.rfind("--benchmark_", 0) != 0) {
      return false;  // Google Benchmark's flags, passed to every benchmark, mean nothing here
    }
  }
  for (std::string* path : {&options.game, &options.baseline, &options.tap, &options.assets}) {
    if (path->empty()) continue;
    char* absolute = realpath(path->c_str(), nullptr);
    if (absolute == nullptr) return false;
    *path = absolute;
    std::free(absolute);
  }
  return !options.game.empty() && !options.tap.empty() && !options.assets.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: bench_sound --game GAME --tap TAP --assets DIR [--baseline GAME] "
                 "[--buffers 256,512,...] [--presses N] [--samples]\n");
    return 2;
  }
  const std::string missing = x11harness::missingTools({"Xvfb"});
  if (!missing.empty()) {
    std::printf("sound benchmark skipped: needs %s\n", missing.c_str());
    return 0;
  }
  Folders folders;
  folders.shots = (folders.dir.path / "shots").string();
  folders.longSounds = (folders.dir.path / "long").string();
  std::filesystem::create_directory(folders.shots);
  copyShotSounds(options.assets, folders.shots);
  writeLongSounds(options.assets, folders.longSounds);
  int failures = 0;
  std::printf(
      "the sound beside the picture, SDL's disk driver, %d taps of Ctrl each, from the key event "
      "to the shot's first pixel and to its sound's first sample handed to SDL; held fire while "
      "turning for 1 s:\n",
      options.presses);
  for (const int buffer : options.buffers) {
    std::printf("  %d frames (%.1f ms):\n", buffer, 1000.0 * buffer / RATE);
    const Run now = measure(options, folders, options.game, buffer);
    printRun("this", now, options.samples);
    failures += now.ok ? 0 : 1;
    if (options.baseline.empty()) continue;
    const Run before = measure(options, folders, options.baseline, buffer);
    printRun("baseline", before, options.samples);
    if (now.ok && before.ok) {
      std::printf(
          "    this - pixel: %.1f ms, against one buffer + 10 ms = %.1f; baseline - pixel: %.1f\n",
          at(now.toSound, 0.5) - at(now.toPixel, 0.5), 1000.0 * buffer / RATE + 10,
          at(before.toSound, 0.5) - at(before.toPixel, 0.5));
    }
  }

  constexpr int CLICK_BUFFER = 512;
  std::printf(
      "clicks, fire held for 1 s with a smooth 440 Hz shot of the player's, %d frames: the largest "
      "step between samples over the tone's own\n",
      CLICK_BUFFER);
  std::printf("  this %.2f", largestStepOverTheTones(options, folders, options.game, CLICK_BUFFER));
  if (!options.baseline.empty()) {
    std::printf(", baseline %.2f",
                largestStepOverTheTones(options, folders, options.baseline, CLICK_BUFFER));
  }
  std::printf("\n");

  constexpr int LAUNCHES = 5;
  std::printf("the first jingle after the first frame, median of %d launches:\n", LAUNCHES);
  std::vector<std::pair<const char*, std::string>> builds = {{"this", options.game}};
  if (!options.baseline.empty()) builds.push_back({"baseline", options.baseline});
  for (const auto& [name, binary] : builds) {
    std::vector<double> own;
    std::vector<double> large;
    for (int launch = 0; launch < LAUNCHES; ++launch) {
      const double withOwn = jingleAfterFirstFrame(options, binary, options.assets);
      const double withLarge = jingleAfterFirstFrame(options, binary, folders.longSounds);
      if (withOwn >= 0) own.push_back(withOwn);
      if (withLarge >= 0) large.push_back(withLarge);
    }
    if (own.empty() || large.empty()) ++failures;
    std::printf("  %-9s the game's sounds %6.1f ms, eight 10 s files %6.1f ms: later by %6.1f ms\n",
                name, middle(own), middle(large), middle(large) - middle(own));
  }
  return failures == 0 ? 0 : 1;
}
