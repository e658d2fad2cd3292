// The game's own screens without a window: the title's steps from its presses, the score's words,
// the names of the keys in force, the words of both languages and this machine's addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/addresses.h"
#include "front/keys.h"
#include "front/score.h"
#include "front/texts.h"
#include "front/title.h"

namespace {

// Value-initialised, so each other key is up and the typed text is empty: the result is one step
// of input with a single cause.
FrontPresses press(FrontKey key) {
  FrontPresses presses{};
  presses.pressed[key] = true;
  return presses;
}

// The text arrives in a single step, however long it is: typed("chj") is one call of stepTitle
// with three characters, not three calls.
FrontPresses typed(const std::string& text) {
  FrontPresses presses{};
  presses.typed = text;
  return presses;
}

// One row of the table: the presses are fed in order, one per step, to a title nobody has touched
// yet.
struct TitleCase {
  const char* what;
  std::vector<FrontPresses> presses;
  std::optional<Way> way;  // what the last press chose
  // The whole state is compared, so a row also proves what its presses left alone. An empty {}
  // means the state ends as it began.
  TitleState after;
};

TEST(Title, PressesChooseTheWays) {
  const FrontPresses none{};
  const TitleCase cases[] = {
      {"SPACE: two at this machine", {press(FRONT_SPACE)}, Way::LOCAL, {}},
      {"ESC quits", {press(FRONT_ESC)}, Way::QUIT, {}},
      {"C: the computer, at the level shown", {typed("c")}, Way::COMPUTER, {}},
      {"a capital C as well", {typed("C")}, Way::COMPUTER, {}},
      {"H hosts", {typed("h")}, Way::HOST, {}},
      {"nothing pressed", {none}, std::nullopt, {}},
      {"a key of nothing", {typed("x")}, std::nullopt, {}},
      {"right makes it harder", {press(FRONT_RIGHT)}, std::nullopt, {LEVEL_HARD, false, "", false}},
      {"no harder than hard",
       {press(FRONT_RIGHT), press(FRONT_RIGHT), press(FRONT_RIGHT)},
       std::nullopt,
       {LEVEL_HARD, false, "", false}},
      {"no easier than easy",
       {press(FRONT_LEFT), press(FRONT_LEFT)},
       std::nullopt,
       {LEVEL_EASY, false, "", false}},
      {"J asks for an address", {typed("j")}, std::nullopt, {DEFAULT_LEVEL, true, "", false}},
      {"typed letters are the address's, not ways",
       {typed("j"), typed("chj"), press(FRONT_SPACE)},
       std::nullopt,
       {DEFAULT_LEVEL, true, "chj", false}},
      {"Backspace takes the last one, spaces none",
       {typed("j"), typed("ho st:5"), press(FRONT_BACKSPACE)},
       std::nullopt,
       {DEFAULT_LEVEL, true, "host:", false}},
      {"Enter joins a HOST:PORT",
       {typed("j"), typed("192.0.2.7:5000"), press(FRONT_ENTER)},
       Way::JOIN,
       {DEFAULT_LEVEL, false, "192.0.2.7:5000", false}},
      {"Enter on no address says so and waits",
       {typed("j"), typed("a:b"), press(FRONT_ENTER)},
       std::nullopt,
       {DEFAULT_LEVEL, true, "a:b", true}},
      {"and Enter on nothing at all",
       {typed("j"), press(FRONT_ENTER)},
       std::nullopt,
       {DEFAULT_LEVEL, true, "", true}},
      {"ESC while typing goes back, the address kept",
       {typed("j"), typed("[::1]"), press(FRONT_ESC)},
       std::nullopt,
       {DEFAULT_LEVEL, false, "[::1]", false}},
  };
  for (const TitleCase& c : cases) {
    // A fresh state for each row, so that a level or address from one row can't leak into the
    // next.
    TitleState state;
    std::optional<Way> way;
    for (const FrontPresses& presses : c.presses) way = stepTitle(state, presses);
    EXPECT_EQ(way, c.way) << c.what;
    EXPECT_EQ(state, c.after) << c.what;
  }
}

// The j must come first, since letters count as address text only while an address is being asked
// for. Ten pieces of 20 offer 200 characters, so the exact match needs an ADDRESS_LIMIT of 200 or
// less.
TEST(Title, AnAddressHasItsLimit) {
  TitleState state;
  stepTitle(state, typed("j"));
  for (int n = 0; n < 10; ++n) stepTitle(state, typed(std::string(20, 'a')));
  EXPECT_EQ(state.address.size(), ADDRESS_LIMIT);
}

// Seven outcomes go in and three wins come out for each colour, so OUTCOME_NONE must count for
// neither.
TEST(Score, CountsEachOutcomesWinnerInEitherLanguage) {
  Score score{};
  EXPECT_FALSE(anyWins(score));
  for (const OutcomeKind kind :
       {OUTCOME_GREEN_SHOT_BIRD, OUTCOME_BLUE_SHOT_BIRD, OUTCOME_GREEN_SHOT_BLUE,
        OUTCOME_BLUE_SHOT_GREEN, OUTCOME_GREEN_OVER_BIRD, OUTCOME_BLUE_OVER_BIRD, OUTCOME_NONE}) {
    countWin(score, kind);
  }
  // The bird's loser makes the other the winner.
  EXPECT_EQ(score.wins[COLOUR_GREEN], 3);
  EXPECT_EQ(score.wins[COLOUR_BLUE], 3);
  // Different numbers on the two sides show up a swap, and 12 tries two digits. Green's number
  // follows its name and blue's precedes it, so the two numbers face each other.
  score.wins[COLOUR_BLUE] = 12;
  const ScoreText serbian = scoreText(score, Language::SERBO_CROATIAN);
  EXPECT_STREQ(serbian.green, "Zeleni 3");
  EXPECT_STREQ(serbian.blue, "12 Plavi");
  const ScoreText english = scoreText(score, Language::ENGLISH);
  EXPECT_STREQ(english.green, "Green 3");
  EXPECT_STREQ(english.blue, "12 Blue");
}

// A made-up naming of inputs, so the expected strings don't depend on a real keyboard: 3 becomes
// K3, and 7 has no name.
std::string nameOf(int input) {
  if (input == 7) return "";  // a key without a name
  // Built in two steps: GCC 12's optimiser takes "K" + a temporary for an overlapping copy.
  std::string name = "K";
  name += std::to_string(input);
  return name;
}

TEST(BoundNames, NameEachActionsInputsInTheirOrder) {
  platform::Bindings bindings;
  // The actions are indexed directly below, so the list must have its full size first.
  bindings.actions.resize(GAME_ACTION_COUNT);
  bindings.actions[GREEN_FIRE].inputs = {3, 7, 5};
  bindings.actions[BLUE_LEFT].inputs = {9};
  const BoundNames names = boundNames(bindings, nameOf);
  // Input 7 has no name and is dropped together with its separator, giving "K3, K5" with no empty
  // place between them.
  EXPECT_EQ(names.tanks[COLOUR_GREEN][4], "K3, K5");
  EXPECT_EQ(names.tanks[COLOUR_BLUE][0], "K9");
  EXPECT_EQ(names.tanks[COLOUR_GREEN][0], "-") << "an action left with nothing";
}

// Every word of the game is written in the font the game has: printable ASCII, and short enough
// for the screen at the column it is written from.
TEST(Texts, AreAsciiAndFitTheScreen) {
  for (const Language language : {Language::SERBO_CROATIAN, Language::ENGLISH}) {
    const FrontTexts& front = frontTexts(language);
    const MatchTexts& match = matchTexts(language);
    std::vector<const char*> texts;
    static_assert(sizeof(FrontTexts) % sizeof(const char*) == 0, "only texts");
    // Reads the struct as an array of text pointers, so a newly added text is checked without a
    // change here. This holds only while FrontTexts has nothing but const char* members or arrays
    // of them.
    const auto* frontWords = reinterpret_cast<const char* const*>(&front);
    texts.insert(texts.end(), frontWords, frontWords + sizeof(FrontTexts) / sizeof(const char*));
    // Entry 0 is left out; the outcomes from 1 up to the last are checked.
    texts.insert(texts.end(), match.outcomes + 1, match.outcomes + OUTCOME_KIND_COUNT);
    texts.insert(texts.end(), {match.resultPrompt, match.windowTitle, match.green, match.blue});
    for (const char* text : texts) {
      // Must stop the test here, because building a std::string from a null pointer is undefined.
      ASSERT_NE(text, nullptr);
      const std::string word = text;
      EXPECT_FALSE(word.empty());
      EXPECT_LE(word.size(), 75u) << word;
      // Bytes of 0x80 and up fail whether char is signed or not: as negative numbers they are
      // below 0x20, otherwise they are not below 0x7F.
      for (const char c : word) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << word;
    }
  }
  EXPECT_EQ(languageOfChoice(0), Language::SERBO_CROATIAN);
  EXPECT_EQ(languageOfChoice(1), Language::ENGLISH);
}

TEST(MachineAddresses, OffersSomethingToJoinWithinTheLimit) {
  const std::vector<std::string> addresses = machineAddresses(3);
  // Without this an empty list would pass, as the loop below would have nothing to check.
  ASSERT_FALSE(addresses.empty());
  EXPECT_LE(addresses.size(), 3u);
  for (const std::string& address : addresses) {
    EXPECT_TRUE(address.front() == '[' || address.find(':') == std::string::npos) << address;
  }
}

}  // namespace
