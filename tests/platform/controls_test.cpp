// The controls file: what its lines make of the defaults, every problem it can report, and the
// file itself, whatever lies in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_inputs.h"
#include "platform/input/controls.h"
#include "platform/input/input.h"
#include "support/replay_harness.h"

namespace {

namespace fake = fakeinputs;
using platform::padAxisInput;
using platform::padButtonInput;

// One case of a controls text: the text goes through readControls, and the problem lines and the
// bindings of every action are compared with what stands here. A problem line that is missing,
// extra or out of order fails the case, and so does a changed action that is not listed.
struct ReadCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores, as GoogleTest asks of such names.
  const char* name;
  // A std::string and not a char pointer, because a case may hold a zero byte in its middle, as
  // BinaryBytes does.
  std::string text;
  std::vector<std::string> problems;  // "LINE: TEXT"
  // The actions that no longer have their defaults, with what they have; every other action
  // must keep its defaults whole.
  std::vector<std::pair<GameAction, std::vector<int>>> changed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. With it a failure shows the case's name; without it, the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ControlsText : public ::testing::TestWithParam<ReadCase> {};

// Reads the case's text over the default bindings, then checks the problems as a whole and every
// action one by one. The default bindings are both the starting point of the reading and the
// expected result for each action the case does not list.
TEST_P(ControlsText, GivesItsBindingsAndProblems) {
  const ReadCase& c = GetParam();
  const platform::OwnCodes own = fake::ownCodes();
  const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, own);
  platform::ControlsProblems problems;
  const platform::Bindings read =
      platform::readControls(c.text, defaults, own, fake::names(), problems);
  // The counter and the list are kept apart in ControlsProblems, so a problem that was counted but
  // not listed shows up here.
  EXPECT_EQ(problems.count, problems.kept.size());
  std::vector<std::string> reported;
  for (const platform::ControlsProblem& problem : problems.kept) {
    reported.push_back(std::to_string(problem.line) + ": " + problem.text);
  }
  // Compares the whole list, so a line that gives two problems where one is expected fails too.
  EXPECT_EQ(reported, c.problems);
  // Goes over all actions and not just the changed ones: a line for one action can take inputs
  // from another, and such a side effect must be listed in the case or it fails.
  for (int action = 0; action < GAME_ACTION_COUNT; ++action) {
    // Takes the first entry for the action, so an action listed twice in a case would have its
    // second entry ignored.
    const auto changed = std::find_if(c.changed.begin(), c.changed.end(),
                                      [action](const auto& pair) { return pair.first == action; });
    const std::vector<int>& expected =
        changed != c.changed.end() ? changed->second : defaults.actions[action].inputs;
    // The order counts as well as the content: inputs must stand in the order the line names them,
    // with an always kept key at the end when the line leaves it out.
    EXPECT_EQ(read.actions[action].inputs, expected) << GAME_ACTIONS[action].name;
    if (changed == c.changed.end()) {
      EXPECT_EQ(read.actions[action].line, 0) << GAME_ACTIONS[action].name;
    }
  }
}

// The tail of a problem that makes a line for green.fire count for nothing. Cases about other
// actions write their own tail out, since it names the action.
const std::string KEEPS = "; green.fire keeps its default";

// The first count buttons of pad 3, which no action has by default (but for its Start, the 7th),
// as a line names them and as they are bound.
std::string pad3Buttons(int count) {
  // Here button walks through the pad's buttons while named counts those written. With Start the
  // 7th, a count of 16 writes buttons 0 to 5 and 7 to 16, so the table of button names has to
  // reach one index further than the count suggests.
  std::string names;
  for (int button = 0, named = 0; named < count; ++button) {
    // Start has a default use, so naming it would take it from another action and the case would
    // show a second change.
    if (button == platform::PAD_START) continue;
    // The increment does two jobs: it leaves the comma out before the first name and moves the
    // loop towards its end. A skipped button never gets here and so is not counted.
    names += std::string(named++ == 0 ? "" : ", ") + "pad3:" + fake::BUTTON_NAMES[button];
  }
  return names;
}
// The bound form of pad3Buttons for the same count. Both must skip Start and go upwards from
// button 0, because the test compares the inputs in order. The pad index is 2 because pads are
// numbered from 0 in the code and from 1 in the file.
std::vector<int> pad3Inputs(int count) {
  std::vector<int> inputs;
  // The size of the result is the loop's condition, so a skipped Start does not use up one of the
  // count.
  for (int button = 0; static_cast<int>(inputs.size()) < count; ++button) {
    if (button != platform::PAD_START) inputs.push_back(padButtonInput(2, button));
  }
  return inputs;
}
// A player's fire on its pad by default: A and the right trigger.
std::vector<int> firePads(int pad) {
  // The button comes before the trigger, in the order of the default bindings. Cases in which a
  // fire action loses all its keys expect exactly this rest, pad 0 for green and pad 1 for blue.
  return {padButtonInput(pad, platform::PAD_A),
          padAxisInput(pad, platform::PAD_RIGHT_TRIGGER, true)};
}
// Takes the list by value, so the caller's list stays as it is. The key goes last, where esc and
// space get the key they always keep when their line does not name it.
std::vector<int> withKey(std::vector<int> inputs, int key) {
  inputs.push_back(key);
  return inputs;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ControlsText,
    ::testing::Values(
        ReadCase{"Empty", "", {}, {}},
        ReadCase{"CommentsAndBlankLines", "# a comment\n\n   \t\n  # another\n", {}, {}},
        ReadCase{"OneBinding",
                 "green.fire = Right Shift\n",
                 {},
                 {{GREEN_FIRE, {fake::KEY_RIGHT_SHIFT}}}},
        ReadCase{
            "CaseAndSpacesDoNotCount",
            "  GREEN . Fire=rightshift ,KEYPAD   0,PAD1 : A  # fire\n",
            {},
            {{GREEN_FIRE,
              {fake::KEY_RIGHT_SHIFT, fake::KEY_KEYPAD_0, padButtonInput(0, platform::PAD_A)}}}},
        ReadCase{"WindowsLineEndsAndAByteOrderMark",
                 "\xEF\xBB\xBFgreen.fire = Q\r\nblue.fire = Right Shift\r\n",
                 {},
                 {{GREEN_FIRE, {fake::KEY_Q}}, {BLUE_FIRE, {fake::KEY_RIGHT_SHIFT}}}},
        ReadCase{"OldMacLineEnds",
                 "green.fire = Q\rblue.fire = Right Shift\r",
                 {},
                 {{GREEN_FIRE, {fake::KEY_Q}}, {BLUE_FIRE, {fake::KEY_RIGHT_SHIFT}}}},
        // Each ending ends one line, CR LF too, so that the lines are numbered as an editor shows.
        ReadCase{"MixedLineEnds",
                 "green.fire = Nothing\r\n\rgreen.fire = Nowhere\n\ngreen.fire = Q\r",
                 {"1: unknown key or pad input \"Nothing\"" + KEEPS,
                  "3: unknown key or pad input \"Nowhere\"" + KEEPS},
                 {{GREEN_FIRE, {fake::KEY_Q}}}},
        ReadCase{"SixteenInputs",
                 "green.fire = " + pad3Buttons(16) + "\n",
                 {},
                 {{GREEN_FIRE, pad3Inputs(16)}}},
        // ESC and SPACE keep their own keys: as the tool lists them, with the other 16, they
        // read back.
        ReadCase{"SixteenInputsAndTheKeyAlwaysKept",
                 "esc = " + pad3Buttons(16) + ", Escape\nspace = Space, " + pad3Buttons(16) + "\n",
                 {"2: pad3:a is bound to esc on line 1 already; space keeps its default"},
                 {{ACTION_ESC, withKey(pad3Inputs(16), fake::KEY_ESCAPE)}}},
        ReadCase{"SeventeenBesidesTheKeyAlwaysKept",
                 "esc = Escape, " + pad3Buttons(17) + "\n",
                 {"1: more than 16 inputs; esc keeps its default"},
                 {}},
        // A line that takes another action's only key, or the last of its keys, says so; the
        // line holds, and the action keeps what is left of its defaults.
        ReadCase{"AllOfAnActionsKeysOnTwoLines",
                 "blue.fire = Left Ctrl\n# then\nblue.left = Right Ctrl\n",
                 {"3: green.fire's keys are all taken (Left Ctrl, Right Ctrl); green.fire is left "
                  "with its pad inputs"},
                 {{BLUE_FIRE, {fake::KEY_LEFT_CTRL}},
                  {BLUE_LEFT, {fake::KEY_RIGHT_CTRL}},
                  {GREEN_FIRE, firePads(0)}}},
        ReadCase{"AnotherPlayersOnlyFireKeyAmongProblems",
                 "blue.fire = Nothing\ngreen.fire = A\nnonsense\n",
                 {"1: unknown key or pad input \"Nothing\"; blue.fire keeps its default",
                  "2: A was blue.fire's only key; blue.fire is left with its pad inputs",
                  "3: no \"=\": a line reads ACTION = KEY, KEY, ..."},
                 {{GREEN_FIRE, {fake::KEY_A}}, {BLUE_FIRE, firePads(1)}}},
        ReadCase{"AllOfAnActionsKeysOnOneLine",
                 "blue.fire = Up, Keypad 8\n",
                 {"1: green.accelerate's keys are all taken (Up, Keypad 8); green.accelerate is "
                  "left with its pad inputs"},
                 {{BLUE_FIRE, {fake::KEY_UP, fake::KEY_KEYPAD_8}},
                  {GREEN_ACCELERATE,
                   {padButtonInput(0, platform::PAD_DPAD_UP),
                    padAxisInput(0, platform::PAD_LEFT_Y, false)}}}},
        ReadCase{"PadInputs",
                 "blue.fire = pad1:b, pad2:righttrigger, pad3:+righttrigger, pad4:-rightx, "
                 "pad1:+lefty\n",
                 {},
                 {{BLUE_FIRE,
                   {padButtonInput(0, platform::PAD_B),
                    padAxisInput(1, platform::PAD_RIGHT_TRIGGER, true),
                    padAxisInput(2, platform::PAD_RIGHT_TRIGGER, true),
                    padAxisInput(3, platform::PAD_RIGHT_X, false),
                    padAxisInput(0, platform::PAD_LEFT_Y, true)}},
                  // The stick's lower side was green's brake.
                  {GREEN_BRAKE, {padButtonInput(0, platform::PAD_DPAD_DOWN)}}}},
        ReadCase{"QuotedNames",
                 "blue.brake = \",\", \"Keypad #\" # both hold what a line cuts at\n",
                 {},
                 {{BLUE_BRAKE, {fake::KEY_COMMA, fake::KEY_KEYPAD_HASH}}}},
        ReadCase{"SameInputTwiceInALine",
                 "green.fire = Q, q, pad1:a, PAD1:A,\n",
                 {},
                 {{GREEN_FIRE, {fake::KEY_Q, padButtonInput(0, platform::PAD_A)}}}},
        // A line takes its inputs from every other action's defaults.
        ReadCase{"InputTakenFromAnotherActionsDefaults",
                 "green.fire = A, pad2:a\n",
                 {"1: A was blue.fire's only key; blue.fire is left with its pad inputs"},
                 {{GREEN_FIRE, {fake::KEY_A, padButtonInput(1, platform::PAD_A)}},
                  {BLUE_FIRE, {padAxisInput(1, platform::PAD_RIGHT_TRIGGER, true)}}}},
        ReadCase{"PlayersSwapKeys",
                 "green.fire = A\nblue.fire = Left Ctrl, Right Ctrl\n",
                 {},
                 {{GREEN_FIRE, {fake::KEY_A}},
                  {BLUE_FIRE, {fake::KEY_LEFT_CTRL, fake::KEY_RIGHT_CTRL}}}},
        ReadCase{
            "EscapeAndSpaceKeepTheirKeys",
            "esc = Q, pad1:back\nspace = pad1:x\n",
            {},
            {{ACTION_ESC, {fake::KEY_Q, padButtonInput(0, platform::PAD_BACK), fake::KEY_ESCAPE}},
             {ACTION_SPACE, {padButtonInput(0, platform::PAD_X), fake::KEY_SPACE}}}},
        // Every problem: one line each, and the line changes nothing.
        ReadCase{"UnknownAction", "green.fier = Q\n", {"1: unknown action \"green.fier\""}, {}},
        ReadCase{"UnknownKey",
                 "green.fire = Q, Rigth Shift\n",
                 {"1: unknown key or pad input \"Rigth Shift\"" + KEEPS},
                 {}},
        ReadCase{"NoEquals",
                 "\ngreen.fire Q\n",
                 {"2: no \"=\": a line reads ACTION = KEY, KEY, ..."},
                 {}},
        ReadCase{"NothingNamed",
                 "green.fire =\ngreen.fire = , ,\n",
                 {"1: no key or pad input named" + KEEPS, "2: no key or pad input named" + KEEPS},
                 {}},
        ReadCase{"QuoteNotClosed", "green.fire = \"Q\n", {"1: a quote is not closed" + KEEPS}, {}},
        ReadCase{"QuoteInsideAName",
                 "green.fire = Q\"\"\n",
                 {"1: a quote must hold the whole name in \"Q\"\"\"" + KEEPS},
                 {}},
        ReadCase{"TooManyInputs",
                 "green.fire = Q,Q,Q,Q,Q,Q,Q,Q,Q,Q,Q,Q,Q,Q,Q,Q,Q\n",
                 {"1: more than 16 inputs" + KEEPS},
                 {}},
        ReadCase{"KeyBoundToTwoActions",
                 "blue.fire = Q\ngreen.fire = Right Shift, q\n",
                 {"2: Q is bound to blue.fire on line 1 already" + KEEPS},
                 {{BLUE_FIRE, {fake::KEY_Q}}}},
        ReadCase{"PadInputBoundToTwoActions",
                 "blue.fire = pad1:x\ngreen.fire = pad1:X\n",
                 {"2: pad1:x is bound to blue.fire on line 1 already" + KEEPS},
                 {{BLUE_FIRE, {padButtonInput(0, platform::PAD_X)}}}},
        ReadCase{"ActionBoundTwice",
                 "green.fire = Q\n# then\ngreen.fire = Right Shift\n",
                 {"3: green.fire is bound on line 1 already; this line is ignored"},
                 {{GREEN_FIRE, {fake::KEY_Q}}}},
        // A line that could not be used does not count as the action's line.
        ReadCase{"LineAfterABadOne",
                 "green.fire = Nothing\ngreen.fire = Q\n",
                 {"1: unknown key or pad input \"Nothing\"" + KEEPS},
                 {{GREEN_FIRE, {fake::KEY_Q}}}},
        ReadCase{"EscapeElsewhere",
                 "green.fire = Q, Escape\n",
                 {"1: Escape always stays esc" + KEEPS},
                 {}},
        ReadCase{"SpaceElsewhere",
                 "esc = Space\n",
                 {"1: Space always stays space; esc keeps its default"},
                 {}},
        ReadCase{"NoSuchPad",
                 "green.fire = pad0:a\ngreen.fire = pad5:a\ngreen.fire = pad99999999999:a\n",
                 {"1: no such pad in \"pad0:a\" (pad1 to pad4)" + KEEPS,
                  "2: no such pad in \"pad5:a\" (pad1 to pad4)" + KEEPS,
                  "3: no such pad in \"pad99999999999:a\" (pad1 to pad4)" + KEEPS},
                 {}},
        ReadCase{
            "UnknownPadInput",
            "green.fire = pad1:z\ngreen.fire = pad1:\ngreen.fire = pad1\n",
            {"1: unknown pad input \"pad1:z\"" + KEEPS, "2: unknown pad input \"pad1:\"" + KEEPS,
             "3: unknown key or pad input \"pad1\"" + KEEPS},
            {}},
        ReadCase{"StickWithoutSide",
                 "green.fire = pad2:LeftX\n",
                 {"1: \"pad2:LeftX\" needs a side: pad2:-leftx or pad2:+leftx" + KEEPS},
                 {}},
        ReadCase{"ButtonOrTwoSignsWithASide",
                 "green.fire = pad1:+a\ngreen.fire = pad1:+-leftx\n",
                 {"1: unknown pad input \"pad1:+a\"" + KEEPS,
                  "2: unknown pad input \"pad1:+-leftx\"" + KEEPS},
                 {}},
        ReadCase{"TriggerBelowRest",
                 "green.fire = pad1:-righttrigger\n",
                 {"1: a trigger has no negative side in \"pad1:-righttrigger\"" + KEEPS},
                 {}},
        // Problems and bindings side by side: each line stands on its own.
        ReadCase{"GoodLinesAmongBadOnes",
                 "green.fire = Q\nnonsense\nblue.fire = Nothing\nblue.left = Right Shift\n",
                 {"2: no \"=\": a line reads ACTION = KEY, KEY, ...",
                  "3: unknown key or pad input \"Nothing\"; blue.fire keeps its default"},
                 {{GREEN_FIRE, {fake::KEY_Q}}, {BLUE_LEFT, {fake::KEY_RIGHT_SHIFT}}}},
        // Whatever the bytes, a problem shows them as printable text, cut short.
        ReadCase{"BinaryBytes",
                 std::string("\x01\x00\xff\x7f=Q\n", 7) + "green.fire = \x1b[2J\n",
                 {"1: unknown action \"????\"", "2: unknown key or pad input \"?[2J\"" + KEEPS},
                 {}},
        ReadCase{"LongName",
                 "green.fire = " + std::string(10000, 'x') + "\n",
                 {"1: unknown key or pad input \"" + std::string(40, 'x') + "...\"" + KEEPS},
                 {}},
        ReadCase{"LongActionName",
                 std::string(10000, 'y') + " = Q",
                 {"1: unknown action \"" + std::string(40, 'y') + "...\""},
                 {}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// The way back from an input's code to the text a line would use. Names that hold a comma or a
// hash come out in quotes, a stick comes with its side, and a trigger without one, since it has
// only one. A code that names nothing gives an empty string.
TEST(ControlsNames, InputsAreNamedAsTheFileNamesThem) {
  const platform::InputNames& names = fake::names();
  // Codes count pads from 0 and names from 1, so pad index 3 reads pad4. The last two rows lie
  // just outside the range of codes, one below the first and one past the last, and must give an
  // empty name and not a read beyond a table.
  const std::pair<int, std::string> cases[] = {
      {fake::KEY_RIGHT_SHIFT, "Right Shift"},
      {fake::KEY_COMMA, "\",\""},
      {fake::KEY_KEYPAD_HASH, "\"Keypad #\""},
      {padButtonInput(0, platform::PAD_A), "pad1:a"},
      {padButtonInput(3, platform::PAD_TOUCHPAD), "pad4:touchpad"},
      {padAxisInput(1, platform::PAD_LEFT_X, false), "pad2:-leftx"},
      {padAxisInput(1, platform::PAD_RIGHT_Y, true), "pad2:+righty"},
      {padAxisInput(0, platform::PAD_LEFT_TRIGGER, true), "pad1:lefttrigger"},
      {padAxisInput(0, platform::PAD_LEFT_TRIGGER, false), ""},  // no such input
      {5, ""},                                                   // a key without a name
      {-1, ""},
      {platform::PHYSICAL_INPUT_COUNT, ""},
  };
  // The code is streamed into the message because several rows expect the same empty name and
  // could not be told apart by it.
  for (const auto& [input, name] : cases)
    EXPECT_EQ(platform::inputName(input, names), name) << input;
}

// A file of lines is read as the text it holds; what cannot be read is said in one line, and
// the defaults apply.
class ControlsFile : public ::testing::Test {
 protected:
  // The one place that write, load and a case's make function share; the messages quote it too, so
  // expected texts are built from it.
  std::string path() const { return folder_.file("controls.txt"); }
  // Binary mode keeps the bytes as given, which the size limit test depends on. The stream is a
  // temporary and closes at the end of the statement, so the text is on disk before load() opens
  // the file.
  void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
  // Uses the same actions, own codes and names as expectDefaults and the text tests, so that the
  // results can be compared input by input.
  platform::LoadedControls load() const {
    return platform::loadControls(path(), GAME_ACTIONS, fake::ownCodes(), fake::names());
  }
  // Builds the defaults anew and compares inputs only. Whether the file was found and what was
  // said about it is left to each test.
  void expectDefaults(const platform::LoadedControls& loaded) const {
    const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, fake::ownCodes());
    for (int action = 0; action < GAME_ACTION_COUNT; ++action) {
      EXPECT_EQ(loaded.bindings.actions[action].inputs, defaults.actions[action].inputs)
          << GAME_ACTIONS[action].name;
    }
  }

  // GoogleTest makes a new fixture object for each test, so each starts with its own folder and
  // with nothing at path().
  replaytest::TempDir folder_;
};

TEST_F(ControlsFile, MissingIsNoProblem) {
  // Nothing has been written, so the path leads nowhere. The result must still be complete: found
  // is false, no message is given, and the bindings are the defaults.
  const platform::LoadedControls loaded = load();
  EXPECT_FALSE(loaded.found);
  EXPECT_TRUE(loaded.messages.empty());
  expectDefaults(loaded);
  // An empty path must be as quiet as a missing file; only the messages are checked for it.
  const platform::LoadedControls noFolder =
      platform::loadControls("", GAME_ACTIONS, fake::ownCodes(), fake::names());
  EXPECT_TRUE(noFolder.messages.empty());
}

TEST_F(ControlsFile, ProblemsNameTheFileAndTheLine) {
  write("green.fire = Q\nblue.fire = Nothing\n");
  const platform::LoadedControls loaded = load();
  EXPECT_TRUE(loaded.found);
  // Each message is a finished line with the program's name, the path, the line number and a
  // newline at its end, so it can be written out as it is.
  const std::vector<std::string> expected = {
      "oklopnik: " + path() +
      ":2: unknown key or pad input \"Nothing\"; blue.fire keeps its default\n"};
  EXPECT_EQ(loaded.messages, expected);
  // The bad second line does not cost the first one its effect.
  EXPECT_EQ(loaded.bindings.actions[GREEN_FIRE].inputs, std::vector<int>{fake::KEY_Q});
  // The binding remembers the line it came from, counted from 1; 0 is left for defaults.
  EXPECT_EQ(loaded.bindings.actions[GREEN_FIRE].line, 1);
}

// Every one of the 500 lines is a problem. The first PROBLEM_LINES_SHOWN are written out and one
// last message counts the rest.
TEST_F(ControlsFile, ManyProblemsAreCountedBeyondTheFirstOnes) {
  std::string text;
  for (int line = 0; line < 500; ++line) text += "junk\n";
  write(text);
  const platform::LoadedControls loaded = load();
  ASSERT_EQ(loaded.messages.size(), platform::PROBLEM_LINES_SHOWN + 1);
  EXPECT_EQ(loaded.messages.front(),
            "oklopnik: " + path() + ":1: no \"=\": a line reads ACTION = KEY, KEY, ...\n");
  // The 480 is 500 lines less the 20 that are shown, so this number has to follow if
  // PROBLEM_LINES_SHOWN changes.
  EXPECT_EQ(loaded.messages.back(), "oklopnik: " + path() + ": 480 more lines with problems\n");
}

// Something other than a readable controls file at the file's path: make puts it there, and
// problem is the reason loadControls has to give for it.
struct PlaceCase {
  const char* name;
  // A plain function pointer, so the lambdas in the cases can capture nothing; all they need is
  // the path.
  void (*make)(const std::string& path);
  std::string problem;  // after "oklopnik: PATH: "
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
  *out << c.name;
}

// ControlsFile is already a GoogleTest Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class ControlsFilePlace : public ControlsFile, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ControlsFilePlace, IsSkippedWithOneLine) {
  // Must come before load(), and needs the path to be free: making a folder, a pipe or a link
  // fails if something is there already.
  GetParam().make(path());
  const platform::LoadedControls loaded = load();
  // Exactly one message, whatever is in the way, and without a line number, because the file as a
  // whole is refused and none of its lines count.
  const std::vector<std::string> expected = {"oklopnik: " + path() + ": " + GetParam().problem +
                                             "; the default controls apply\n"};
  EXPECT_EQ(loaded.messages, expected);
  expectDefaults(loaded);
}

// The device is reached through a link, so the check has to look at what the link leads to;
// reading /dev/zero would never come to an end. The text for the link to itself is the system's
// own for ELOOP, passed on in the message.
INSTANTIATE_TEST_SUITE_P(
    Places, ControlsFilePlace,
    ::testing::Values(
        PlaceCase{"Folder", [](const std::string& p) { std::filesystem::create_directory(p); },
                  "is not a plain file"},
        // Opening a pipe for reading would wait for a writer that never comes.
        PlaceCase{"Pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); },
                  "is not a plain file"},
        PlaceCase{"Device",
                  [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
                  "is not a plain file"},
        PlaceCase{"LinkToItself",
                  [](const std::string& p) { std::filesystem::create_symlink(p, p); },
                  "cannot be read: Too many levels of symbolic links"},
        PlaceCase{"TenMegabytesOfOneLine",
                  [](const std::string& p) {
                    // 10 << 20 is 10,485,760 bytes, ten times the 1024 KiB in the message, all on
                    // one line. The line would be a problem of its own if it were read, but the
                    // size must be the only thing reported.
                    std::ofstream(p) << "green.fire = " << std::string(10 << 20, 'x');
                  },
                  "is larger than 1024 KiB"},
        PlaceCase{"JustTooLarge",
                  [](const std::string& p) {
                    // One byte over the limit. Blank lines give no problems, so the message can
                    // come from the size alone.
                    std::ofstream(p) << std::string(platform::CONTROLS_FILE_LIMIT + 1, '\n');
                  },
                  "is larger than 1024 KiB"}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

TEST_F(ControlsFile, LargestFileIsRead) {
  // The last line is 15 bytes with its newline, so the file is exactly CONTROLS_FILE_LIMIT long,
  // which is still allowed. The binding stands at the very end so that a read cut short by even a
  // few bytes would lose it.
  write(std::string(platform::CONTROLS_FILE_LIMIT - 15, '\n') + "green.fire = Q\n");
  const platform::LoadedControls loaded = load();
  EXPECT_TRUE(loaded.messages.empty());
  EXPECT_EQ(loaded.bindings.actions[GREEN_FIRE].inputs, std::vector<int>{fake::KEY_Q});
}

}  // namespace

namespace {

// A file's problems as "LINE: PROBLEM".
std::vector<std::string> reported(const platform::ControlsProblems& problems) {
  // The same form as the expected lines of the cases, number first, so that a wrong line number
  // fails as surely as a wrong text.
  std::vector<std::string> lines;
  for (const platform::ControlsProblem& problem : problems.kept) {
    lines.push_back(std::to_string(problem.line) + ": " + problem.text);
  }
  return lines;
}

// The sound's settings: plain numbers among those each takes; anything else is a problem line
// and the setting keeps its default.
TEST(ControlsSettings, TakeTheirNumbersAndRefuseTheRest) {
  // A text with the two values it must leave behind. Where the line is refused, the value is the
  // default, 80 or 512, and never the nearest one allowed.
  struct Case {
    const char* text;
    int volume;
    int buffer;
    std::vector<std::string> problems;
  };
  // Both texts quote the default the setting stays at, so they have to follow if a default
  // changes.
  const std::string volumeTakes = "sound.volume takes a whole number from 0 to 100; it stays 80";
  const std::string bufferTakes =
      "sound.buffer takes 256, 512, 1024 or 2048 sample frames; it stays 512";
  // The edges 0 and 100 are taken and 101 is refused. 99999999999 does not fit in a 32-bit int and
  // must be refused like any number out of range. Of two good lines the first counts, so 30 stays.
  // A name that is no setting is looked for among the actions, which is why sound.pitch is an
  // unknown action.
  const Case cases[] = {
      {"", 80, 512, {}},
      {"sound.volume = 0\nsound.buffer = 2048\n", 0, 2048, {}},
      {"Sound.Volume = 100   # loud\n", 100, 512, {}},
      {"sound.buffer = 256\n", 80, 256, {}},
      {"sound.volume = 101\n", 80, 512, {"1: " + volumeTakes}},
      {"sound.volume = -5\n", 80, 512, {"1: " + volumeTakes}},
      {"sound.volume = 5.5\n", 80, 512, {"1: " + volumeTakes}},
      {"sound.volume =\n", 80, 512, {"1: " + volumeTakes}},
      {"sound.volume = 40, 50\n", 80, 512, {"1: " + volumeTakes}},
      {"sound.volume = 99999999999\n", 80, 512, {"1: " + volumeTakes}},
      {"sound.buffer = 500\n", 80, 512, {"1: " + bufferTakes}},
      {"sound.buffer = Left\n", 80, 512, {"1: " + bufferTakes}},
      {"sound.volume = 30\nsound.volume = 60\n",
       30,
       512,
       {"2: sound.volume is set on line 1 already; this line is ignored"}},
      {"sound.pitch = 3\n", 80, 512, {"1: unknown action \"sound.pitch\""}},
  };
  const platform::OwnCodes own = fake::ownCodes();
  const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, own);
  for (const Case& c : cases) {
    // Adds the case's text to any failure in this round of the loop; the expectations alone would
    // not say which row failed.
    SCOPED_TRACE(c.text);
    platform::ControlsProblems problems;
    // Made anew for each case, so a value from one row cannot pass for the result of the next. The
    // empty text shows that 80 and 512 are there without any line.
    platform::SoundSettings sound;
    const platform::Bindings read =
        platform::readControls(c.text, defaults, own, fake::names(), problems, &sound);
    EXPECT_EQ(sound.volume, c.volume);
    EXPECT_EQ(sound.bufferFrames, c.buffer);
    EXPECT_EQ(reported(problems), c.problems);
    // Settings and bindings share one file and one reader, so each case, good or refused, must
    // also leave every action's inputs alone.
    for (int action = 0; action < GAME_ACTION_COUNT; ++action) {
      EXPECT_EQ(read.actions[action].inputs, defaults.actions[action].inputs)
          << "a setting binds nothing";
    }
  }
}

// The language: sr or en by name, case aside; the first line that sets it counts, and anything
// else is a problem line that leaves it Serbo-Croatian.
TEST(ControlsSettings, TakeALanguageByItsName) {
  struct Case {
    const char* text;
    int choice;
    int line;
    std::vector<std::string> problems;
  };
  // Holds the line number as well, since each refused text here is a single line.
  const std::string takes = "1: language takes sr or en; it stays sr";
  const Case cases[] = {
      {"", 0, 0, {}},
      {"language = en\n", 1, 1, {}},
      {"# English\n Language =  EN  # please\n", 1, 2, {}},
      {"language = sr\n", 0, 1, {}},
      {"language = de\n", 0, 0, {takes}},
      {"language =\n", 0, 0, {takes}},
      {"language = en, sr\n", 0, 0, {takes}},
      {"language = \"en\"\n", 0, 0, {takes}},
      {"language = en\nlanguage = sr\n",
       1,
       1,
       {"2: language is set on line 1 already; this line is ignored"}},
  };
  const platform::OwnCodes own = fake::ownCodes();
  const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, own);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::ControlsProblems problems;
    platform::LanguageSetting language;
    // The outputs are told apart by position: no sound settings, an empty table and no program
    // settings come before the language. A null pointer or an empty table stands for a part the
    // caller does not ask for.
    platform::readControls(c.text, defaults, own, fake::names(), problems, nullptr, {}, nullptr,
                           &language);
    EXPECT_EQ(language.choice, c.choice);
    EXPECT_EQ(language.line, c.line);
    EXPECT_EQ(reported(problems), c.problems);
  }
}

}  // namespace

namespace {

// The program's own settings, by the table it gives: a whole number in its range, or a problem
// line and the default.
TEST(ControlsSettings, TheProgramsOwnTakeANumberInTheirRange) {
  // Each row is a name, the lowest and highest value allowed, and the default. The second row's
  // default, 5, is neither 0 nor the end of its range, so a mixed-up column or a value left at
  // zero shows.
  constexpr platform::SettingEntry TABLE[] = {{"net.delay", 0, 3, 0}, {"a.b", 2, 9, 5}};
  const std::string delayTakes = "net.delay takes a whole number from 0 to 3; it stays 0";
  struct Case {
    const char* text;
    int delay;
    int other;
    std::vector<std::string> problems;
  };
  // Both ends of a range are allowed: 3 for net.delay and 2 for a.b. A value outside is not moved
  // to the nearest end: a.b = 1 leaves 5, not 2.
  const Case cases[] = {
      {"", 0, 5, {}},
      {"net.delay = 2\n", 2, 5, {}},
      {"Net.Delay = 3\na.b = 2\n", 3, 2, {}},
      {"net.delay = 4\n", 0, 5, {"1: " + delayTakes}},
      {"net.delay = -1\n", 0, 5, {"1: " + delayTakes}},
      {"net.delay = soon\n", 0, 5, {"1: " + delayTakes}},
      {"a.b = 1\n", 0, 5, {"1: a.b takes a whole number from 2 to 9; it stays 5"}},
      {"net.delay = 1\nnet.delay = 2\n",
       1,
       5,
       {"2: net.delay is set on line 1 already; this line is ignored"}},
  };
  const platform::OwnCodes own = fake::ownCodes();
  const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, own);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::ControlsProblems problems;
    platform::ProgramSettings settings;
    // The table and the settings go in together: the first says which names exist, the second
    // receives their values.
    platform::readControls(c.text, defaults, own, fake::names(), problems, nullptr, TABLE,
                           &settings);
    // Values are found by the row of the table, 0 for net.delay and 1 for a.b, so changing the
    // order of the table changes what each index means.
    EXPECT_EQ(settings.values[0], c.delay);
    EXPECT_EQ(settings.values[1], c.other);
    // Within the loop this list hides the function of the same name, and is filled in the same
    // form.
    std::vector<std::string> reported;
    for (const platform::ControlsProblem& problem : problems.kept) {
      reported.push_back(std::to_string(problem.line) + ": " + problem.text);
    }
    EXPECT_EQ(reported, c.problems);
  }
}

}  // namespace

namespace {

// The servers' settings: kept as written when they are what they must be, or a problem line that
// never quotes the value (a relay's holds a password) and the default, none.
TEST(ControlsSettings, ServersAreKeptAsWrittenOrLeftEmpty) {
  // The wanted form is described in words and the value is left out, unlike the unknown key
  // problems, which quote what they found.
  const std::string meetTakes = "net.meet takes HOST or HOST:PORT; it stays empty";
  const std::string relayTakes =
      "net.relay takes USER:PASSWORD@HOST or USER:PASSWORD@HOST:PORT; it stays empty";
  struct Case {
    const char* text;
    const char* meet;
    const char* relay;
    std::vector<std::string> problems;
  };
  // In a relay the user ends at the first colon and the host begins after the last @, so a
  // password may hold both signs. A numeric address with colons needs brackets once a port
  // follows; without brackets it is all host. Ports 0 and 70000 are refused, and so is a colon
  // with no port after it. An empty net.meet is a valid way to set none, so it gives no problem.
  // Quotes let a value hold a comma or a hash.
  const Case cases[] = {
      {"", "", "", {}},
      {"net.meet = meet.example\n", "meet.example", "", {}},
      {"Net.Meet = Meet.Example:1884\n", "Meet.Example:1884", "", {}},
      {"net.meet = [2001:db8::7]:1883\nnet.relay = u:p@[2001:db8::7]\n",
       "[2001:db8::7]:1883",
       "u:p@[2001:db8::7]",
       {}},
      {"net.meet = 2001:db8::7\n", "2001:db8::7", "", {}},
      {"net.relay = oklopnik:Pa5s:w@rd@relay.example:3478\n",
       "",
       "oklopnik:Pa5s:w@rd@relay.example:3478",
       {}},
      {"net.relay = \"game:a,b#c@relay.example\"  # quoted\n", "", "game:a,b#c@relay.example", {}},
      {"net.meet =\n", "", "", {}},
      {"net.meet = meet.example:0\n", "", "", {"1: " + meetTakes}},
      {"net.meet = meet.example:\n", "", "", {"1: " + meetTakes}},
      {"net.meet = meet.example, other.example\n", "", "", {"1: " + meetTakes}},
      {"net.meet = user@meet.example\n", "", "", {"1: " + meetTakes}},
      {"net.meet = \"meet.example\n", "", "", {"1: " + meetTakes}},
      {"net.relay = relay.example\n", "", "", {"1: " + relayTakes}},
      {"net.relay = oklopnik@relay.example\n", "", "", {"1: " + relayTakes}},
      {"net.relay = :secret@relay.example\n", "", "", {"1: " + relayTakes}},
      {"net.relay = oklopnik:@relay.example\n", "", "", {"1: " + relayTakes}},
      {"net.relay = oklopnik:secret@\n", "", "", {"1: " + relayTakes}},
      {"net.relay = oklopnik:secret@relay.example:70000\n", "", "", {"1: " + relayTakes}},
      {"net.relay = oklopnik:se cret@relay.example\n", "", "", {"1: " + relayTakes}},
      {"net.meet = a.example\nnet.meet = b.example\n",
       "a.example",
       "",
       {"2: net.meet is set on line 1 already; this line is ignored"}},
  };
  const platform::OwnCodes own = fake::ownCodes();
  const platform::Bindings defaults = platform::defaultBindings(GAME_ACTIONS, own);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::ControlsProblems problems;
    platform::ServerSettings servers;
    platform::readControls(c.text, defaults, own, fake::names(), problems, nullptr, {}, nullptr,
                           nullptr, &servers);
    // The value must come back letter for letter, capitals and port included; taking it apart is
    // left to readRelayAccount.
    EXPECT_EQ(servers.meet, c.meet);
    EXPECT_EQ(servers.relay, c.relay);
    std::vector<std::string> reported;
    for (const platform::ControlsProblem& problem : problems.kept) {
      reported.push_back(std::to_string(problem.line) + ": " + problem.text);
    }
    EXPECT_EQ(reported, c.problems);
  }
}

// Covers the two ways a kept relay text is used: readRelayAccount splits it for connecting, and
// shownRelay makes a form of it that can be displayed.
TEST(ControlsSettings, TheRelayInPartsAndShownWithoutItsPassword) {
  platform::RelayAccount account;
  // Asserted and not just expected, because the fields below mean nothing if the text could not be
  // split.
  ASSERT_TRUE(platform::readRelayAccount("oklopnik:Pa5s:w@rd@relay.example", account));
  EXPECT_EQ(account.user, "oklopnik");
  // The password keeps its own colon and @: only the first colon and the last @ divide the text.
  EXPECT_EQ(account.password, "Pa5s:w@rd");
  EXPECT_EQ(account.host, "relay.example");
  // The text names no port, so the default is filled in and the caller always gets a port it can
  // use.
  EXPECT_EQ(account.port, platform::DEFAULT_RELAY_PORT);
  // The same account is used again, so the second reading must replace every field of the first,
  // the default port among them.
  ASSERT_TRUE(platform::readRelayAccount("u:p@[::1]:5349", account));
  // The brackets only keep the address apart from the port and are not part of the host.
  EXPECT_EQ(account.host, "::1");
  EXPECT_EQ(account.port, 5349);

  // The user, host and port stay readable. The stars are three for a password of nine characters,
  // so they do not tell its length.
  EXPECT_EQ(platform::shownRelay("oklopnik:Pa5s:w@rd@relay.example:3478"),
            "oklopnik:***@relay.example:3478");
  // No relay stays an empty text and does not become stars, which would look like a relay that is
  // set.
  EXPECT_EQ(platform::shownRelay(""), "");
  // A text that does not split into its parts is hidden whole, because any piece of it could be
  // the password.
  EXPECT_EQ(platform::shownRelay("secret"), "***");
}

}  // namespace
