// The controls file: plain text that rebinds the game's inputs, one action a line, and holds the
// sound's settings,
//
//   green.fire = Right Shift, Keypad 0, pad1:a, pad1:righttrigger   # a comment
//   sound.volume = 60
//
// Keys go by the window system's names for them, pad inputs as padN:BUTTON, padN:-AXIS or
// padN:+AXIS (a trigger by its name alone). Case and white space do not count; a name holding a
// comma, '#' or '=' goes in double quotes (","). A line replaces all of its action's defaults,
// pads' included. Pure code, apart from loadControls, which reads the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/bindings.h"

namespace platform {

// What the backend's window system calls keys and pad controls. The lookups take names as
// normalizedName leaves them and give -1 for a name they do not know; an axis is looked up
// without its side. The namers give "" for a key without a name.
struct InputNames {
  int (*keyOfName)(std::string_view name);
  int (*padButtonOfName)(std::string_view name);
  int (*padAxisOfName)(std::string_view name);
  std::string (*nameOfKey)(int key);
  std::string (*nameOfPadButton)(int button);
  std::string (*nameOfPadAxis)(int axis);
};

// Lower case, white space gone: how names are compared.
std::string normalizedName(std::string_view name);

// The words the controls file takes for a physical input ("Right Shift", "pad1:a",
// "pad2:-leftx", "\",\""); "" for a key that has no name.
std::string inputName(int input, const InputNames& names);

struct ControlsProblem {
  int line;  // from 1
  std::string text;
};

// The problems of a file: every one counted, the first few kept (a file of junk has one a line).
struct ControlsProblems {
  size_t keep = SIZE_MAX;
  std::vector<ControlsProblem> kept;  // in line order
  size_t count = 0;
};

// The sound's settings, which the file may set with lines of their own ("sound.volume = 60").
struct SoundSettings {
  int volume = 80;         // 0 to 100
  int bufferFrames = 512;  // sample frames a callback of the device fills: 256, 512, 1024, 2048
  int volumeLine = 0;      // the file's line of each, 0 for the default
  int bufferLine = 0;
};
inline constexpr const char* SOUND_VOLUME_SETTING = "sound.volume";
inline constexpr const char* SOUND_BUFFER_SETTING = "sound.buffer";
inline constexpr int SOUND_VOLUME_MAX = 100;
inline constexpr int SOUND_BUFFER_CHOICES[] = {256, 512, 1024, 2048};

// The language of the program's texts, which the file may set with a line of its own
// ("language = en"): an index into LANGUAGE_CHOICES, whose first is the default.
inline constexpr const char* LANGUAGE_SETTING = "language";
inline constexpr const char* LANGUAGE_CHOICES[] = {"sr", "en"};
struct LanguageSetting {
  int choice = 0;
  int line = 0;  // the file's line, 0 for the default
};

// The servers by which two games meet and play across the internet, which the file may name:
//   net.meet  = HOST[:PORT]                  the MQTT broker where they swap their addresses
//   net.relay = USER:PASSWORD@HOST[:PORT]    the TURN relay for the NATs that will not open
// Each "" for none, as by default. The values are kept as written, a password's case included;
// one holding a comma or '#' goes in double quotes as a whole. The relay's password is never
// printed: shownRelay hides it, and a problem with the line never quotes it.
inline constexpr const char* NET_MEET_SETTING = "net.meet";
inline constexpr const char* NET_RELAY_SETTING = "net.relay";
inline constexpr uint16_t DEFAULT_RELAY_PORT = 3478;  // TURN's own
struct ServerSettings {
  std::string meet;
  std::string relay;
  int meetLine = 0;  // the file's line of each, 0 for the default
  int relayLine = 0;
};

// HOST or HOST:PORT, [IPV6] or [IPV6]:PORT, or an IPv6 address alone; port 0 when none is given.
bool readServerAddress(std::string_view text, std::string& host, uint16_t& port);

// The relay's setting in parts, the port DEFAULT_RELAY_PORT when none is given; false when it is
// not USER:PASSWORD@HOST[:PORT].
struct RelayAccount {
  std::string user;
  std::string password;
  std::string host;
  uint16_t port = DEFAULT_RELAY_PORT;
};
bool readRelayAccount(std::string_view text, RelayAccount& account);

// The relay's setting fit to be shown: USER:***@HOST[:PORT] ("" for none, "***" for anything that
// is not a relay's setting).
std::string shownRelay(std::string_view relay);

// A whole number the program lets the controls file set ("net.delay = 1"), from min to max.
struct SettingEntry {
  const char* name;
  int min;
  int max;
  int byDefault;
};
using SettingTable = std::span<const SettingEntry>;
inline constexpr size_t MAX_SETTINGS = 8;

// The program's settings as a file sets them: each entry's value (its default where the file says
// nothing) and the file's line of it (0 for none).
struct ProgramSettings {
  int values[MAX_SETTINGS] = {};
  int lines[MAX_SETTINGS] = {};
};
ProgramSettings defaultSettings(SettingTable table);

// The bindings that the file's text makes of the defaults, and its settings into sound, program,
// language and servers when they are given. Every line that cannot be used leaves a problem and
// changes nothing: its action keeps its defaults, its setting its default. What a used line names,
// no other action's defaults keep.
Bindings readControls(std::string_view text, const Bindings& defaults, const OwnCodes& own,
                      const InputNames& names, ControlsProblems& problems,
                      SoundSettings* sound = nullptr, SettingTable settings = {},
                      ProgramSettings* program = nullptr, LanguageSetting* language = nullptr,
                      ServerSettings* servers = nullptr);

// A controls file is a few hundred bytes; anything beyond this is not one, and is not read.
inline constexpr size_t CONTROLS_FILE_LIMIT = size_t{1} << 20;
// At most this many problem lines are shown; one more line counts the rest.
inline constexpr size_t PROBLEM_LINES_SHOWN = 20;

struct LoadedControls {
  std::string path;  // the controls file looked for; "" when there is no folder for it
  bool found = false;
  Bindings bindings;
  Bindings defaults;
  SoundSettings sound;
  ProgramSettings settings;
  LanguageSetting language;
  ServerSettings servers;
  // For stderr, each "oklopnik: PATH:LINE: PROBLEM" or "oklopnik: PATH: PROBLEM", with '\n'.
  std::vector<std::string> messages;
};

// The bindings of the actions from the controls file at path (their defaults when path is "" or
// nothing is there).
LoadedControls loadControls(const std::string& path, ActionTable actions, const OwnCodes& own,
                            const InputNames& names, SettingTable settings = {});

}  // namespace platform
