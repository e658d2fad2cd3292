// What a player feels of the display path: the real game in a real window on a private Xvfb, at
// 1920 x 1080 and at 1024 x 768. For each, the game process's CPU over some seconds of a match and
// of the still result screen, and the time from a key event to the first changed pixel of the
// tank. With --baseline, the same for another build of the game in the same run, and the ratios.
// With --probe, what an attached gamepad costs: the window tests' probe (which makes SDL virtual
// pads inside itself) sitting still, its CPU without a pad, with one, and with one whose stick is
// moved 50 times a second.
//
// And what the sound costs: at 1920 x 1080, the game's CPU, threads and peak memory in a match
// with both engines running (both tanks drive in circles) and shots flying (both fire a few
// times a second), with sound (SDL's disk driver, into /dev/null), muted, and without a sound
// device, in turns; and the time from starting the game to its first frame on the screen,
// without sound, with it, with eight ten-second sound files of the player's to convert, and with
// a sound server that never answers.
//
//   bench_display --game GAME --assets DIR [--baseline GAME] [--probe PROBE] [--peer NET_PEER]
//                 [--seconds S] [--presses N] [--samples]   (every latency, sorted)  [--sound-only]
//
// With --peer, network play as its player feels it: the game hosts in the window against the
// tests' headless game joining through a relay of 0, 60, 150 and 250 ms round trips, and the time
// from a key to its own tank's first changed pixel beside the game at one machine.
//
// Keys go in through XTest, pixels come back with XGetImage from the root window, both on a
// connection of our own; nothing of the game is changed for it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/sdl_x11_harness.h"
#include "support/silent_server.h"
#include "support/udp_relay.h"
#include "support/wav_files.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One frame of the game: its 30 ms budget, as the pacing benchmark measures it.
constexpr double FRAME_PERIOD_MS = 29.4;

struct Options {
  std::string game;
  std::string baseline;
  std::string probe;
  std::string peer;  // the tests' network peer, for network play's runs
  std::string assets;
  double seconds = 5.0;
  // The floor is uniform over a frame: the median of n presses wanders by about a frame over
  // 2 sqrt(n), some 1.2 ms here.
  int presses = 150;
  bool soundOnly = false;
};

struct CpuReading {
  double seconds = 0;  // user + system, all threads
  int threads = 0;
  long peakKb = 0;
};

std::string procFile(pid_t pid, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  return path;
}

std::optional<CpuReading> readCpu(pid_t pid) {
  std::ifstream stat(procFile(pid, "stat"));
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // The command name may hold spaces; the fields after it are plain.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> field;
  std::string word;
  while (fields >> word) field.push_back(word);
  if (field.size() < 13) return std::nullopt;
  CpuReading reading;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  reading.seconds = (std::stod(field[11]) + std::stod(field[12])) / tick;  // utime, stime
  std::ifstream status(procFile(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) reading.threads = std::stoi(line.substr(8));
    if (line.rfind("VmHWM:", 0) == 0) reading.peakKb = std::stol(line.substr(6));
  }
  return reading;
}

// CPU seconds of the process's threads whose names begin with prefix (all of them for ""), to the
// nanosecond: the scheduler's own count (schedstat), where stat counts in ticks of 10 ms.
double threadSeconds(pid_t pid, const std::string& prefix) {
  double seconds = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(procFile(pid, "task"), error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name.rfind(prefix, 0) != 0) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    double ns = 0;
    if (schedstat >> ns) seconds += ns / 1e9;
  }
  return seconds;
}

// The game's CPU over a span, as a percentage of one core.
double cpuPercent(pid_t pid, double seconds, CpuReading& after) {
  const std::optional<CpuReading> before = readCpu(pid);
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const std::optional<CpuReading> end = readCpu(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!before || !end) return -1;
  after = *end;
  return 100.0 * (end->seconds - before->seconds) / wall;
}

// Where the picture sits on the X screen: full screen, whole steps.
struct Placement {
  int left, top, scale;
};

Placement placementFor(int width, int height) {
  const int scale = std::max(1, std::min(width / 640, height / 480));
  return {(width - 640 * scale) / 2, (height - 480 * scale) / 2, scale};
}

// A rectangle of the root window's pixels.
std::vector<uint32_t> grab(Display* display, int x, int y, int width, int height) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::vector<uint32_t> pixels;
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
    }
  }
  XDestroyImage(image);
  return pixels;
}

void sendKey(Display* display, KeySym key, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
  XFlush(display);
}

// A pixel of the top-left border tile: drawn in a match, black on the result screen.
bool tileShown(Display* display, const Placement& place) {
  const std::vector<uint32_t> pixel =
      grab(display, place.left + 4 * place.scale, place.top + 4 * place.scale, 1, 1);
  return !pixel.empty() && pixel[0] != 0;
}

// Whether the game's name stands across the top of the screen: the title, where a game that has
// one opens.
bool titleShown(Display* display, const Placement& place) {
  const std::vector<uint32_t> name =
      grab(display, place.left + 128 * place.scale, place.top + 14 * place.scale, 384 * place.scale,
           48 * place.scale);
  return !tileShown(display, place) &&
         std::count_if(name.begin(), name.end(), [](uint32_t pixel) { return pixel != 0; }) > 1000;
}

// Up to 20 s for the title of a game that opens on one, or for the arena of one that does not;
// whether it was the title.
bool waitForTitle(Display* display, const Placement& place) {
  const Clock::time_point deadline = Clock::now() + 20s;
  while (!tileShown(display, place) && !titleShown(display, place) && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  return titleShown(display, place);
}

// Up to 20 s for the arena to show; whether it did. A game that opens on its title is asked for a
// match of two players with SPACE (a game without one reads nothing of it in a match).
bool waitForArena(Display* display, const Placement& place) {
  const Clock::time_point deadline = Clock::now() + 20s;
  while (!tileShown(display, place) && Clock::now() < deadline) {
    if (titleShown(display, place)) {
      sendKey(display, XK_space, true);
      sendKey(display, XK_space, false);
    }
    std::this_thread::sleep_for(20ms);
  }
  return tileShown(display, place);
}

// ESC, and the game's end awaited; stopped when it does not come. A game with a title goes back to
// it on the first ESC and ends on the second.
void leaveGame(Display* display, x11harness::Process& process) {
  for (int press = 0; press < 2 && !x11harness::waitForExit(process, press == 0 ? 0ms : 2s);
       ++press) {
    sendKey(display, XK_Escape, true);
    std::this_thread::sleep_for(100ms);
    sendKey(display, XK_Escape, false);
  }
  XCloseDisplay(display);
  if (!x11harness::waitForExit(process, 5s)) x11harness::stop(process);
}

struct Latencies {
  std::vector<double> ms;

  double at(double fraction) const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return -1;
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(fraction * sorted.size()));
    return sorted[index];
  }
};

// Left turns green in place: each press changes its picture at the next frame. A press lands
// at some moment of the game's frame, as a player's would; the pauses spread those moments evenly
// over two frames, in a shuffled order, so that the figures are those of presses at random moments
// without the scatter of a small random sample. The time from each press to the first changed
// pixel of green's canvas at its start place.
Latencies pressLeft(Display* display, const Placement& place, int presses) {
  Latencies latency;
  const int tankX = place.left + 488 * place.scale;
  const int tankY = place.top + 216 * place.scale;
  const int tankSize = 48 * place.scale;
  std::vector<double> pausesMs;
  for (int press = 0; press < presses; ++press) {
    pausesMs.push_back(70.0 + (press + 0.5) * 2.0 * FRAME_PERIOD_MS / presses);
  }
  std::shuffle(pausesMs.begin(), pausesMs.end(), std::mt19937(12345));
  for (const double pauseMs : pausesMs) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pauseMs));
    const std::vector<uint32_t> before = grab(display, tankX, tankY, tankSize, tankSize);
    const Clock::time_point sent = Clock::now();
    sendKey(display, XK_Left, true);
    bool changed = false;
    while (!changed && Clock::now() - sent < 1s) {
      changed = grab(display, tankX, tankY, tankSize, tankSize) != before;
    }
    const Clock::time_point seen = Clock::now();
    sendKey(display, XK_Left, false);
    if (changed)
      latency.ms.push_back(std::chrono::duration<double, std::milli>(seen - sent).count());
  }
  return latency;
}

struct Run {
  bool ok = false;
  std::string error;
  double titleCpu = -1;  // where the game opens on a title
  double matchCpu = -1;
  double resultCpu = -1;
  int threads = 0;
  long peakKb = 0;
  Latencies latency;
};

Run measure(const Options& options, const std::string& game, int width, int height) {
  Run run;
  x11harness::VirtualScreen screen;
  if (!screen.start(width, height)) {
    run.error = "Xvfb did not start";
    return run;
  }
  const x11harness::Environment environment = screen.environment();
  x11harness::Process process = x11harness::spawn(
      {"sh", "-c", "cd \"$0\" && exec \"$1\"", options.assets, game}, environment, false);
  if (process.pid <= 0) {
    run.error = "the game did not start";
    return run;
  }
  Display* display = XOpenDisplay(screen.display().c_str());
  if (display == nullptr) {
    x11harness::stop(process);
    run.error = "no connection to Xvfb";
    return run;
  }
  const Placement place = placementFor(width, height);
  if (waitForTitle(display, place)) {
    std::this_thread::sleep_for(1s);
    CpuReading reading;
    run.titleCpu = cpuPercent(process.pid, options.seconds, reading);
  }
  if (!waitForArena(display, place)) {
    run.error = "the arena did not show";
  } else {
    std::this_thread::sleep_for(1s);
    // Green turns in place all the while, so that every frame changes what is shown (blue keeps
    // its heading for the drive to the bird below).
    sendKey(display, XK_Left, true);
    CpuReading reading;
    run.matchCpu = cpuPercent(process.pid, options.seconds, reading);
    run.threads = reading.threads;
    sendKey(display, XK_Left, false);

    run.latency = pressLeft(display, place, options.presses);

    // Blue drives right onto the bird: the result screen, which then stands still.
    sendKey(display, XK_r, true);
    const Clock::time_point driving = Clock::now();
    while (tileShown(display, place) && Clock::now() - driving < 10s) {
      std::this_thread::sleep_for(10ms);
    }
    sendKey(display, XK_r, false);
    if (tileShown(display, place)) {
      run.error = "no result screen";
    } else {
      std::this_thread::sleep_for(1s);
      run.resultCpu = cpuPercent(process.pid, options.seconds, reading);
      run.peakKb = reading.peakKb;
      run.ok = true;
    }
  }
  leaveGame(display, process);
  return run;
}

struct PadRun {
  bool ok = false;
  std::string error;
  double noPad = -1;
  double stillPad = -1;
  double movingPad = -1;
};

// The probe's CPU over a span while every 20 ms the first pad's stick moves, when it is asked to.
double probeCpu(x11harness::Process& probe, double seconds, bool moveStick) {
  const std::optional<CpuReading> before = readCpu(probe.pid);
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (int step = 0; Clock::now() < end; ++step) {
    if (moveStick) x11harness::sendLine(probe, "axis 1 0 " + std::to_string(step % 2 * 30000));
    x11harness::readOutput(probe, 20ms);
  }
  const std::optional<CpuReading> after = readCpu(probe.pid);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!before || !after) return -1;
  return 100.0 * (after->seconds - before->seconds) / wall;
}

PadRun measurePads(const Options& options, int width, int height) {
  PadRun run;
  x11harness::VirtualScreen screen;
  if (!screen.start(width, height)) {
    run.error = "Xvfb did not start";
    return run;
  }
  x11harness::Process probe =
      x11harness::spawn({options.probe}, screen.environment(), true, -1, -1, {}, true);
  if (probe.pid <= 0 || !x11harness::waitForOutput(probe, "ready\n", 20s)) {
    x11harness::stop(probe);
    run.error = "the probe did not start";
    return run;
  }
  std::this_thread::sleep_for(1s);
  run.noPad = probeCpu(probe, options.seconds, false);
  const size_t from = probe.outText.size();
  x11harness::sendLine(probe, "attach");
  if (!x11harness::waitForOutput(probe, "attached 1\n", 20s, from)) {
    run.error = "no virtual pad";
  } else {
    std::this_thread::sleep_for(1s);
    run.stillPad = probeCpu(probe, options.seconds, false);
    run.movingPad = probeCpu(probe, options.seconds, true);
    run.ok = true;
  }
  x11harness::stop(probe);
  return run;
}

// --- Network play: one's own tank over the network, as a player feels it

// The game hosting in the window, the other player a headless game of the tests' that joins
// through a relay of round trip rtt and presses nothing: the time from a key to the first changed
// pixel of one's own tank, as measured in a game at one machine.
Latencies measureOverTheNetwork(const Options& options, int width, int height, double rtt,
                                std::string& error) {
  Latencies latency;
  x11harness::VirtualScreen screen;
  if (!screen.start(width, height)) {
    error = "Xvfb did not start";
    return latency;
  }
  x11harness::Process host = x11harness::spawn(
      {"sh", "-c", "cd \"$0\" && exec \"$1\" --host 0", options.assets, options.game},
      screen.environment(), true);
  std::string port;
  const std::regex waiting("on port ([0-9]+)");
  std::smatch match;
  for (const auto end = Clock::now() + 10s; port.empty() && Clock::now() < end;) {
    testsupport::readOutput(host, 20ms);
    if (std::regex_search(host.errText, match, waiting)) port = match[1].str();
  }
  testsupport::UdpRelay relay;
  testsupport::RelayFaults faults;
  faults.delayMs = rtt / 2;
  if (port.empty() || !relay.start(static_cast<uint16_t>(std::stoi(port)), faults)) {
    error = "the game did not wait for a player";
    x11harness::stop(host);
    return latency;
  }
  x11harness::Process join =
      x11harness::spawn({"sh", "-c", "cd \"$0\" && exec \"$1\" --join \"$2\" --real-clock",
                         options.assets, options.peer, "127.0.0.1:" + std::to_string(relay.port())},
                        x11harness::noDisplayEnvironment(), true);
  Display* display = XOpenDisplay(screen.display().c_str());
  const Placement place = placementFor(width, height);
  bool playing = false;
  for (const auto end = Clock::now() + 10s; !playing && Clock::now() < end;) {
    testsupport::readOutput(host, 20ms);
    playing = host.errText.find("playing green") != std::string::npos;
  }
  if (display == nullptr || !playing || !waitForArena(display, place)) {
    error = "the two games did not start playing";
  } else {
    std::this_thread::sleep_for(1s);
    latency = pressLeft(display, place, options.presses);
  }
  if (display != nullptr) leaveGame(display, host);
  x11harness::stop(host);
  x11harness::stop(join);
  relay.stop();
  return latency;
}

// --- What the sound costs

using Settings = std::vector<std::pair<std::string, std::string>>;

// The game's sound as each run has it.
struct SoundCase {
  const char* name;
  Settings settings;
  bool mute = false;  // M pressed once the arena shows
};

const Settings SOUND_ON = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};
const Settings SOUND_OFF = {{"SDL_AUDIODRIVER", "none-here"}};

x11harness::Process startGame(const std::string& game, const std::string& dir,
                              const x11harness::VirtualScreen& screen, const Settings& settings) {
  x11harness::Environment environment = screen.environment();
  for (const auto& setting : settings) environment.set.push_back(setting);
  return x11harness::spawn({"sh", "-c", "cd \"$0\" && exec \"$1\"", dir, game}, environment, false);
}

void tap(Display* display, KeySym key) {
  sendKey(display, key, true);
  std::this_thread::sleep_for(20ms);
  sendKey(display, key, false);
}

struct SoundRun {
  bool ok = false;
  std::string error;
  int matchesEnded = 0;
  double cpu = -1;
  double audioCpu = 0;  // of SDL's audio threads alone
  int threads = 0;
  long peakKb = 0;
};

// Both tanks circle (accelerate and turn held) and fire about four times a second; a match that
// ends (a shot finds the bird or a tank) is followed by the next at once.
SoundRun measureSound(const Options& options, int width, int height, const SoundCase& sound) {
  SoundRun run;
  x11harness::VirtualScreen screen;
  if (!screen.start(width, height)) {
    run.error = "Xvfb did not start";
    return run;
  }
  x11harness::Process process = startGame(options.game, options.assets, screen, sound.settings);
  Display* display = XOpenDisplay(screen.display().c_str());
  if (process.pid <= 0 || display == nullptr) {
    if (display != nullptr) XCloseDisplay(display);
    x11harness::stop(process);
    run.error = "the game did not start";
    return run;
  }
  const Placement place = placementFor(width, height);
  if (!waitForArena(display, place)) {
    run.error = "the arena did not show";
  } else {
    if (sound.mute) tap(display, XK_m);
    std::this_thread::sleep_for(1s);
    const KeySym held[] = {XK_Up, XK_Left, XK_r, XK_d};
    for (const KeySym key : held) sendKey(display, key, true);
    std::this_thread::sleep_for(1s);  // up to speed
    const double allBefore = threadSeconds(process.pid, "");
    const double audioBefore = threadSeconds(process.pid, "SDLAudio");
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(options.seconds));
    for (int step = 0; Clock::now() < end; ++step) {
      if (step % 5 == 0) {
        tap(display, XK_Control_L);
        tap(display, XK_a);
      }
      if (!tileShown(display, place)) {
        tap(display, XK_space);
        ++run.matchesEnded;
      }
      std::this_thread::sleep_for(40ms);
    }
    const std::optional<CpuReading> after = readCpu(process.pid);
    const double allAfter = threadSeconds(process.pid, "");
    const double audioAfter = threadSeconds(process.pid, "SDLAudio");
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    for (const KeySym key : held) sendKey(display, key, false);
    if (after) {
      run.cpu = 100.0 * (allAfter - allBefore) / wall;
      run.audioCpu = 100.0 * (audioAfter - audioBefore) / wall;
      run.threads = after->threads;
      run.peakKb = after->peakKb;
      run.ok = true;
    } else {
      run.error = "no reading of the game's CPU";
    }
  }
  leaveGame(display, process);
  return run;
}

// From starting the game to its first picture on the screen (the arena, or the title of a game that
// opens on one), in milliseconds; -1 on failure.
double firstFrameMs(const Options& options, const std::string& dir, const Settings& settings) {
  x11harness::VirtualScreen screen;
  if (!screen.start(640, 480)) return -1;
  Display* display = XOpenDisplay(screen.display().c_str());
  if (display == nullptr) return -1;
  const Clock::time_point started = Clock::now();
  x11harness::Process process = startGame(options.game, dir, screen, settings);
  const Placement place = placementFor(640, 480);
  bool shown = false;
  while (!shown && Clock::now() - started < 20s) {
    shown = tileShown(display, place) || titleShown(display, place);
    if (!shown) std::this_thread::sleep_for(1ms);
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  leaveGame(display, process);
  return shown ? ms : -1;
}

double middle(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The game's assets with each of its sounds replaced by ten seconds of 44.1 kHz stereo: the most a
// player's file may hold, and to be converted to the mixer's rate.
bool makeLongSounds(const std::string& assets, const testsupport::TempDir& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(assets, error)) {
    if (entry.is_regular_file()) {
      std::filesystem::copy_file(entry.path(), dir.path / entry.path().filename(), error);
    }
  }
  std::vector<int16_t> samples(2 * 44100 * 10);
  uint32_t seed = 1;
  for (int16_t& sample : samples) {
    seed = seed * 1664525u + 1013904223u;
    sample = static_cast<int16_t>(seed >> 19);
  }
  const testsupport::Bytes file =
      testsupport::wavFile({1, 2, 44100, 16}, testsupport::pcm16(samples));
  for (const char* name : {"start.wav", "fire.wav", "shot_wall.wav", "explosion.wav", "bird.wav",
                           "tanks_touch.wav", "tank_wall.wav", "engine.wav"}) {
    if (!testsupport::writeFile(dir.file(name), file)) return false;
  }
  return !error;
}

int measureSoundCost(const Options& options) {
  int failures = 0;
  const std::vector<SoundCase> cases = {
      {"sound on", SOUND_ON, false}, {"muted", SOUND_ON, true}, {"no device", SOUND_OFF, false}};
  constexpr int TURNS = 5;
  std::printf(
      "sound, 1920 x 1080, both engines running and shots flying, %.0f s of each, %d turns:\n",
      options.seconds, TURNS);
  std::vector<std::vector<double>> cpu(cases.size());
  std::vector<std::vector<double>> audioCpu(cases.size());
  std::vector<SoundRun> last(cases.size());
  for (int turn = 0; turn < TURNS; ++turn) {
    for (size_t k = 0; k < cases.size(); ++k) {
      last[k] = measureSound(options, 1920, 1080, cases[k]);
      if (last[k].ok) {
        cpu[k].push_back(last[k].cpu);
        audioCpu[k].push_back(last[k].audioCpu);
      } else {
        std::printf("  %s failed: %s\n", cases[k].name, last[k].error.c_str());
        ++failures;
      }
    }
  }
  for (size_t k = 0; k < cases.size(); ++k) {
    std::vector<double> sorted = cpu[k];
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "  %-9s match CPU %5.2f%% (median; %.2f to %.2f)  SDL's audio thread %.2f%%  threads %d  "
        "peak RSS %.1f MB  (%d matches ended in the last run)\n",
        cases[k].name, middle(cpu[k]), sorted.empty() ? -1 : sorted.front(),
        sorted.empty() ? -1 : sorted.back(), middle(audioCpu[k]), last[k].threads,
        last[k].peakKb / 1024.0, last[k].matchesEnded);
  }
  std::printf("  sound on over no device: %+.2f points of one core; muted over no device: %+.2f\n",
              middle(cpu[0]) - middle(cpu[2]), middle(cpu[1]) - middle(cpu[2]));

  testsupport::TempDir longSounds("bench-sounds");
  const testsupport::SilentServer server(longSounds.file("pulse"));
  const Settings hanging = {{"SDL_AUDIODRIVER", "pulseaudio"},
                            {"PULSE_SERVER", "unix:" + longSounds.file("pulse")}};
  const bool haveLong = makeLongSounds(options.assets, longSounds);
  struct Start {
    const char* name;
    std::string dir;
    Settings settings;
  };
  const std::vector<Start> starts = {
      {"no device", options.assets, SOUND_OFF},
      {"sound on", options.assets, SOUND_ON},
      {"8 x 10 s files", haveLong ? longSounds.path.string() : options.assets, SOUND_ON},
      {"server hangs", options.assets, hanging}};
  constexpr int LAUNCHES = 7;
  std::printf("start to first frame, 640 x 480, median of %d launches each:\n", LAUNCHES);
  std::vector<double> medians;
  for (const Start& start : starts) {
    std::vector<double> ms;
    for (int launch = 0; launch < LAUNCHES; ++launch) {
      const double took = firstFrameMs(options, start.dir, start.settings);
      if (took >= 0) ms.push_back(took);
    }
    if (ms.empty()) ++failures;
    medians.push_back(middle(ms));
    std::printf("  %-15s %7.1f ms  (ratio to no device %.2f)\n", start.name, medians.back(),
                medians.back() / medians.front());
  }
  return failures;
}

bool showSamples = false;

void printRun(const char* name, const Run& run) {
  if (!run.ok) {
    std::printf("  %-9s failed: %s\n", name, run.error.c_str());
    return;
  }
  const Latencies& l = run.latency;
  std::printf(
      "  %-9s match CPU %6.1f%%  result screen CPU %5.1f%%  threads %3d  peak RSS %6.1f MB\n"
      "            key to pixel over %zu presses: min %.1f  median %.1f  p90 %.1f  max %.1f ms\n",
      name, run.matchCpu, run.resultCpu, run.threads, run.peakKb / 1024.0, l.ms.size(), l.at(0),
      l.at(0.5), l.at(0.9), l.at(1.0));
  if (run.titleCpu >= 0) std::printf("            title screen CPU %5.1f%%\n", run.titleCpu);
  if (showSamples) {
    std::vector<double> sorted = l.ms;
    std::sort(sorted.begin(), sorted.end());
    for (double v : sorted) std::printf("%.1f ", v);
    std::printf("\n");
  }
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--game" && hasValue) {
      options.game = argv[++i];
    } else if (arg == "--baseline" && hasValue) {
      options.baseline = argv[++i];
    } else if (arg == "--probe" && hasValue) {
      options.probe = argv[++i];
    } else if (arg == "--peer" && hasValue) {
      options.peer = argv[++i];
    } else if (arg == "--assets" && hasValue) {
      options.assets = argv[++i];
    } else if (arg == "--seconds" && hasValue) {
      options.seconds = std::stod(argv[++i]);
    } else if (arg == "--presses" && hasValue) {
      options.presses = std::stoi(argv[++i]);
    } else if (arg == "--samples") {
      showSamples = true;
    } else if (arg == "--sound-only") {
      options.soundOnly = true;
    } else if (arg.rfind("--benchmark_", 0) != 0) {
      return false;  // Google Benchmark's flags, passed to every benchmark, mean nothing here
    }
  }
  // The game starts in the assets folder: every path must hold from there.
  for (std::string* path :
       {&options.game, &options.baseline, &options.assets, &options.probe, &options.peer}) {
    if (path->empty()) continue;
    char* absolute = realpath(path->c_str(), nullptr);
    if (absolute == nullptr) return false;
    *path = absolute;
    std::free(absolute);
  }
  return !options.game.empty() && !options.assets.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: bench_display --game GAME --assets DIR [--baseline GAME] [--probe PROBE] "
                 "[--peer NET_PEER] [--seconds S] [--presses N] [--samples] [--sound-only]\n");
    return 2;
  }
  const std::string missing = x11harness::missingTools({"Xvfb", "sh"});
  if (!missing.empty()) {
    std::printf("display benchmark skipped: needs %s\n", missing.c_str());
    return 0;
  }
  std::printf(
      "floor of the key-to-pixel latency: the frame's wait for its next key read, uniform "
      "over one %.1f ms frame: median %.1f, p90 %.1f, max %.1f ms\n",
      FRAME_PERIOD_MS, FRAME_PERIOD_MS * 0.5, FRAME_PERIOD_MS * 0.9, FRAME_PERIOD_MS);
  int failures = 0;
  if (options.soundOnly) return measureSoundCost(options) == 0 ? 0 : 1;
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1024, 768}}) {
    std::printf("%d x %d, %.0f s of each:\n", width, height, options.seconds);
    const Run now = measure(options, options.game, width, height);
    printRun("this", now);
    failures += now.ok ? 0 : 1;
    if (options.baseline.empty()) continue;
    const Run before = measure(options, options.baseline, width, height);
    printRun("baseline", before);
    if (now.ok && before.ok) {
      std::printf(
          "  ratio this / baseline: match CPU %.2f, result screen CPU %.3f, median latency "
          "%.2f\n",
          now.matchCpu / before.matchCpu, now.resultCpu / before.resultCpu,
          now.latency.at(0.5) / before.latency.at(0.5));
    }
  }
  if (!options.peer.empty()) {
    std::printf(
        "network play, 1024 x 768, the game hosting, key to the first changed pixel of its "
        "own tank, beside the game at one machine:\n");
    const Run alone = measure(options, options.game, 1024, 768);
    if (alone.ok) {
      std::printf("  at one machine: median %.1f, p90 %.1f, max %.1f ms\n", alone.latency.at(0.5),
                  alone.latency.at(0.9), alone.latency.at(1.0));
    }
    for (const double rtt : {0.0, 60.0, 150.0, 250.0}) {
      std::string error;
      const Latencies over = measureOverTheNetwork(options, 1024, 768, rtt, error);
      if (!error.empty() || over.ms.empty()) {
        std::printf("  round trip %.0f ms: failed: %s\n", rtt, error.c_str());
        ++failures;
        continue;
      }
      std::printf(
          "  round trip %3.0f ms: median %.1f, p90 %.1f, max %.1f ms; median / one "
          "machine's %.2f\n",
          rtt, over.at(0.5), over.at(0.9), over.at(1.0),
          alone.ok ? over.at(0.5) / alone.latency.at(0.5) : 0.0);
    }
  }
  failures += measureSoundCost(options);
  if (!options.probe.empty()) {
    std::printf("a gamepad attached, 1920 x 1080, the probe sitting still, %.0f s of each:\n",
                options.seconds);
    const PadRun pads = measurePads(options, 1920, 1080);
    if (pads.ok) {
      std::printf(
          "  CPU without a pad %.2f%%, with a virtual pad %.2f%%, its stick moving %.2f%%\n",
          pads.noPad, pads.stillPad, pads.movingPad);
    } else {
      std::printf("  failed: %s\n", pads.error.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
