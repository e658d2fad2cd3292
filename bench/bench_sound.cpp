// The sound's latency as the game has it: the real game on the SDL backend, in a window of a
// private Xvfb, its device SDL's disk driver (which takes a buffer every buffer's time, as a sound
// card would). Green turns to the top wall and fires every few frames, its inputs set by the bench,
// so every shot makes two sounds, its own and its end at the wall. For each sound: the time from
// the start of the frame that raised it to the return of the audio callback that mixed its first
// samples, handed to SDL. Not a Google Benchmark: it drives a whole game, in this process.
//
//   bench_sound --assets DIR [--sounds N] [--buffer FRAMES] [--samples]
//
// The floor is the device's own: a sound sent at a random moment waits for the next callback,
// uniform over one buffer (512 frames: 10.7 ms), median half of that.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "match/actions.h"
#include "platform/audio/audio.h"
#include "platform/graphics.h"
#include "platform/sdl/audio.h"
#include "support/files.h"
#include "support/sdl_x11_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string assets;
  size_t sounds = 240;
  int bufferFrames = 512;
  bool samples = false;
};

Options options;

// Frames before this many ticks are left out: the device is still being opened.
constexpr long SETTLE_TICKS = 60;
constexpr long TURN_TICKS = 30;  // green turns from heading 90 to 0
constexpr long FIRE_EVERY = 4;   // ticks

// What the audio callback saw: how many voices the mixer had started, and when its buffer was
// handed over. Written on SDL's audio thread only, read after.
struct Mixed {
  uint64_t starts;
  Clock::time_point at;
};
constexpr size_t MIXED_CAPACITY = 1 << 16;
std::array<Mixed, MIXED_CAPACITY> mixed;
std::atomic<size_t> mixedCount{0};
uint64_t lastSeenStarts = 0;  // the audio thread's own

void onMixed(uint64_t starts) {
  if (starts == lastSeenStarts) return;
  lastSeenStarts = starts;
  const size_t at = mixedCount.load(std::memory_order_relaxed);
  if (at == MIXED_CAPACITY) return;
  mixed[at] = {starts, Clock::now()};
  mixedCount.store(at + 1, std::memory_order_release);
}

// The program's side: when each start was raised, by the start of its frame.
struct Sent {
  uint64_t index;  // the start's number, counted as the mixer counts them
  Clock::time_point frameStart;
  bool measured;
};
std::vector<Sent> sent;
Clock::time_point frameStart;
uint64_t startsBefore = 0;

void frameStarted(void*, const MatchState&) {
  frameStart = Clock::now();
}

double median(std::vector<double> values, double at) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return -1;
  return values[std::min(values.size() - 1, static_cast<size_t>(at * values.size()))];
}

// The run's status once it has measured enough, -1 until then.
int finished = -1;

int report() {
  // A last sound may still be on its way to the callback.
  sleepMs(50);
  const size_t count = mixedCount.load(std::memory_order_acquire);
  std::vector<double> latencies;
  size_t next = 0;
  for (const Sent& start : sent) {
    while (next < count && mixed[next].starts < start.index) ++next;
    if (next == count) break;
    if (!start.measured) continue;
    latencies.push_back(
        std::chrono::duration<double, std::milli>(mixed[next].at - start.frameStart).count());
  }
  const double bufferMs = 1000.0 * options.bufferFrames / 48000.0;
  std::printf(
      "sound latency, frame start to the callback that hands its first samples to SDL, disk driver "
      "at %d frames (%.1f ms), over %zu sounds:\n"
      "  min %.2f  median %.2f  p90 %.2f  max %.2f ms\n"
      "  floor, a callback every buffer: median %.2f, max %.2f ms; ratio median / buffer %.2f\n",
      options.bufferFrames, bufferMs, latencies.size(), median(latencies, 0),
      median(latencies, 0.5), median(latencies, 0.9), median(latencies, 1.0), bufferMs / 2,
      bufferMs, median(latencies, 0.5) / bufferMs);
  if (options.samples) {
    std::sort(latencies.begin(), latencies.end());
    for (const double value : latencies) std::printf("%.2f ", value);
    std::printf("\n");
  }
  std::fflush(stdout);
  return latencies.size() >= options.sounds ? 0 : 1;
}

long ticks = 0;

void frameCompleted(void*, const MatchState&, const StepResult&, int) {
  const uint64_t starts = platform::voicesStarted();
  for (uint64_t index = startsBefore + 1; index <= starts; ++index) {
    sent.push_back({index, frameStart, ticks > SETTLE_TICKS});
  }
  startsBefore = starts;
  const auto measured =
      std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.measured; });
  if (static_cast<size_t>(measured) >= options.sounds && finished < 0) finished = report();
}

void matchEnded(void*, const MatchState&, const StepResult&) {
  std::fprintf(stderr, "bench_sound: the match ended; the scene is broken\n");
  finished = 1;
}

// Green's inputs, as a source of its own: right to turn, then a tap of fire every few ticks; ESC
// once the run has what it came for.
void drive(void*, long tick, TickInput& input) {
  ticks = tick;
  input.tanks[COLOUR_GREEN].turnRight = tick < TURN_TICKS;
  input.tanks[COLOUR_GREEN].fire = tick > TURN_TICKS && tick % FIRE_EVERY == 0;
  input.esc = finished >= 0;
}

const DriverWatch WATCH = {nullptr,      nullptr,        drive,     nullptr,
                           frameStarted, frameCompleted, matchEnded};

int play() {
  RunSetup setup;
  setup.watch = &WATCH;
  runMatches(setup);
  return finished < 0 ? 1 : finished;
}

bool parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--assets" && hasValue) {
      options.assets = argv[++i];
    } else if (arg == "--sounds" && hasValue) {
      options.sounds = static_cast<size_t>(std::stoul(argv[++i]));
    } else if (arg == "--buffer" && hasValue) {
      options.bufferFrames = std::stoi(argv[++i]);
    } else if (arg == "--samples") {
      options.samples = true;
    } else if (arg.rfind("--benchmark_", 0) != 0) {
      return false;
    }
  }
  return !options.assets.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse(argc, argv)) {
    std::fprintf(stderr,
                 "usage: bench_sound --assets DIR [--sounds N] [--buffer FRAMES] [--samples]\n");
    return 2;
  }
  const std::string missing = x11harness::missingTools({"Xvfb"});
  if (!missing.empty()) {
    std::printf("sound latency benchmark skipped: needs %s\n", missing.c_str());
    return 0;
  }
  x11harness::VirtualScreen screen;
  if (!screen.start(640, 480)) {
    std::fprintf(stderr, "bench_sound: Xvfb did not start\n");
    return 1;
  }
  const std::string controls = "sound.buffer = " + std::to_string(options.bufferFrames) + "\n";
  std::filesystem::create_directories(screen.dataHome() + "/oklopnik");
  testsupport::writeFile(screen.dataHome() + "/oklopnik/controls.txt",
                         testsupport::Bytes(controls.begin(), controls.end()));
  // The game ends its process itself: it runs in a child, so that this one can stop the server.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const x11harness::Environment environment = screen.environment();
    for (const std::string& name : environment.unset) unsetenv(name.c_str());
    for (const auto& [name, value] : environment.set) setenv(name.c_str(), value.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    if (chdir(options.assets.c_str()) != 0) {
      std::fprintf(stderr, "bench_sound: no folder %s\n", options.assets.c_str());
      _exit(2);
    }
    sent.reserve(4 * options.sounds + 64);
    platform::sdl::setMixWatcher(onMixed);
    _exit(runProgram(play));
  }
  int status = 1;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
