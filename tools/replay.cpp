// replay: runs the real game on the headless backend with keys from a script and prints, frame by
// frame, the state that matters as JSON lines. The virtual clock makes every run of one script
// give the same output.
//
//   replay [--screen N OUT.pam] [--audio OUT.wav] [--computer COLOUR[:LEVEL]]...
//          [--host PORT | --join HOST[:PORT]] [--meet HOST[:PORT]]
//          [--relay USER:PASSWORD@HOST[:PORT]] [--nobody-ms MS] SCRIPT
//
// SCRIPT holds one step a line, "MS [KEY ...]": the keys are held for MS milliseconds of the
// virtual clock, the steps following each other from 0. Keys are set-1 scan codes or the names
// esc space up down left right ctrl r f d g a. "#" starts a comment. Lines end with LF, CR LF or
// CR alone. After the last step ESC is held, so every run ends.
//
// Frames are numbered from 1 in the order they start; a frame that ESC ends at its start counts as
// started but prints nothing, and one that ends a match prints its result instead of its line.
// --screen N (from 1) writes the screen as it stands once frame N is over: that frame's picture,
// the result screen when the frame ended a match, or, when ESC ended it at its start, the screen
// as the frame before left it. A run that ends before frame N starts writes no screen and exits
// with status 1. Bad usage or an unreadable script: status 2, and so for an output that is the
// script itself. Each output is written beside its path and renamed over it once whole.
//
// The game's sound runs as in the game. A frame's line, and a result record, end with "sounds":
// the names of the sounds started in that frame ("fire" for fire.wav), in the order they started
// (absent when none did). --audio writes the whole run's sound as the mixer plays it over the
// virtual clock, a 48 kHz stereo 16-bit WAV that is the same on every run of the script.
//
// --computer lets the computer play a colour (green or blue, at easy, normal or hard; normal when
// left out), as the game's own option does; given twice, once for each colour, it plays both. The
// script's keys of that colour then do nothing. The computer's dice are thrown from the number of
// the match in the run, so the same script gives the same trace on every run.
//
// --host and --join play the game over the network as the game itself does, the script's keys
// being this machine's player's: the virtual clock still times the game, the network waits take
// real time. PORT 0 lets the system choose the port (the line on stderr names it). --meet and
// --relay name the meeting point and the relay as the controls file's net.meet and net.relay do
// for the game (which the headless backend reads none of): a host then waits under a code as
// well, and --join takes one; --nobody-ms is how long a joiner by a code looks for its host.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "match/actions.h"
#include "pam.h"
#include "platform/audio/sound.h"
#include "platform/audio/wav.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"

namespace {

constexpr const char* PROGRAM = "replay";
constexpr const char* ABOUT =
    "Plays the game on the headless backend with the keys of SCRIPT and prints each frame.";

struct KeyName {
  const char* name;
  int code;
};

constexpr KeyName KEY_NAMES[] = {
    {"esc", KEY_ESC},   {"space", KEY_SPACE}, {"up", KEY_UP},     {"down", KEY_DOWN},
    {"left", KEY_LEFT}, {"right", KEY_RIGHT}, {"ctrl", KEY_CTRL}, {"r", KEY_R},
    {"f", KEY_F},       {"d", KEY_D},         {"g", KEY_G},       {"a", KEY_A},
};

constexpr int HIGHEST_KEY_CODE = 127;
// A script of a whole match is a few kilobytes; this only keeps a wrong file from filling memory.
constexpr size_t SCRIPT_LIMIT = size_t{64} << 20;

// The screen the game opens, as headless::screenPixels gives it.
constexpr uint32_t SCREEN_WIDTH = 640;
constexpr uint32_t SCREEN_HEIGHT = 480;

struct Replay {
  int framesStarted = 0;
  double frameStartMs = 0.0;
  long screenFrame = -1;  // the frame after which the screen is written; -1 for none
  const char* screenPath = nullptr;
  bool screenWritten = false;
  const char* audioPath = nullptr;
  size_t soundsListed = 0;              // the starts already printed
  const char* inputsOutPath = nullptr;  // --write-inputs
  std::string inputsOut;                // the lines written so far
  const char* inputsInPath = nullptr;   // --play-inputs
  std::vector<TickInput> inputsIn;
};

Replay replay;
RunSetup setup;

int keyCode(const std::string& word) {
  for (const KeyName& key : KEY_NAMES) {
    if (word == key.name) return key.code;
  }
  char* end = nullptr;
  errno = 0;
  const long code = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || errno != 0 || code < 1 || code > HIGHEST_KEY_CODE) return -1;
  return static_cast<int>(code);
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) result.push_back(line.substr(i, j - i));
    i = j;
  }
  return result;
}

// The script file, by device and inode, so that no output is written over it.
struct FileIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity scriptIdentity;

bool isTheScript(const char* path) {
  struct stat info {};
  return scriptIdentity.known && stat(path, &info) == 0 && info.st_dev == scriptIdentity.device &&
         info.st_ino == scriptIdentity.inode;
}

// Whether neither output is the script itself (by another name or a link, too); a message on
// stderr for one that is.
bool outputsSpareTheScript() {
  for (const char* output : {replay.screenPath, replay.audioPath, replay.inputsOutPath}) {
    if (output != nullptr && isTheScript(output)) {
      std::fprintf(stderr, "replay: %s is the script itself\n", output);
      return false;
    }
  }
  return true;
}

// The script as back-to-back spans from 0, ESC held after the last. Lines end with LF, CR LF or
// CR alone. False, with a message on stderr, for an unreadable file, a line that is not a step, or
// an output that would be written over the script.
//
// Each line costs a span (40 bytes) and its keys (a block of its own for one key or more, some 32
// bytes), besides the file itself while it is read.
bool readScript(const char* path, std::vector<headless::KeySpan>& spans) {
  const platform::FileText file = platform::readTextFile(path, SCRIPT_LIMIT);
  if (!file.found || !file.problem.empty()) {
    std::fprintf(stderr, "replay: cannot read %s%s%s\n", path, file.problem.empty() ? "" : ": ",
                 file.problem.c_str());
    return false;
  }
  struct stat info {};
  if (stat(path, &info) == 0) scriptIdentity = {true, info.st_dev, info.st_ino};
  if (!outputsSpareTheScript()) return false;
  const std::string_view text = file.text;

  double now = 0.0;
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    ++lineNumber;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    // The words are read as C strings: a NUL would cut the word it is in short.
    if (line.find('\0') != std::string::npos) {
      std::fprintf(stderr, "replay: %s:%d: the line holds a NUL byte\n", path, lineNumber);
      return false;
    }
    const std::vector<std::string> parts = words(line);
    if (parts.empty()) continue;

    char* numberEnd = nullptr;
    const double ms = std::strtod(parts[0].c_str(), &numberEnd);
    if (*numberEnd != '\0' || !std::isfinite(ms) || ms < 0.0) {
      std::fprintf(stderr, "replay: %s:%d: a step starts with its milliseconds\n", path,
                   lineNumber);
      return false;
    }
    headless::KeySpan span{now, now + ms, {}};
    for (size_t k = 1; k < parts.size(); ++k) {
      const int code = keyCode(parts[k]);
      if (code < 0) {
        std::fprintf(stderr, "replay: %s:%d: unknown key '%s'\n", path, lineNumber,
                     parts[k].c_str());
        return false;
      }
      span.keys.push_back(code);
    }
    now += ms;
    spans.push_back(std::move(span));
  }
  spans.push_back({now, std::numeric_limits<double>::infinity(), {KEY_ESC}});
  return true;
}

// --- The ticks' inputs as text: one line a tick, "TICK GREEN BLUE ESC SPACE", each tank's five
// actions (left, right, accelerate, brake, fire) as 0s and 1s.

constexpr const char* INPUTS_HEADER =
    "# tick green blue esc space (left right accelerate brake fire)";

std::string actionsText(const TankInputs& tank) {
  std::string text;
  for (const bool down : {tank.turnLeft, tank.turnRight, tank.accelerate, tank.brake, tank.fire}) {
    text += down ? '1' : '0';
  }
  return text;
}

bool actionsOf(const std::string& word, TankInputs& tank) {
  if (word.size() != 5 || word.find_first_not_of("01") != std::string::npos) return false;
  tank = {word[0] == '1', word[1] == '1', word[2] == '1', word[3] == '1', word[4] == '1'};
  return true;
}

// The ticks of a file --write-inputs wrote, in order from tick 0. False, with a message on stderr,
// for anything else.
bool readInputs(const char* path, std::vector<TickInput>& ticks) {
  struct stat info {};
  if (stat(path, &info) == 0) scriptIdentity = {true, info.st_dev, info.st_ino};
  if (!outputsSpareTheScript()) return false;
  const platform::FileText file = platform::readTextFile(path, SCRIPT_LIMIT);
  if (!file.found || !file.problem.empty()) {
    std::fprintf(stderr, "replay: cannot read %s%s%s\n", path, file.problem.empty() ? "" : ": ",
                 file.problem.c_str());
    return false;
  }
  size_t start = 0;
  int lineNumber = 0;
  while (start < file.text.size()) {
    size_t end = file.text.find('\n', start);
    if (end == std::string::npos) end = file.text.size();
    std::string line = file.text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> parts = words(line);
    if (parts.empty()) continue;
    TickInput input{};
    const bool read = parts.size() == 5 && parts[0] == std::to_string(ticks.size()) &&
                      actionsOf(parts[1], input.tanks[COLOUR_GREEN]) &&
                      actionsOf(parts[2], input.tanks[COLOUR_BLUE]) &&
                      (parts[3] == "0" || parts[3] == "1") && (parts[4] == "0" || parts[4] == "1");
    if (!read) {
      std::fprintf(stderr, "replay: %s:%d: a line is \"TICK GREEN BLUE ESC SPACE\", tick by tick\n",
                   path, lineNumber);
      return false;
    }
    input.esc = parts[3] == "1";
    input.space = parts[4] == "1";
    ticks.push_back(input);
  }
  return true;
}

// With --play-inputs, the file's inputs in place of the devices', and ESC once they run out. The
// mute is the devices' own and is neither written nor read.
void playedInputs(void*, long tick, TickInput& input) {
  if (replay.inputsInPath == nullptr) return;
  const bool mute = input.mute;
  input = static_cast<size_t>(tick) < replay.inputsIn.size()
              ? replay.inputsIn[static_cast<size_t>(tick)]
              : TickInput{};
  if (static_cast<size_t>(tick) >= replay.inputsIn.size()) input.esc = true;
  input.mute = mute;
}

// Every tick's inputs as they were played (over the network, as both machines confirmed them).
void writeInputs(void*, long tick, const TickInput& input) {
  if (replay.inputsOutPath == nullptr) return;
  char line[64];
  std::snprintf(
      line, sizeof line, "%ld %s %s %d %d\n", tick, actionsText(input.tanks[COLOUR_GREEN]).c_str(),
      actionsText(input.tanks[COLOUR_BLUE]).c_str(), input.esc ? 1 : 0, input.space ? 1 : 0);
  replay.inputsOut += line;
}

// Writes an output whole through write: into a new file beside it, renamed over it once complete,
// so that a run that fails leaves what was there, and a reader never sees half a file. What is
// not a plain file (a pipe, /dev/null) is written into as it stands. Never the script: it ends
// the run with status 1, as a failed write does.
void writeOutput(const char* path, const std::function<bool(std::FILE*)>& write) {
  const auto fail = [path](const char* why) {
    std::fprintf(stderr, "replay: cannot write %s%s\n", path, why);
    std::exit(1);
  };
  if (isTheScript(path)) fail(": it is the script itself");
  struct stat info {};
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) fail("");
    const bool ok = write(file);
    if (std::fclose(file) != 0 || !ok) fail("");
    return;
  }
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) fail("");
  // As fopen would have made it: readable by whoever the umask lets read it.
  const mode_t mask = umask(0);
  umask(mask);
  std::FILE* file = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) close(fd);
  const bool ok = file != nullptr && write(file);
  const bool closed = file != nullptr && std::fclose(file) == 0;
  if (!ok || !closed || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    fail("");
  }
}

void writeScreen() {
  replay.screenWritten = true;
  writeOutput(replay.screenPath, [](std::FILE* file) {
    return writePam(file, headless::screenPixels(), SCREEN_WIDTH, SCREEN_HEIGHT,
                    size_t{SCREEN_WIDTH} * 4);
  });
}

void printTank(const char* name, const Tank& tank) {
  std::printf("\"%s\":{\"x\":%.17g,\"y\":%.17g,\"speed\":%.17g,\"heading\":%d,\"anim\":%d}", name,
              tank.x, tank.y, tank.speed, static_cast<int>(tank.heading),
              static_cast<int>(tank.animCounter));
}

void printShots(const char* name, const Shot (&pool)[SHOT_POOL_SIZE]) {
  std::printf("\"%s\":[", name);
  bool first = true;
  for (int i = 0; i <= SHOT_POOL_LAST; ++i) {
    if (pool[i].active == 0) continue;
    std::printf("%s[%d,%.17g,%.17g,%d]", first ? "" : ",", i, pool[i].x, pool[i].y,
                static_cast<int>(pool[i].heading));
    first = false;
  }
  std::printf("]");
}

// The sounds started since the last line, as the line's last field.
void printSounds() {
  const std::vector<headless::SoundStart>& starts = headless::soundStarts();
  if (replay.soundsListed < starts.size()) {
    std::printf(",\"sounds\":[");
    for (size_t k = replay.soundsListed; k < starts.size(); ++k) {
      // A sound by its file's name without ".wav": plain ASCII without quotes or backslashes.
      const std::string& file = starts[k].name;
      const std::string name = file.substr(0, file.rfind('.'));
      std::printf("%s\"%s\"", k > replay.soundsListed ? "," : "", name.c_str());
    }
    std::printf("]");
  }
  replay.soundsListed = starts.size();
}

void writeAudio() {
  const std::vector<int16_t>& samples = headless::recordedSound();
  const std::vector<uint8_t> bytes =
      platform::audio::encodeWav(samples.data(), samples.size() / 2, 2, platform::audio::MIX_RATE);
  writeOutput(replay.audioPath, [&bytes](std::FILE* file) {
    return !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  });
}

void frameStarted(void*, const MatchState&) {
  // The screen stays as the last frame (or its result screen) left it until this frame clears it.
  if (!replay.screenWritten && replay.screenPath != nullptr &&
      replay.framesStarted == replay.screenFrame) {
    writeScreen();
  }
  ++replay.framesStarted;
  replay.frameStartMs = headless::clockMs();
}

void frameCompleted(void*, const MatchState& state, const StepResult&, int fps) {
  std::printf("{\"frame\":%d,\"t\":%.17g,", replay.framesStarted, replay.frameStartMs);
  printTank("green", state.green);
  std::printf(",");
  printTank("blue", state.blue);
  std::printf(",");
  printShots("greenShots", state.greenShots);
  std::printf(",");
  printShots("blueShots", state.blueShots);
  std::printf(",\"fps\":%d", fps);
  printSounds();
  std::printf("}\n");
}

void matchEnded(void*, const MatchState&, const StepResult& step) {
  const Outcome& outcome = outcomeOf(step.outcome);
  // The messages are plain ASCII without quotes or backslashes; the trace numbers the winner 1 for
  // green and 2 for blue.
  std::printf("{\"result\":\"%s\",\"winner\":%d,\"frame\":%d", outcome.message,
              static_cast<int>(outcome.winner) + 1, replay.framesStarted);
  printSounds();
  std::printf("}\n");
}

int programEnded(int code) {
  if (replay.inputsOutPath != nullptr) {
    const std::string text = std::string(INPUTS_HEADER) + "\n" + replay.inputsOut;
    writeOutput(replay.inputsOutPath, [&text](std::FILE* file) {
      return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
  }
  if (replay.audioPath != nullptr) writeAudio();
  if (replay.screenPath != nullptr && !replay.screenWritten) {
    if (replay.framesStarted < replay.screenFrame) {
      std::printf("{\"exit\":%d}\n", code);
      std::fflush(stdout);
      std::fprintf(stderr, "replay: the run ended before frame %ld\n", replay.screenFrame);
      return 1;
    }
    writeScreen();
  }
  std::printf("{\"exit\":%d}\n", code);
  std::fflush(stdout);
  return code;
}

const DriverWatch WATCH = {nullptr,      nullptr,        playedInputs, writeInputs,
                           frameStarted, frameCompleted, matchEnded};

int replayGame() {
  const int status = programEnded(exitStatusOf(runMatches(setup)));
  // The meeting and the path across the internet run threads of their own, which end with it.
  net::closeSession(setup.session);
  return status;
}

// --- The options of replay's own, beside the game's

bool takeScreen(void* target, const char* frame, const char* path, char* problem) {
  Replay& options = *static_cast<Replay*>(target);
  char* end = nullptr;
  errno = 0;
  options.screenFrame = std::strtol(frame, &end, 10);
  if (frame[0] == '\0' || *end != '\0' || errno != 0 || options.screenFrame < 1) {
    std::snprintf(problem, PROBLEM_SIZE, "--screen takes a frame from 1, not '%s'", frame);
    return false;
  }
  options.screenPath = path;
  return true;
}

bool takeAudio(void* target, const char* path, char* problem) {
  Replay& options = *static_cast<Replay*>(target);
  if (options.audioPath != nullptr) {
    std::snprintf(problem, PROBLEM_SIZE, "--audio goes once");
    return false;
  }
  options.audioPath = path;
  return true;
}

bool takeOnce(const char*& into, const char* name, const char* value, char* problem) {
  if (into != nullptr) {
    std::snprintf(problem, PROBLEM_SIZE, "%s goes once", name);
    return false;
  }
  into = value;
  return true;
}

bool takeWriteInputs(void* target, const char* path, char* problem) {
  return takeOnce(static_cast<Replay*>(target)->inputsOutPath, "--write-inputs", path, problem);
}

bool takePlayInputs(void* target, const char* path, char* problem) {
  return takeOnce(static_cast<Replay*>(target)->inputsInPath, "--play-inputs", path, problem);
}

constexpr Option REPLAY_OPTIONS[] = {
    {"--screen", "N", "writes the screen as it stands after frame N as PAM", nullptr, false,
     "OUT.pam", takeScreen},
    {"--audio", "OUT.wav", "writes the run's sound as a 48 kHz stereo WAV", takeAudio},
    {"--write-inputs", "OUT.txt",
     "writes every tick's inputs as they were played, one\n"
     "line a tick",
     takeWriteInputs},
    {"--play-inputs", "IN.txt",
     "plays the ticks' inputs that --write-inputs wrote,\n"
     "in place of a script",
     takePlayInputs},
};

int usageError(std::span<const OptionGroup> groups, const char* problem) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, problem);
  printUsage(stderr, PROGRAM, groups, "SCRIPT", ABOUT);
  return USAGE_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
  GameOptions game;
  game.session.programName = PROGRAM;
  const OptionGroup groups[] = {
      {REPLAY_OPTIONS, &replay}, {gameOptions(), &game}, {meetingOptions(), &game}};
  char problem[PROBLEM_SIZE] = {};
  const char* operands[1] = {};
  size_t operandCount = 0;
  if (!readOptions(argc, argv, groups, operands, operandCount, problem) ||
      !checkGameOptions(game, problem)) {
    return usageError(groups, problem);
  }
  if (game.help) {
    printUsage(stdout, PROGRAM, groups, "SCRIPT", ABOUT);
    return 0;
  }
  const bool played = replay.inputsInPath != nullptr;
  if (operandCount != (played ? 0u : 1u)) {
    return usageError(groups,
                      played ? "--play-inputs goes without a script" : "a script to play, one");
  }
  if (played && game.network) return usageError(groups, "--play-inputs is a game of one machine");

  std::vector<headless::KeySpan> spans;
  if (played ? !readInputs(replay.inputsInPath, replay.inputsIn)
             : !readScript(operands[0], spans)) {
    return 2;
  }
  headless::resetClock();
  headless::setKeyScript(std::move(spans));
  static Computers computers;
  if (!buildRun(game, computers, setup)) return net::EXIT_NO_GAME;
  setup.watch = &WATCH;
  headless::recordSound(replay.audioPath != nullptr);
  return runProgram(replayGame);
}
