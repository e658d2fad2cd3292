/*
 * Turns the text of a controls file into bindings and settings, and gathers the problems of the
 * lines it cannot use. loadControls starts from the defaults and hands the file's text to
 * readControls, which feeds it line by line to one Reading. There splitLine cuts the line, a
 * setting's name is tried before an action's, and an accepted action line claims its inputs so
 * that a later line cannot take them. finish has to run after the last line, because only then is
 * it known which defaults of the actions without a line are still free.
 */
#include "platform/input/controls.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

namespace platform {
namespace {

constexpr size_t NAME_LIMIT = 64;    // far beyond any name; longer ones are not looked up
constexpr size_t QUOTED_LIMIT = 40;  // of a name quoted back in a problem
constexpr std::string_view PAD_PREFIX = "pad";

// Compares by hand, so the locale has no say. '\n' is left out because readControls cuts the text
// at line ends before a line gets here.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into text and lives no longer than the characters behind it. Text of
// nothing but white space comes back empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A name as written, fit to be shown: printable ASCII only, and not too long.
std::string quoted(std::string_view written) {
  std::string shown = "\"";
  for (size_t i = 0; i < written.size() && i < QUOTED_LIMIT; ++i) {
    const unsigned char c = static_cast<unsigned char>(written[i]);
    shown += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (written.size() > QUOTED_LIMIT) shown += "...";
  return shown + "\"";
}

// A line names at most MAX_INPUTS_PER_ACTION inputs besides its action's own fixed keys, which
// the controls tool lists with the rest; no action has more than a few of those.
constexpr size_t ITEMS_KEPT = 2 * MAX_INPUTS_PER_ACTION;

// One line of the file, cut at its first '=' and its commas, up to a '#'; none of them count
// inside double quotes.
struct LineParts {
  bool empty = true;
  bool hasEquals = false;
  // True when the line's quotes are odd in number. From the unclosed one on, commas and '#' were
  // read as part of a name, so the items cannot be relied on.
  bool openQuote = false;
  bool tooMany = false;  // more than ITEMS_KEPT items
  // A view into the line's text, as the items are, so a LineParts must not outlive that text.
  // Empty when nothing stands before the '=' or there is none.
  std::string_view action;
  // Trimmed, quotes kept; empty ones left out, and none beyond ITEMS_KEPT.
  std::vector<std::string_view> items;
};

// Walks the line once, with inQuote deciding whether '#', '=' and ',' mean anything. In fire = A,
// "," # x the '=' sets action to fire, the first bare comma takes A, the quoted comma is passed
// over, and '#' ends the walk, so the last take adds "," with its quotes still on.
LineParts splitLine(std::string_view line) {
  LineParts parts;
  bool inQuote = false;
  size_t start = 0;
  size_t end = line.size();
  auto take = [&](size_t from, size_t to) {
    const std::string_view item = trimmed(line.substr(from, to - from));
    // Dropping empty items lets A,,B and a comma at the end of the line pass.
    if (item.empty()) return;
    if (parts.items.size() < ITEMS_KEPT) {
      parts.items.push_back(item);
    } else {
      // The list stops growing here however long the line is; inputsOf refuses the line by this
      // flag.
      parts.tooMany = true;
    }
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      inQuote = !inQuote;
    } else if (inQuote) {
      continue;
    } else if (c == '#') {
      end = i;
      break;
    } else if (c == '=' && !parts.hasEquals) {
      // Only the first '=' divides the line. A later one stays part of its item, so x = = names
      // the key =.
      parts.hasEquals = true;
      parts.action = trimmed(line.substr(0, i));
      start = i + 1;
    } else if (c == ',' && parts.hasEquals) {
      take(start, i);
      start = i + 1;
    }
  }
  parts.openQuote = inQuote;
  // end is where the '#' stood, so a line holding only a comment counts as empty too.
  parts.empty = trimmed(line.substr(0, end)).empty();
  // No comma closes the last item, so it is taken after the walk.
  if (parts.hasEquals) take(start, end);
  return parts;
}

// Action names are compared as names of keys are: case and white space do not count.
int actionOfName(ActionTable table, std::string_view written) {
  const std::string name = normalizedName(written);
  // Should two names of the table be alike once normalized, the first entry wins.
  for (size_t action = 0; action < table.size(); ++action) {
    if (name == normalizedName(table[action].name)) return static_cast<int>(action);
  }
  return -1;
}

// A name resolved to a physical input, or why it cannot be.
struct Resolved {
  // Each path that leaves this at -1 puts the reason in problem, so callers test the input and not
  // the text.
  int input = -1;
  std::string problem;
};

// name is "pad" and a digit on, holding a ':'.
Resolved padInputOfName(const std::string& name, const InputNames& names,
                        std::string_view written) {
  Resolved resolved;
  size_t at = PAD_PREFIX.size();
  int number = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') {
    // Held at PAD_SLOTS + 1, which is already out of range, so a long run of digits cannot
    // overflow and still fails the check below.
    number = std::min(number * 10 + (name[at] - '0'), PAD_SLOTS + 1);
    ++at;
  }
  if (at >= name.size() || name[at] != ':') {
    resolved.problem = "unknown key or pad input " + quoted(written);
    return resolved;
  }
  if (number < 1 || number > PAD_SLOTS) {
    resolved.problem =
        "no such pad in " + quoted(written) + " (pad1 to pad" + std::to_string(PAD_SLOTS) + ")";
    return resolved;
  }
  // Pads are written from 1 and counted from 0: pad2:-leftx gives pad 1, side '-' and control
  // leftx.
  const int pad = number - 1;
  std::string_view control = std::string_view(name).substr(at + 1);
  const char side = !control.empty() && (control[0] == '-' || control[0] == '+') ? control[0] : 0;
  if (side != 0) control.remove_prefix(1);
  if (side == 0) {
    // Buttons are tried first, and only without a side, so a button wins over an axis of the same
    // name.
    const int button = names.padButtonOfName(control);
    if (button >= 0 && button < PAD_BUTTON_COUNT) {
      resolved.input = padButtonInput(pad, button);
      return resolved;
    }
  }
  // The window system may take a side of its own; here it is ours alone.
  const bool plain = !control.empty() && control[0] != '-' && control[0] != '+';
  // A second sign, as in pad1:--leftx, makes plain false, and the name ends as an unknown pad
  // input.
  const int axis = plain ? names.padAxisOfName(control) : -1;
  const std::string prefix = "pad" + std::to_string(number) + ":";
  if (axis < 0 || axis >= PAD_AXIS_COUNT) {
    resolved.problem = "unknown pad input " + quoted(written);
  } else if (isTrigger(axis) && side == '-') {
    resolved.problem = "a trigger has no negative side in " + quoted(written);
  } else if (!isTrigger(axis) && side == 0) {
    const std::string axisName(control);
    resolved.problem = quoted(written) + " needs a side: " + prefix + "-" + axisName + " or " +
                       prefix + "+" + axisName;
  } else {
    // A trigger named without a side gets here with side 0 and counts as positive, the same input
    // as with a '+'.
    resolved.input = padAxisInput(pad, axis, side != '-');
  }
  return resolved;
}

// Takes off one pair of quotes, normalizes the name, and sends it to the pad parser or to the key
// lookup. item must not be empty, as front() is read at once; splitLine leaves empty items out.
Resolved inputOfName(std::string_view item, const InputNames& names) {
  Resolved resolved;
  std::string_view written = item;
  if (item.front() == '"') {
    if (item.size() < 2 || item.back() != '"' ||
        item.substr(1, item.size() - 2).find('"') != std::string_view::npos) {
      resolved.problem = "a quote must hold the whole name in " + quoted(item);
      return resolved;
    }
    written = item.substr(1, item.size() - 2);
  } else if (item.find('"') != std::string_view::npos) {
    resolved.problem = "a quote must hold the whole name in " + quoted(item);
    return resolved;
  }
  const std::string name = normalizedName(written);
  // The limit is on the normalized name, so white space does not count towards it. A pair of
  // quotes around nothing is refused here as well.
  if (name.empty() || name.size() > NAME_LIMIT) {
    resolved.problem = "unknown key or pad input " + quoted(written);
    return resolved;
  }
  // No key's name starts so.
  const bool padLike = name.compare(0, PAD_PREFIX.size(), PAD_PREFIX) == 0 &&
                       name.size() > PAD_PREFIX.size() && name[PAD_PREFIX.size()] >= '0' &&
                       name[PAD_PREFIX.size()] <= '9';
  // A name of this form is not tried as a key afterwards, so the pad parser's more exact problem
  // is the one reported.
  if (padLike) return padInputOfName(name, names, written);
  const int key = names.keyOfName(name);
  // The answer comes from the backend's function and later serves as an index into claims, so its
  // range is checked here.
  if (key >= 0 && key < PHYSICAL_KEY_COUNT) {
    resolved.input = key;
  } else {
    resolved.problem = "unknown key or pad input " + quoted(written);
  }
  return resolved;
}

// What the accepted lines have taken so far: for each input, the action and the line.
struct Claim {
  // -1 while no accepted line has named the input.
  int action = -1;
  int line = 0;
};

// A whole number written plainly, as a setting takes it; -1 for anything else.
int plainNumber(std::string_view text) {
  // Six digits at most keep value at 999999 or below, so the sum cannot overflow a 32-bit int.
  // Leading zeros count as digits: 000080 is 80, but 0000080 is refused.
  if (text.empty() || text.size() > 6) return -1;
  int value = 0;
  for (const char c : text) {
    // A sign is no digit either, so -5 and +5 both give -1.
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A setting's text as written: one item, in double quotes as a whole or without any; "" for
// none. False when it is more than one item or its quotes are not whole.
bool settingText(const LineParts& parts, std::string_view& text) {
  // More than one item means a bare comma in the value; a value holding a comma arrives whole only
  // in quotes.
  if (parts.openQuote || parts.items.size() > 1) return false;
  text = parts.items.empty() ? std::string_view() : parts.items[0];
  if (!text.empty() && text.front() == '"') {
    if (text.size() < 2 || text.back() != '"') return false;
    text = text.substr(1, text.size() - 2);
  }
  // Refuses quotes left inside: a"b" and "a""b" fail here, while "a,b" gives a,b.
  return text.find('"') == std::string_view::npos;
}

// Printable ASCII without spaces: what a host name, a user or a password of these settings holds.
bool plainWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// The state of one pass over a file: readLine for each line in order, then finish once.
// readControls fills the members by position, so their order here has to match its initializer.
// The first four are references, and the caller's objects must outlive the pass.
struct Reading {
  const Bindings& defaults;
  const OwnCodes& own;
  const InputNames& names;
  ControlsProblems& problems;
  // Starts as a copy of the defaults. Accepted lines replace their action's entry, and finish
  // rebuilds the entries of the others.
  Bindings result;
  SoundSettings sound;
  SettingTable settingTable = {};
  ProgramSettings settings;
  LanguageSetting language;
  ServerSettings servers;
  // Indexed by physical input, keys and pad inputs alike. Written only once a whole line is
  // accepted, so a refused line takes nothing.
  std::vector<Claim> claims = std::vector<Claim>(PHYSICAL_INPUT_COUNT);
  // Whether an accepted line has set the action. Its initializer reads defaults, which therefore
  // has to be declared before it.
  std::vector<bool> bound = std::vector<bool>(defaults.table.size());

  const char* nameOfAction(int action) const { return defaults.table[action].name; }

  void problem(int line, std::string text) {
    // Past the limit a problem is only counted. With keep at 20, a file with 25 problems leaves 20
    // texts and a count of 25, from which loadControls reports 5 more.
    if (problems.kept.size() < problems.keep) problems.kept.push_back({line, std::move(text)});
    ++problems.count;
  }

  std::string nameOf(int input) const {
    const std::string name = inputName(input, names);
    // A message has to name the input somehow, so one without a name goes by its number.
    return name.empty() ? "key " + std::to_string(input) : name;
  }

  // How many of the line's names are keys that its action keeps whatever the line says: they do
  // not count towards the limit of a line.
  size_t ownFixedKeys(const LineParts& parts, int action) const {
    size_t count = 0;
    for (const std::string_view item : parts.items) {
      const int input = inputOfName(item, names).input;
      // A name that resolves to nothing is not counted here and so weighs on the line's limit.
      if (input >= 0 && fixedActionOfKey(defaults.table, own, input) == action) ++count;
    }
    return count;
  }

  // The inputs of one line for its action, or a problem.
  std::optional<std::vector<int>> inputsOf(const LineParts& parts, int action, int line) {
    const std::string keeps = std::string("; ") + nameOfAction(action) + " keeps its default";
    if (parts.openQuote) {
      problem(line, "a quote is not closed" + keeps);
      return std::nullopt;
    }
    if (parts.items.empty()) {
      problem(line, "no key or pad input named" + keeps);
      return std::nullopt;
    }
    // With a limit of 16, a line of 18 items passes if 2 of them are the action's own fixed keys.
    // The subtraction cannot wrap, as ownFixedKeys counts a subset of the same items. An input
    // named twice counts twice here, though it is bound once.
    if (parts.tooMany || parts.items.size() - ownFixedKeys(parts, action) > MAX_INPUTS_PER_ACTION) {
      problem(line, "more than " + std::to_string(MAX_INPUTS_PER_ACTION) + " inputs" + keeps);
      return std::nullopt;
    }
    std::vector<int> inputs;
    for (const std::string_view item : parts.items) {
      const Resolved resolved = inputOfName(item, names);
      if (resolved.input < 0) {
        problem(line, resolved.problem + keeps);
        // The first bad item refuses the whole line, so a line is either used in full or not at
        // all and leaves one problem.
        return std::nullopt;
      }
      const int input = resolved.input;
      const int fixedAction = fixedActionOfKey(defaults.table, own, input);
      if (fixedAction >= 0 && fixedAction != action) {
        problem(line, nameOf(input) + " always stays " + nameOfAction(fixedAction) + keeps);
        return std::nullopt;
      }
      const Claim& claim = claims[static_cast<size_t>(input)];
      // A claim found here belongs to another action, because readLine turns away a second line
      // for an action that is already bound.
      if (claim.action >= 0) {
        problem(line, nameOf(input) + " is bound to " + nameOfAction(claim.action) + " on line " +
                          std::to_string(claim.line) + " already" + keeps);
        return std::nullopt;
      }
      if (std::find(inputs.begin(), inputs.end(), input) == inputs.end()) inputs.push_back(input);
    }
    return inputs;
  }

  // A setting's line: one plain number, among those it takes.
  void readSetting(const LineParts& parts, int line, const char* name, int& value, int& setOn,
                   bool (*takes)(int), const std::string& choices, int byDefault) {
    // Only a line that was accepted sets setOn. After a refused one it is still 0, so a later line
    // can set the value; after an accepted one the first line holds.
    if (setOn > 0) {
      problem(line, std::string(name) + " is set on line " + std::to_string(setOn) +
                        " already; this line is ignored");
      return;
    }
    const int number =
        parts.items.size() == 1 && !parts.openQuote ? plainNumber(parts.items[0]) : -1;
    // plainNumber's -1 is sorted out before takes is asked, so takes sees numbers from 0 up and an
    // upper bound is enough for the volume.
    if (number < 0 || !takes(number)) {
      problem(line,
              std::string(name) + " takes " + choices + "; it stays " + std::to_string(byDefault));
      return;
    }
    value = number;
    setOn = line;
  }

  // The language's line: one of its choices by name, case aside.
  void readLanguage(const LineParts& parts, int line) {
    if (language.line > 0) {
      problem(line, std::string(LANGUAGE_SETTING) + " is set on line " +
                        std::to_string(language.line) + " already; this line is ignored");
      return;
    }
    // normalizedName leaves quotes in place, so "en" written in quotes matches no choice. The
    // empty word for a malformed line matches none either.
    const std::string word =
        parts.items.size() == 1 && !parts.openQuote ? normalizedName(parts.items[0]) : "";
    for (size_t choice = 0; choice < std::size(LANGUAGE_CHOICES); ++choice) {
      if (word == LANGUAGE_CHOICES[choice]) {
        language = {static_cast<int>(choice), line};
        return;
      }
    }
    problem(line, std::string(LANGUAGE_SETTING) + " takes sr or en; it stays " +
                      LANGUAGE_CHOICES[LanguageSetting{}.choice]);
  }

  // A server's line: its text as written when takes says it is one, or empty for none.
  void readServer(const LineParts& parts, int line, const char* name, std::string& value,
                  int& setOn, bool (*takes)(std::string_view), const char* form) {
    if (setOn > 0) {
      problem(line, std::string(name) + " is set on line " + std::to_string(setOn) +
                        " already; this line is ignored");
      return;
    }
    // Never quoted back: the relay's holds a password.
    std::string_view text;
    // Empty text is accepted without asking takes, since both parsers refuse it. A line with
    // nothing after its '=' therefore counts as set, to no server.
    if (!settingText(parts, text) || (!text.empty() && !takes(text))) {
      problem(line, std::string(name) + " takes " + form + "; it stays empty");
      return;
    }
    value = std::string(text);
    setOn = line;
  }

  // True when the line names a setting, which it then reads.
  bool readSettingLine(const LineParts& parts, int line) {
    const std::string name = normalizedName(parts.action);
    const SoundSettings byDefault;
    if (name == SOUND_VOLUME_SETTING) {
      readSetting(
          parts, line, SOUND_VOLUME_SETTING, sound.volume, sound.volumeLine,
          [](int n) { return n <= SOUND_VOLUME_MAX; }, "a whole number from 0 to 100",
          byDefault.volume);
      return true;
    }
    if (name == LANGUAGE_SETTING) {
      readLanguage(parts, line);
      return true;
    }
    if (name == NET_MEET_SETTING) {
      readServer(
          parts, line, NET_MEET_SETTING, servers.meet, servers.meetLine,
          [](std::string_view text) {
            // Parsed only to learn whether it parses: host and port are dropped, and the setting
            // keeps the text as written.
            std::string host;
            uint16_t port = 0;
            return readServerAddress(text, host, port);
          },
          "HOST or HOST:PORT");
      return true;
    }
    if (name == NET_RELAY_SETTING) {
      readServer(
          parts, line, NET_RELAY_SETTING, servers.relay, servers.relayLine,
          [](std::string_view text) {
            RelayAccount account;
            return readRelayAccount(text, account);
          },
          "USER:PASSWORD@HOST or USER:PASSWORD@HOST:PORT");
      return true;
    }
    // Entries past MAX_SETTINGS have no place in settings.values and are passed over; a line
    // naming one goes on to be looked up as an action.
    for (size_t k = 0; k < settingTable.size() && k < MAX_SETTINGS; ++k) {
      const SettingEntry& entry = settingTable[k];
      // Only the file's side is normalized, so the table's names have to be lower case and without
      // white space to be found.
      if (name != entry.name) continue;
      // takes is a plain function pointer, to which a lambda that captures entry would not
      // convert. Any number is let through here and the entry's range is checked afterwards.
      readSetting(
          parts, line, entry.name, settings.values[k], settings.lines[k], [](int) { return true; },
          "a whole number from " + std::to_string(entry.min) + " to " + std::to_string(entry.max),
          entry.byDefault);
      // For an entry from 0 to 10, a line with 12 is first stored, then reported and put back to
      // the default. Setting the line back to 0 lets a later line still set it. The default has to
      // lie within the range itself, or a line that readSetting refused would be reported a second
      // time.
      if (settings.values[k] < entry.min || settings.values[k] > entry.max) {
        problem(line, std::string(entry.name) + " takes a whole number from " +
                          std::to_string(entry.min) + " to " + std::to_string(entry.max) +
                          "; it stays " + std::to_string(entry.byDefault));
        settings.values[k] = entry.byDefault;
        settings.lines[k] = 0;
      }
      return true;
    }
    if (name == SOUND_BUFFER_SETTING) {
      readSetting(
          parts, line, SOUND_BUFFER_SETTING, sound.bufferFrames, sound.bufferLine,
          [](int n) {
            return std::find(std::begin(SOUND_BUFFER_CHOICES), std::end(SOUND_BUFFER_CHOICES), n) !=
                   std::end(SOUND_BUFFER_CHOICES);
          },
          "256, 512, 1024 or 2048 sample frames", byDefault.bufferFrames);
      return true;
    }
    // Tells readLine to look the name up as an action.
    return false;
  }

  void readLine(std::string_view text, int line) {
    const LineParts parts = splitLine(text);
    if (parts.empty) return;
    if (!parts.hasEquals) {
      problem(line, "no \"=\": a line reads ACTION = KEY, KEY, ...");
      return;
    }
    // Settings come first, so an action that shares a setting's name could not be bound from the
    // file.
    if (readSettingLine(parts, line)) return;
    const int action = actionOfName(defaults.table, parts.action);
    if (action < 0) {
      problem(line, "unknown action " + quoted(parts.action));
      return;
    }
    // Only an accepted line sets bound, so after a refused line the same action may be tried again
    // further down.
    if (bound[action]) {
      problem(line, std::string(nameOfAction(action)) + " is bound on line " +
                        std::to_string(result.actions[action].line) +
                        " already; this line is ignored");
      return;
    }
    std::optional<std::vector<int>> inputs = inputsOf(parts, action, line);
    if (!inputs) return;
    // A fixed action keeps its own keys whatever the line says.
    for (const int input : defaults.actions[action].inputs) {
      if (fixedActionOfKey(defaults.table, own, input) == action &&
          std::find(inputs->begin(), inputs->end(), input) == inputs->end()) {
        // No claim needs checking: inputsOf refuses any other action's line that names this key.
        inputs->push_back(input);
      }
    }
    // The claims have to be written before the list is moved into result below, which leaves it
    // without its inputs.
    for (const int input : *inputs) claims[static_cast<size_t>(input)] = {action, line};
    bound[action] = true;
    result.actions[action] = {std::move(*inputs), line};
  }

  // Gives each action without an accepted line those of its defaults that no line has claimed. Two
  // such actions that share a default input both keep it, since only lines make claims.
  void finish() {
    std::vector<ControlsProblem> notices;
    for (size_t action = 0; action < result.actions.size(); ++action) {
      if (bound[action]) continue;
      ActionBinding& binding = result.actions[action];
      binding.line = 0;
      binding.inputs.clear();
      for (const int input : defaults.actions[action].inputs) {
        // The range test comes first so that claims is not indexed out of bounds; a default
        // outside it counts as not taken.
        const bool taken = input >= 0 && input < PHYSICAL_INPUT_COUNT &&
                           claims[static_cast<size_t>(input)].action >= 0;
        if (!taken) binding.inputs.push_back(input);
      }
      // Called after the inputs are rebuilt, because the notice says whether anything is left of
      // them.
      if (std::optional<ControlsProblem> notice = lastKeyTaken(static_cast<int>(action))) {
        notices.push_back(std::move(*notice));
      }
    }
    addInLineOrder(std::move(notices));
  }

  // An action without a line of its own whose every key other lines took, a player's only fire
  // key for one: said on the line that took the last of them, which still holds.
  std::optional<ControlsProblem> lastKeyTaken(int action) const {
    std::vector<int> keys;
    int line = 0;
    for (const int input : defaults.actions[action].inputs) {
      if (input < 0 || input >= PHYSICAL_KEY_COUNT) continue;
      const Claim& claim = claims[static_cast<size_t>(input)];
      // One key still free is enough for the action to stay playable by keys, so there is nothing
      // to report.
      if (claim.action < 0) return std::nullopt;
      keys.push_back(input);
      line = std::max(line, claim.line);
    }
    // An action with only pad inputs by default had no key to lose.
    if (keys.empty()) return std::nullopt;
    const std::string name = nameOfAction(action);
    std::string taken;
    if (keys.size() == 1) {
      taken = nameOf(keys[0]) + " was " + name + "'s only key";
    } else {
      for (const int key : keys) taken += (taken.empty() ? "" : ", ") + nameOf(key);
      taken = name + "'s keys are all taken (" + taken + ")";
    }
    // All the keys are known to be taken by now, so whatever remains is a pad input.
    const bool nothing = result.actions[action].inputs.empty();
    return ControlsProblem{
        line, taken + "; " + name + " is left with " + (nothing ? "nothing" : "its pad inputs")};
  }

  // Problems found once every line is read, among those found line by line, in the order of
  // their lines; the kept ones are still the first ones.
  void addInLineOrder(std::vector<ControlsProblem> more) {
    if (more.empty()) return;
    const auto byLine = [](const ControlsProblem& a, const ControlsProblem& b) {
      return a.line < b.line;
    };
    // The notices come in the order of the table's actions, while std::merge needs both of its
    // ranges sorted by line.
    std::stable_sort(more.begin(), more.end(), byLine);
    // Counted before any are dropped, so the total still includes those that do not fit.
    problems.count += more.size();
    std::vector<ControlsProblem> merged;
    merged.reserve(problems.kept.size() + more.size());
    std::merge(std::make_move_iterator(problems.kept.begin()),
               std::make_move_iterator(problems.kept.end()), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()), std::back_inserter(merged), byLine);
    // With keep at 20 and 20 kept, one notice on an early line makes 21 and the last of them drops
    // out.
    if (merged.size() > problems.keep) merged.resize(problems.keep);
    problems.kept = std::move(merged);
  }
};

// For what concerns the file as a whole; loadControls builds the messages that carry a line number
// itself.
std::string fileMessage(const std::string& path, const std::string& text) {
  return "oklopnik: " + path + ": " + text + "\n";
}

}  // namespace

std::string normalizedName(std::string_view name) {
  std::string normal;
  // Bounds only the memory set aside at first. The string still grows past it, so inputOfName sees
  // the real length when it checks the limit.
  normal.reserve(std::min(name.size(), NAME_LIMIT + 1));
  for (const char c : name) {
    if (isSpace(c)) continue;
    // Only A to Z are lowered; other bytes, those of UTF-8 letters among them, stay as they are
    // and have to match exactly.
    normal += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return normal;
}

std::string inputName(int input, const InputNames& names) {
  if (input >= 0 && input < PHYSICAL_KEY_COUNT) {
    const std::string name = names.nameOfKey(input);
    // Bare, these characters would be cut on by splitLine, so the quotes let the result be copied
    // into a controls file as it stands.
    const bool needsQuotes = name.find_first_of(",#=") != std::string::npos ||
                             (!name.empty() && (isSpace(name.front()) || isSpace(name.back())));
    return needsQuotes ? "\"" + name + "\"" : name;
  }
  if (input < PHYSICAL_KEY_COUNT || input >= PHYSICAL_INPUT_COUNT) return "";
  // Undoes the numbering of pad inputs: after the keys, one block of PAD_INPUT_COUNT for each pad,
  // with its buttons first and then two inputs for each axis, negative before positive. An index
  // of PAD_BUTTON_COUNT + 3 is axis 3 / 2 = 1 on its positive side, as 3 % 2 is 1. This has to
  // agree with padButtonInput and padAxisInput.
  const int pad = (input - PHYSICAL_KEY_COUNT) / PAD_INPUT_COUNT;
  const int index = (input - PHYSICAL_KEY_COUNT) % PAD_INPUT_COUNT;
  const std::string prefix = "pad" + std::to_string(pad + 1) + ":";
  if (index < PAD_BUTTON_COUNT) return prefix + names.nameOfPadButton(index);
  const int axis = (index - PAD_BUTTON_COUNT) / 2;
  const bool positive = (index - PAD_BUTTON_COUNT) % 2 == 1;
  // The numbering has a place for a trigger's negative side too, but no name in the file reaches
  // it.
  if (isTrigger(axis)) return positive ? prefix + names.nameOfPadAxis(axis) : "";
  return prefix + (positive ? "+" : "-") + names.nameOfPadAxis(axis);
}

// Splits off the port by one of three forms: brackets, exactly one ':', or neither. host and port
// are written only on success.
bool readServerAddress(std::string_view text, std::string& host, uint16_t& port) {
  std::string_view name = text;
  std::string_view portText;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      // After the ']' only ':' and a port may follow: [::1]:99 gives ::1 and 99, while [::1]99 and
      // [::1]: are refused.
      if (rest.front() != ':' || rest.size() == 1) return false;
      portText = rest.substr(1);
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    const size_t colon = text.find(':');
    name = text.substr(0, colon);
    portText = text.substr(colon + 1);
    if (portText.empty()) return false;
  }
  // Text with two or more colons and no brackets gets here whole, so a bare IPv6 address passes,
  // but it cannot carry a port.
  if (!plainWord(name) || name.find_first_of("[]/@") != std::string_view::npos) return false;
  int number = 0;
  if (!portText.empty()) {
    number = plainNumber(portText);
    // A written 0 is refused, so port 0 in the result can only mean that none was given.
    if (number < 1 || number > 65535) return false;
  }
  host = std::string(name);
  port = static_cast<uint16_t>(number);
  return true;
}

bool readRelayAccount(std::string_view text, RelayAccount& account) {
  // The last '@' ends the login and the first ':' in it ends the user, so a password may hold both
  // characters: u:a:b@c@host splits into u, a:b@c and host.
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view login = text.substr(0, at);
  const size_t colon = login.find(':');
  if (colon == std::string_view::npos) return false;
  RelayAccount read;
  uint16_t port = 0;
  if (!plainWord(login.substr(0, colon)) || !plainWord(login.substr(colon + 1)) ||
      !readServerAddress(text.substr(at + 1), read.host, port)) {
    return false;
  }
  read.user = std::string(login.substr(0, colon));
  read.password = std::string(login.substr(colon + 1));
  // Without a written port, read.port keeps DEFAULT_RELAY_PORT from its initializer.
  if (port != 0) read.port = port;
  // Assigned only once every part has passed, so a refusal leaves the caller's account as it was.
  account = std::move(read);
  return true;
}

std::string shownRelay(std::string_view relay) {
  if (relay.empty()) return "";
  RelayAccount account;
  // Text that does not parse may still hold a password, so none of it is shown.
  if (!readRelayAccount(relay, account)) return "***";
  // rfind meets the same '@' that readRelayAccount split at, so a password that holds an '@'
  // itself stays hidden as a whole.
  return account.user + ":***" + std::string(relay.substr(relay.rfind('@')));
}

ProgramSettings defaultSettings(SettingTable table) {
  ProgramSettings settings;
  // The lines stay 0, which marks each value as a default. Places beyond the table keep the value
  // 0.
  for (size_t k = 0; k < table.size() && k < MAX_SETTINGS; ++k) {
    settings.values[k] = table[k].byDefault;
  }
  return settings;
}

Bindings readControls(std::string_view text, const Bindings& defaults, const OwnCodes& own,
                      const InputNames& names, ControlsProblems& problems, SoundSettings* sound,
                      SettingTable settings, ProgramSettings* program, LanguageSetting* language,
                      ServerSettings* servers) {
  // defaults goes in twice, as the reference to compare against and as the copy that becomes the
  // result. claims and bound are left to their own initializers.
  Reading reading{defaults,
                  own,
                  names,
                  problems,
                  defaults,
                  SoundSettings{},
                  settings,
                  defaultSettings(settings),
                  LanguageSetting{},
                  ServerSettings{}};
  constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
  // Left in place, the mark would become part of the first line's name, which would then match
  // nothing.
  if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
    text.remove_prefix(BYTE_ORDER_MARK.size());
  }
  // Lines end with LF, CR LF or CR alone, as the systems that wrote them end them.
  int line = 0;
  while (!text.empty()) {
    // Blank lines are counted as well, so the number matches what an editor shows.
    ++line;
    const size_t end = text.find_first_of("\r\n");
    reading.readLine(text.substr(0, end), line);
    if (end == std::string_view::npos) break;
    // CR LF is removed as one end; taken as two it would add an empty line and put the later
    // numbers off.
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  reading.finish();
  // Each output is overwritten whole, defaults included, so what the caller had in it does not
  // matter.
  if (sound != nullptr) *sound = reading.sound;
  if (program != nullptr) *program = reading.settings;
  if (language != nullptr) *language = reading.language;
  if (servers != nullptr) *servers = reading.servers;
  return reading.result;
}

LoadedControls loadControls(const std::string& path, ActionTable actions, const OwnCodes& own,
                            const InputNames& names, SettingTable settings) {
  LoadedControls loaded;
  loaded.path = path;
  loaded.settings = defaultSettings(settings);
  loaded.defaults = defaultBindings(actions, own);
  loaded.bindings = loaded.defaults;
  // The defaults are in place before the first return, so each early way out gives bindings that
  // can be used.
  if (path.empty()) return loaded;
  const FileText file = readTextFile(path, CONTROLS_FILE_LIMIT);
  loaded.found = file.found;
  // Tested before found, so that a file with a problem leaves a message whatever found says. A
  // file that is simply not there leaves none.
  if (!file.problem.empty()) {
    loaded.messages.push_back(fileMessage(path, file.problem + "; the default controls apply"));
    return loaded;
  }
  if (!file.found) return loaded;
  ControlsProblems problems;
  problems.keep = PROBLEM_LINES_SHOWN;
  loaded.bindings = readControls(file.text, loaded.defaults, own, names, problems, &loaded.sound,
                                 settings, &loaded.settings, &loaded.language, &loaded.servers);
  for (const ControlsProblem& problem : problems.kept) {
    loaded.messages.push_back("oklopnik: " + path + ":" + std::to_string(problem.line) + ": " +
                              problem.text + "\n");
  }
  // Only the problems beyond those kept are left to count, so with 20 or fewer no such line is
  // added.
  if (problems.count > problems.kept.size()) {
    const size_t more = problems.count - problems.kept.size();
    loaded.messages.push_back(fileMessage(
        path, std::to_string(more) + " more line" + (more == 1 ? "" : "s") + " with problems"));
  }
  return loaded;
}

}  // namespace platform
