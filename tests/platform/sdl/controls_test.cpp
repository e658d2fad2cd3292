// The binding table with the SDL backend's own keyboard table and names: the defaults are the
// game's keys as they always were, every input's name reads back as that input, and the example
// controls file that ships with the game holds exactly the defaults.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/actions.h"
#include "platform/input/controls.h"
#include "platform/input/input.h"
#include "platform/sdl/controls_setup.h"
#include "platform/sdl/keymap.h"

namespace {

using platform::padAxisInput;
using platform::padButtonInput;

// Turns the default bindings of GAME_ACTIONS into the table the tests read: codeOfInput holds, for
// each physical input, the set-one code it gives, and 0 where it gives none. It is built anew on
// each call, so no test sees another's changes.
platform::InputState defaultTable() {
  const platform::OwnCodes own = platform::setOneCodes();
  platform::InputState input;
  platform::useBindings(input, platform::defaultBindings(GAME_ACTIONS, own), own);
  return input;
}

// The table, filled by way of the bindings, is compared with setOneCode() key by key, so a default
// that moves, drops or adds a key fails here under that key's SDL name. The index of a key in the
// table is its SDL scancode, hence the casts.
TEST(SdlControls, DefaultKeysReadAsTheyAlwaysDid) {
  const platform::InputState input = defaultTable();
  for (int key = 0; key < platform::PHYSICAL_KEY_COUNT; ++key) {
    EXPECT_EQ(input.codeOfInput[key], platform::setOneCode(static_cast<SDL_Scancode>(key)))
        << SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) << " (" << key << ")";
  }
}

// Every pad input by default, the first two pads playing; none of them leaves the game.
TEST(SdlControls, DefaultPadInputs) {
  const platform::InputState input = defaultTable();
  struct Expected {
    int input;
    int code;
  };
  std::vector<Expected> expected;
  // The first pad gives green's codes and the second blue's, the same ones their keys give: left
  // is 75 on pad 0, as for the Left key, and 32 on pad 1, as for D.
  for (int pad = 0; pad < 2; ++pad) {
    const int left = pad == 0 ? 75 : 32, right = pad == 0 ? 77 : 34;
    const int accelerate = pad == 0 ? 72 : 19, brake = pad == 0 ? 80 : 33;
    const int fire = pad == 0 ? 29 : 30;
    // The last argument of padAxisInput picks the side of the axis, false for minus and true for
    // plus. Up on a stick is its minus side, so minus on PAD_LEFT_Y accelerates and plus brakes.
    expected.insert(expected.end(), {{padButtonInput(pad, platform::PAD_DPAD_LEFT), left},
                                     {padAxisInput(pad, platform::PAD_LEFT_X, false), left},
                                     {padButtonInput(pad, platform::PAD_DPAD_RIGHT), right},
                                     {padAxisInput(pad, platform::PAD_LEFT_X, true), right},
                                     {padButtonInput(pad, platform::PAD_DPAD_UP), accelerate},
                                     {padAxisInput(pad, platform::PAD_LEFT_Y, false), accelerate},
                                     {padButtonInput(pad, platform::PAD_DPAD_DOWN), brake},
                                     {padAxisInput(pad, platform::PAD_LEFT_Y, true), brake},
                                     {padButtonInput(pad, platform::PAD_A), fire},
                                     {padAxisInput(pad, platform::PAD_RIGHT_TRIGGER, true), fire}});
  }
  // Start pauses from every slot, not just from the two pads that play; on the others it is the
  // one input with a code.
  for (int pad = 0; pad < platform::PAD_SLOTS; ++pad) {
    expected.push_back({padButtonInput(pad, platform::PAD_START), 25});
  }
  // Pad inputs are numbered on from the keys, and the loop walks all of them rather than the
  // expected list. An input missing from that list must read 0, so a binding too many fails as
  // surely as one too few: A on pad 2 has to give nothing.
  for (int physical = platform::PHYSICAL_KEY_COUNT; physical < platform::PHYSICAL_INPUT_COUNT;
       ++physical) {
    const auto found = std::find_if(expected.begin(), expected.end(),
                                    [physical](const Expected& e) { return e.input == physical; });
    const int code = found != expected.end() ? found->code : 0;
    EXPECT_EQ(input.codeOfInput[physical], code)
        << platform::inputName(physical, platform::sdl::inputNames());
  }
}

// What the tool names an input, the file reads back as that input, for every key with a name and
// every pad input: "," and "Keypad #" in quotes, sticks with their sides.
TEST(SdlControls, EveryNameReadsBackAsItsInput) {
  const platform::OwnCodes own = platform::setOneCodes();
  const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, own);
  const platform::InputNames& names = platform::sdl::inputNames();
  int named = 0;
  for (int physical = 0; physical < platform::PHYSICAL_INPUT_COUNT; ++physical) {
    const std::string name = platform::inputName(physical, names);
    // Keys with a fixed action are left out because they can't be bound to another one: a line
    // giving Escape to blue.fire would be refused, and the name would seem not to read back.
    if (name.empty() || platform::fixedActionOfKey(GAME_ACTIONS, own, physical) >= 0) continue;
    ++named;
    platform::ControlsProblems problems;
    // Each name is read over the untouched defaults, so what one round takes from another action
    // does not carry into the next.
    const platform::Bindings read =
        platform::readControls("blue.fire = " + name + "\n", defaults, own, names, problems);
    // Taking another action's only key is said, and the line still holds.
    for (const platform::ControlsProblem& problem : problems.kept) {
      EXPECT_NE(problem.text.find("'s only key; "), std::string::npos)
          << name << ": " << problem.text;
    }
    // One line can take at most one action's only key. With "blue.fire = G" blue.right loses its
    // only key, which is said once, and blue.fire still holds G alone.
    EXPECT_LE(problems.count, 1u) << name;
    // SDL calls two keys "Return"; the name is the first one's.
    const bool secondReturn = physical == SDL_SCANCODE_RETURN2;
    const std::vector<int> expected = {secondReturn ? SDL_SCANCODE_RETURN : physical};
    EXPECT_EQ(read.actions[BLUE_FIRE].inputs, expected) << name;
  }
  // Nameless inputs are skipped above, so with an empty name table the loop would pass without
  // checking anything. This floor makes lost names fail.
  EXPECT_GT(named, 200 + platform::PAD_SLOTS * (platform::PAD_BUTTON_COUNT + 10));
}

TEST(SdlControls, ShippedExampleHoldsTheDefaults) {
  std::ifstream file(std::string(OKLOPNIK_SOURCE_DIR) + "/packaging/controls.txt");
  ASSERT_TRUE(file) << "no packaging/controls.txt";
  std::stringstream text;
  text << file.rdbuf();
  const platform::OwnCodes own = platform::setOneCodes();
  const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, own);
  platform::ControlsProblems problems;
  platform::SoundSettings sound;
  platform::ProgramSettings settings;
  platform::LanguageSetting language;
  platform::ServerSettings servers;
  const platform::Bindings read =
      platform::readControls(text.str(), defaults, own, platform::sdl::inputNames(), problems,
                             &sound, GAME_SETTINGS, &settings, &language, &servers);
  // Each problem becomes a failure of its own with its line in the shipped file, and the test goes
  // on to compare the values.
  for (const platform::ControlsProblem& problem : problems.kept) {
    ADD_FAILURE() << "line " << problem.line << ": " << problem.text;
  }
  const platform::SoundSettings defaultSound;
  EXPECT_EQ(sound.volume, defaultSound.volume);
  EXPECT_EQ(sound.bufferFrames, defaultSound.bufferFrames);
  for (int setting = 0; setting < GAME_SETTING_COUNT; ++setting) {
    EXPECT_EQ(settings.values[setting], GAME_SETTINGS[setting].byDefault)
        << GAME_SETTINGS[setting].name;
  }
  // A setting the file leaves out would keep its default and pass the comparison above, so the
  // line number is what shows that the file really sets it.
  EXPECT_GT(sound.volumeLine, 0);
  EXPECT_GT(sound.bufferLine, 0);
  EXPECT_EQ(language.choice, platform::LanguageSetting{}.choice);
  EXPECT_GT(language.line, 0);
  // No server by default; the examples of them, once a player takes their '#' away, read whole.
  EXPECT_EQ(servers.meet, "");
  EXPECT_EQ(servers.relay, "");
  std::string uncommented = text.str();
  // The pattern finds an example only where its '#' starts a line and a space follows the name.
  // The match begins at the line break before it, so erasing two characters from at + 1 removes "#
  // " and keeps the break, leaving a line that starts with the setting's name.
  for (const std::string name : {platform::NET_MEET_SETTING, platform::NET_RELAY_SETTING}) {
    const size_t at = uncommented.find("\n# " + name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    uncommented.erase(at + 1, 2);
  }
  platform::ControlsProblems uncommentedProblems;
  // Only the servers are collected this time. They were checked to be empty above, so what they
  // hold afterwards comes from the uncommented lines, while the count still covers problems
  // anywhere in the text.
  platform::readControls(uncommented, defaults, own, platform::sdl::inputNames(),
                         uncommentedProblems, nullptr, GAME_SETTINGS, nullptr, nullptr, &servers);
  EXPECT_EQ(uncommentedProblems.count, 0u);
  EXPECT_FALSE(servers.meet.empty());
  EXPECT_FALSE(servers.relay.empty());
  for (int action = 0; action < GAME_ACTION_COUNT; ++action) {
    // The inputs are sorted in copies because the file may name an action's inputs in another
    // order than the defaults do; only the set has to agree.
    std::vector<int> inFile = read.actions[action].inputs;
    std::vector<int> byDefault = defaults.actions[action].inputs;
    std::sort(inFile.begin(), inFile.end());
    std::sort(byDefault.begin(), byDefault.end());
    EXPECT_EQ(inFile, byDefault) << GAME_ACTIONS[action].name;
    // An action without a line would fall back to the defaults and compare equal, so its line
    // number has to show that the example spells it out.
    EXPECT_GT(read.actions[action].line, 0) << GAME_ACTIONS[action].name << " has no line";
  }
}

}  // namespace
