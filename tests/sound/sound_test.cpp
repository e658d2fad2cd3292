// The sound layer. Its choices as functions: the pan of a place, the engine at a speed, the sound
// of each event. Then the sounds that the replay scripts start, frame by frame: against a listing
// kept beside each script, and against what the frames' own motion says must be heard (a shot
// appears: it was fired; a shot disappears: it met the wall; a tank leaves rest: its engine; the
// first frame of every match: the start; the end of a match: its explosion or the bird). Last the
// run's sound as replay renders it: the same on every run, each sound at its frame's virtual time
// to the sample, nothing at all while muted, and not a sample clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "match/outcome.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"
#include "sound/sounds.h"
#include "support/replay_harness.h"

namespace {

using platform::audio::GAIN_UNITY;
using platform::audio::PITCH_UNITY;
using replaytest::Json;

TEST(SoundChoices, PanFollowsTheScreenFromEdgeToEdge) {
  struct Place {
    double x;
    int32_t pan;
  };
  for (const Place& place :
       {Place{-50.0, -128}, Place{0.0, -128}, Place{2.5, -127}, Place{160.0, -64}, Place{319.0, 0},
        Place{320.0, 0}, Place{321.0, 0}, Place{514.0, 78}, Place{640.0, 128}, Place{900.0, 128}}) {
    EXPECT_EQ(panAt(place.x), place.pan) << place.x;
  }
}

// Every step of speed raises the pitch and the loudness, from below the sound's own pitch at a
// crawl to half as high again; beyond the top speed nothing changes.
TEST(SoundChoices, TheEngineRisesWithTheSpeed) {
  platform::audio::VoiceSettings last = engineSettings(0.0, 320.0);
  EXPECT_LT(last.pitch, PITCH_UNITY);
  EXPECT_LT(last.gain, GAIN_UNITY / 2);
  for (int step = 1; step <= 11; ++step) {
    const platform::audio::VoiceSettings now = engineSettings(0.3 * step, 320.0);
    EXPECT_GT(now.pitch, last.pitch) << step;
    EXPECT_GT(now.gain, last.gain) << step;
    last = now;
  }
  EXPECT_EQ(last.pitch, 85197u);  // 1.3 in Q16.16, rounded
  EXPECT_EQ(engineSettings(9.0, 320.0).pitch, last.pitch);
  EXPECT_LT(last.gain, GAIN_UNITY);
  EXPECT_EQ(engineSettings(1.0, 40.0).pan, panAt(40.0));
}

TEST(SoundChoices, EachEventHasItsSoundAndEachPlayerItsShotVoice) {
  struct Case {
    MatchEventKind kind;
    TankColour colour;
    GameSound sound;
    int slot;
  };
  constexpr int ANY = platform::audio::VOICE_ANY;
  for (const Case& c : {Case{EVENT_MATCH_BEGINS, NO_COLOUR, SOUND_START, ANY},
                        Case{EVENT_SHOT_FIRED, COLOUR_GREEN, SOUND_FIRE, GREEN_FIRE_SLOT},
                        Case{EVENT_SHOT_FIRED, COLOUR_BLUE, SOUND_FIRE, BLUE_FIRE_SLOT},
                        Case{EVENT_SHOT_AT_WALL, COLOUR_BLUE, SOUND_SHOT_WALL, ANY},
                        Case{EVENT_TANK_HIT, COLOUR_GREEN, SOUND_EXPLOSION, ANY},
                        Case{EVENT_BIRD_HIT, COLOUR_BLUE, SOUND_BIRD, ANY},
                        Case{EVENT_TANKS_TOUCH, NO_COLOUR, SOUND_TANKS_TOUCH, ANY},
                        Case{EVENT_TANK_AT_WALL, COLOUR_GREEN, SOUND_TANK_WALL, ANY}}) {
    const EventSound sound = soundOfEvent({c.kind, c.colour, 100.0, 100.0});
    EXPECT_EQ(sound.sound, c.sound) << int(c.kind);
    EXPECT_EQ(sound.slot, c.slot) << int(c.kind);
  }
  // The engines' and the shots' slots are four different ones of the caller's.
  const std::set<int> ours = {GREEN_ENGINE_SLOT, BLUE_ENGINE_SLOT, GREEN_FIRE_SLOT, BLUE_FIRE_SLOT};
  EXPECT_EQ(ours.size(), 4u);
}

// --- The scripts' sounds

std::string soundScriptsDir() {
  return std::string(OKLOPNIK_SOURCE_DIR) + "/tests/sound/replays";
}

struct Script {
  std::string name;
  std::string path;
};

void PrintTo(const Script& script, std::ostream* out) {
  *out << script.name;
}

// The match's scripts and the sound's own.
std::vector<Script> allScripts() {
  std::vector<Script> scripts;
  for (const std::string& dir : {replaytest::replaysDir(), soundScriptsDir()}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".script") continue;
      scripts.push_back({entry.path().stem().string(), entry.path().string()});
    }
  }
  std::sort(scripts.begin(), scripts.end(),
            [](const Script& a, const Script& b) { return a.name < b.name; });
  return scripts;
}

std::vector<std::string> soundsOf(const Json& line) {
  std::vector<std::string> names;
  if (const Json* sounds = line.field("sounds")) {
    for (const Json& name : sounds->items) names.push_back(name.text);
  }
  return names;
}

// "FRAME NAME ..." for each frame that started sounds, "result FRAME NAME ..." for a match's end.
std::string listing(const std::vector<Json>& trace) {
  std::string text;
  for (const Json& line : trace) {
    const std::vector<std::string> names = soundsOf(line);
    if (names.empty()) continue;
    std::string row = replaytest::lineKind(line) == "result" ? "result " : "";
    row += std::to_string(static_cast<int>(line.at("frame")));
    for (const std::string& name : names) row += " " + name;
    text += row + "\n";
  }
  return text;
}

struct ScriptRun {
  replaytest::RunResult result;
  std::vector<Json> trace;
};

const ScriptRun& runOf(const Script& script) {
  static std::map<std::string, ScriptRun> runs;
  auto found = runs.find(script.name);
  if (found == runs.end()) {
    ScriptRun run;
    run.result = replaytest::runReplay({script.path}, replaytest::assetsDir());
    run.trace = replaytest::parseTrace(run.result.out);
    found = runs.emplace(script.name, std::move(run)).first;
  }
  return found->second;
}

class ScriptSounds : public ::testing::TestWithParam<Script> {};

TEST_P(ScriptSounds, AreTheListedOnes) {
  const ScriptRun& run = runOf(GetParam());
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const std::string expected = replaytest::readFile(
      std::string(OKLOPNIK_SOURCE_DIR) + "/tests/sound/listings/" + GetParam().name + ".sounds");
  ASSERT_FALSE(expected.empty()) << "no listing for " << GetParam().name;
  EXPECT_EQ(listing(run.trace), expected);
}

std::set<int> slotsOf(const Json& line, const std::string& pool) {
  std::set<int> slots;
  if (const Json* shots = line.field(pool)) {
    for (const Json& shot : shots->items) slots.insert(static_cast<int>(shot.items.at(0).number));
  }
  return slots;
}

std::multiset<std::string> heardOf(const std::vector<std::string>& names) {
  std::multiset<std::string> heard;
  for (const std::string& name : names) {
    // What the motion alone cannot show; the listings hold them.
    if (name != "tank_wall" && name != "tanks_touch") heard.insert(name);
  }
  return heard;
}

// What each line's motion says must have been heard in its frame, against what was.
TEST_P(ScriptSounds, AreWhatTheFramesMotionShows) {
  const ScriptRun& run = runOf(GetParam());
  const Json* before = nullptr;  // the last frame's line of the match under way; null at its start
  for (const Json& line : run.trace) {
    const std::string kind = replaytest::lineKind(line);
    const std::string where = kind + " " + std::to_string(static_cast<int>(line.at("frame")));
    if (kind == "result") {
      const std::string message = line.field("result")->text;
      const bool bird = message.find("pticu") != std::string::npos;
      const std::multiset<std::string> heard = heardOf(soundsOf(line));
      EXPECT_EQ(heard.count("bird"), bird ? 1u : 0u) << where;
      EXPECT_EQ(heard.count("explosion"), bird ? 0u : 1u) << where;
      EXPECT_EQ(heard.count("start") + heard.count("engine"), 0u) << where;
      before = nullptr;
      continue;
    }
    if (kind != "frame") continue;
    std::multiset<std::string> due;
    if (before == nullptr) due.insert("start");
    for (const std::string pool : {"greenShots", "blueShots"}) {
      const std::set<int> now = slotsOf(line, pool);
      const std::set<int> then = before != nullptr ? slotsOf(*before, pool) : std::set<int>{};
      if (std::any_of(now.begin(), now.end(), [&](int slot) { return then.count(slot) == 0; })) {
        due.insert("fire");
      }
      if (std::any_of(then.begin(), then.end(), [&](int slot) { return now.count(slot) == 0; })) {
        due.insert("shot_wall");
      }
    }
    for (const std::string tank : {"green", "blue"}) {
      const bool moving = line.at(tank + ".speed") != 0.0;
      const bool wasMoving = before != nullptr && before->at(tank + ".speed") != 0.0;
      if (moving && !wasMoving) due.insert("engine");
    }
    EXPECT_EQ(heardOf(soundsOf(line)), due) << where;
    before = &line;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptSounds, ::testing::ValuesIn(allScripts()),
                         [](const ::testing::TestParamInfo<Script>& param) {
                           return param.param.name;
                         });

// --- The run's sound

struct Rendered {
  replaytest::RunResult result;
  std::vector<Json> trace;
  testsupport::Bytes wav;
  platform::audio::Sound sound;
};

Rendered render(const std::string& script) {
  replaytest::TempDir out;
  Rendered rendered;
  rendered.result =
      replaytest::runReplay({"--audio", out.file("run.wav"), script}, replaytest::assetsDir());
  rendered.trace = replaytest::parseTrace(rendered.result.out);
  rendered.wav = testsupport::readFileBytes(out.file("run.wav"));
  const platform::audio::DecodedWav decoded =
      platform::audio::decodeWav(rendered.wav.data(), rendered.wav.size());
  EXPECT_EQ(decoded.error, platform::audio::WavError::none);
  rendered.sound = decoded.sound;
  return rendered;
}

platform::audio::Sound committedSound(const std::string& name) {
  const testsupport::Bytes bytes =
      testsupport::readFileBytes(replaytest::assetsDir() + "/" + name + ".wav");
  return platform::audio::decodeWav(bytes.data(), bytes.size()).sound;
}

// One sound as the mixer plays it alone, at the game's volume, from its first frame.
std::vector<int16_t> alone(const platform::audio::Sound& sound, int32_t pan) {
  const auto mixer = std::make_unique<platform::audio::Mixer>();
  platform::audio::VoiceSettings settings;
  settings.pan = pan;
  platform::audio::playSound(*mixer, platform::audio::VOICE_ANY, sound, settings);
  std::vector<int16_t> out(2 * sound.frames());
  platform::audio::mixAudio(*mixer, out.data(), sound.frames());
  return out;
}

std::vector<int16_t> framesOf(const platform::audio::Sound& sound, size_t from, size_t count) {
  if (sound.channels != 2 || 2 * (from + count) > sound.samples.size()) return {};
  return std::vector<int16_t>(
      sound.samples.begin() + static_cast<std::ptrdiff_t>(2 * from),
      sound.samples.begin() + static_cast<std::ptrdiff_t>(2 * (from + count)));
}

bool silent(const platform::audio::Sound& sound, size_t from, size_t to) {
  const auto begin = sound.samples.begin() + static_cast<std::ptrdiff_t>(2 * from);
  const auto end = sound.samples.begin() + static_cast<std::ptrdiff_t>(2 * to);
  return std::all_of(begin, end, [](int16_t sample) { return sample == 0; });
}

// Green's shot leaves at the frame's virtual time: from that sample on, the file holds the fire
// sound as the mixer plays it, panned to where the shot is. Muted, not a sample is heard, though
// the shot is fired and listed; unmuted, the third shot is heard as the first was.
TEST(RenderedSound, PlacesEachSoundAtItsFrameAndIsSilentWhileMuted) {
  const std::string script = soundScriptsDir() + "/mute.script";
  const Rendered rendered = render(script);
  ASSERT_EQ(rendered.result.exitCode, 0) << rendered.result.err;
  ASSERT_EQ(rendered.sound.channels, 2);
  const Json* exit = replaytest::firstLineOf(rendered.trace, "exit");
  ASSERT_NE(exit, nullptr);

  const platform::audio::Sound fire = committedSound("fire");
  ASSERT_GT(fire.frames(), 0u);
  std::vector<size_t> fired;  // the sample where each shot's sound starts
  for (const Json& line : rendered.trace) {
    if (soundsOf(line) != std::vector<std::string>{"fire"}) continue;
    fired.push_back(static_cast<size_t>(line.at("t")) * 48);
    const Json& shot = line.field("greenShots")->items.at(0);
    const double x = shot.items.at(1).number + 2.5;
    if (fired.size() == 2) continue;  // muted
    EXPECT_EQ(framesOf(rendered.sound, fired.back(), fire.frames()), alone(fire, panAt(x)))
        << "the shot of frame " << line.at("frame");
  }
  ASSERT_EQ(fired.size(), 3u);
  // The start sound is over long before the first shot, and nothing plays between.
  EXPECT_TRUE(silent(rendered.sound, 48 * 700, fired[0]));
  // M is read at the end of frame 72's tick; from the next frame on, after the fade, nothing.
  const size_t muted = 48 * (72 * 30 + platform::audio::RAMP_FRAMES / 48 + 1);
  EXPECT_TRUE(silent(rendered.sound, muted, fired[2]));
  EXPECT_FALSE(silent(rendered.sound, fired[2], fired[2] + 480));

  const Rendered again = render(script);
  EXPECT_EQ(again.wav, rendered.wav) << "the same script must sound the same, sample for sample";
  EXPECT_EQ(again.result.out, rendered.result.out);
}

// The busiest moments of every script (shots, walls, touches and both engines at once) come out
// under full scale: the limiter turns the mix down instead.
TEST_P(ScriptSounds, RenderWithoutClipping) {
  const Rendered rendered = render(GetParam().path);
  ASSERT_EQ(rendered.result.exitCode, 0) << rendered.result.err;
  ASSERT_FALSE(rendered.sound.samples.empty());
  const size_t clipped = static_cast<size_t>(
      std::count_if(rendered.sound.samples.begin(), rendered.sound.samples.end(),
                    [](int16_t sample) { return sample >= INT16_MAX || sample <= -INT16_MAX; }));
  EXPECT_EQ(clipped, 0u);
}

// A file that cannot be written is said, and the run fails.
TEST(RenderedSound, ThatCannotBeWrittenFailsTheRun) {
  replaytest::TempDir out;
  const replaytest::RunResult run = replaytest::runReplay(
      {"--audio", out.path.string(), soundScriptsDir() + "/mute.script"}, replaytest::assetsDir());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "replay: cannot write " + out.path.string() + "\n");
}

}  // namespace
