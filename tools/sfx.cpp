#include "sfx.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/audio/sine.h"
#include "platform/audio/sound.h"
#include "source_text.h"

namespace sfx {

namespace {

using platform::audio::MIX_RATE;
using platform::audio::sineOfPhase;

// --- Reading the text

constexpr int64_t MAX_LENGTH_MS = 10000;
constexpr size_t MAX_ARPEGGIO = 16;

// The pointer to member lets a single loop in readValue check and store the plain numeric keys.
// Both limits are inclusive.
struct NumberKey {
  const char* name;
  int64_t Sfx::*field;
  int64_t min;  // thousandths, as the field holds them
  int64_t max;
};

constexpr int64_t K = 1000;
// lowpass starts at 10, so a low-pass given in the text is never 0, and checkWhole and renderSfx
// can take 0 to mean no filter. A wider limit here needs the fixed-point products in renderSfx
// checked again.
constexpr NumberKey NUMBER_KEYS[] = {
    {"frequency", &Sfx::frequency, 10 * K, 20000 * K},
    {"slide", &Sfx::slide, -1000 * K, 1000 * K},
    {"slide_change", &Sfx::slideChange, -10000 * K, 10000 * K},
    {"duty", &Sfx::duty, 1 * K, 99 * K},
    {"duty_slide", &Sfx::dutySlide, -1000 * K, 1000 * K},
    {"vibrato_depth", &Sfx::vibratoDepth, 0, 12 * K},
    {"vibrato_rate", &Sfx::vibratoRate, 0, 100 * K},
    {"arpeggio_step", &Sfx::arpeggioStep, 1 * K, 5000 * K},
    {"tremolo_depth", &Sfx::tremoloDepth, 0, 100 * K},
    {"tremolo_rate", &Sfx::tremoloRate, 0, 100 * K},
    {"ring", &Sfx::ring, 0, 20000 * K},
    {"noise", &Sfx::noise, 0, 100 * K},
    {"attack", &Sfx::attack, 0, 5000 * K},
    {"sustain", &Sfx::sustain, 0, 5000 * K},
    {"punch", &Sfx::punch, 0, 100 * K},
    {"decay", &Sfx::decay, 0, 5000 * K},
    {"lowpass", &Sfx::lowpass, 10 * K, 8000 * K},
    {"lowpass_slide", &Sfx::lowpassSlide, -1000 * K, 1000 * K},
    {"resonance", &Sfx::resonance, 0, 95 * K},
    {"highpass", &Sfx::highpass, 0, 4000 * K},
    {"volume", &Sfx::volume, 0, 100 * K},
    {"crossfade", &Sfx::crossfade, 1 * K, 1000 * K},
};

// "-12.5" as -12500: a sign, digits, and up to three more after a point.
std::optional<int64_t> parseThousandths(const std::string& text) {
  size_t at = 0;
  // The sign is kept apart from the digits: in "-0.5" the whole part is 0 and could not carry it.
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  int64_t whole = 0;
  size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    // Twelve digits at most, leading zeros included, so that whole * 1000 stays far inside 64
    // bits.
    if (digits == 12) return std::nullopt;
    whole = whole * 10 + (text[at] - '0');
  }
  if (digits == 0) return std::nullopt;
  int64_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    int places = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++places) {
      // A fourth decimal is refused, not rounded.
      if (places == 3) return std::nullopt;
      fraction = fraction * 10 + (text[at] - '0');
    }
    if (places == 0) return std::nullopt;
    // Pads to three places: ".5" after the whole part becomes 500, ".05" becomes 50.
    for (; places < 3; ++places) fraction *= 10;
  }
  if (at != text.size()) return std::nullopt;
  const int64_t value = whole * 1000 + fraction;
  return negative ? -value : value;
}

// Thousandths back to the way they are written, for messages.
std::string written(int64_t thousandths) {
  std::string text = std::to_string(thousandths / 1000);
  if (thousandths % 1000 != 0) {
    // Adding 1000 and dropping the first digit keeps the leading zeros: 12050 gives 1050, then
    // "050", and without its last zero "05", so "12.05".
    std::string fraction = std::to_string(1000 + std::abs(thousandths % 1000)).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text;
}

std::optional<SfxError> readValue(const std::string& key, const std::string& value, Sfx& sound) {
  const auto error = [](const std::string& what) { return SfxError{0, what}; };
  if (key == "wave") {
    static const std::pair<const char*, Wave> waves[] = {{"square", Wave::square},
                                                         {"sawtooth", Wave::sawtooth},
                                                         {"triangle", Wave::triangle},
                                                         {"sine", Wave::sine},
                                                         {"noise", Wave::noise}};
    for (const auto& [name, wave] : waves) {
      if (value == name) {
        sound.wave = wave;
        return std::nullopt;
      }
    }
    return error("wave wants square, sawtooth, triangle, sine or noise");
  }
  if (key == "loop") {
    if (value != "yes" && value != "no") return error("loop wants yes or no");
    sound.loop = value == "yes";
    return std::nullopt;
  }
  if (key == "seed") {
    const std::optional<int64_t> seed = parseThousandths(value);
    // "7.5" arrives as 7500 and fails the remainder test, while "7.000" passes as 7. A seed of 0
    // is refused because Xorshift32 would never leave that state.
    if (!seed || *seed % 1000 != 0 || *seed < 1000 || *seed > int64_t{UINT32_MAX} * 1000) {
      return error("seed wants a whole number from 1 to 4294967295");
    }
    sound.seed = static_cast<uint32_t>(*seed / 1000);
    return std::nullopt;
  }
  if (key == "arpeggio") {
    std::istringstream words(value);
    std::string word;
    sound.arpeggio.clear();
    while (words >> word) {
      const std::optional<int64_t> offset = parseThousandths(word);
      if (!offset || *offset < -48 * K || *offset > 48 * K ||
          sound.arpeggio.size() == MAX_ARPEGGIO) {
        return error("arpeggio wants up to 16 semitone offsets from -48 to 48");
      }
      sound.arpeggio.push_back(*offset);
    }
    return std::nullopt;
  }
  for (const NumberKey& number : NUMBER_KEYS) {
    if (key != number.name) continue;
    const std::optional<int64_t> parsed = parseThousandths(value);
    if (!parsed || *parsed < number.min || *parsed > number.max) {
      return error(key + " wants a number from " + written(number.min) + " to " +
                   written(number.max));
    }
    sound.*number.field = *parsed;
    return std::nullopt;
  }
  return error("unknown key '" + key + "'");
}

// What only the whole text can tell; lineOf gives where each key was set.
std::optional<SfxError> checkWhole(Sfx& sound, const std::map<std::string, int>& lineOf,
                                   int lastLine) {
  // A key that was not given has no line of its own, so its message points at the last line.
  const auto at = [&](const char* key) {
    const auto found = lineOf.find(key);
    return found == lineOf.end() ? lastLine : found->second;
  };
  if (lineOf.count("wave") == 0) return SfxError{lastLine, "no wave"};
  for (const char* key : {"lowpass_slide", "resonance"}) {
    // Only keys set in the text count, so a default resonance does no harm. Running after the last
    // line makes the order of the keys irrelevant.
    if (lineOf.count(key) != 0 && sound.lowpass == 0) {
      return SfxError{at(key), std::string(key) + " wants a lowpass"};
    }
  }
  if (sound.loop) {
    // Their defaults do not apply; a value other than 0 given for one is a mistake.
    if ((lineOf.count("attack") && sound.attack != 0) ||
        (lineOf.count("punch") && sound.punch != 0) ||
        (lineOf.count("decay") && sound.decay != 0)) {
      return SfxError{at("loop"), "a looping sound has no attack, punch or decay"};
    }
    // Clears whatever defaults remain, so that the length of a loop is its sustain alone.
    sound.attack = sound.punch = sound.decay = 0;
    // The fade must be over before the loop ends. This also catches a default crossfade against a
    // short sustain.
    if (sound.crossfade > sound.sustain) {
      return SfxError{at("crossfade"), "the crossfade is longer than the sustain"};
    }
  } else if (lineOf.count("crossfade") != 0) {
    return SfxError{at("crossfade"), "crossfade is for a looping sound"};
  }
  const int64_t length = sound.attack + sound.sustain + sound.decay;
  // With at least 1 ms in total, rounding the three parts down to samples separately still leaves
  // some to render.
  if (length < K) return SfxError{lastLine, "the sound lasts less than 1 ms"};
  if (length > MAX_LENGTH_MS * K) {
    return SfxError{lastLine, "attack, sustain and decay together last more than 10 s"};
  }
  return std::nullopt;
}

// --- Fixed-point helpers

constexpr uint64_t integerSquareRoot(uint64_t value) {
  // Finds the root bit by bit from the top, rounded down. bit runs through the powers of four from
  // 2^62, the highest in 64 bits.
  uint64_t root = 0;
  for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}

// 2^(2^-k) for k = 1..16, Q30, each the square root of the one before, starting from 2.
constexpr std::array<uint64_t, 16> makeRootsOfTwo() {
  std::array<uint64_t, 16> roots{};
  uint64_t value = uint64_t{2} << 30;
  for (size_t k = 0; k < roots.size(); ++k) {
    // The extra 30 bits keep the root in Q30: the root of x * 2^60 is sqrt(x) * 2^30. The largest
    // input is 2^61.
    value = integerSquareRoot(value << 30);
    roots[k] = value;
  }
  return roots;
}
constexpr std::array<uint64_t, 16> ROOTS_OF_TWO = makeRootsOfTwo();

// value * 2^(octaves / 65536), at most limit. value stays below 2^33.
uint64_t scaleByOctaves(uint64_t value, int64_t octavesQ16, uint64_t limit) {
  // Half an octave down, -32768, splits into whole -1 and fraction 0x8000: times sqrt(2), then
  // halved, which is about 0.707.
  const int64_t whole = octavesQ16 >> 16;  // floor: the fraction below is never negative
  const uint32_t fraction = static_cast<uint32_t>(octavesQ16 & 0xFFFF);
  uint64_t factor = uint64_t{1} << 30;
  for (int k = 0; k < 16; ++k) {
    // The top fraction bit stands for half an octave, the next for a quarter, and so on; the
    // factor stays below 2. Adding 1 << 29 rounds to nearest.
    if (fraction & (0x8000u >> k)) factor = (factor * ROOTS_OF_TWO[size_t(k)] + (1u << 29)) >> 30;
  }
  uint64_t scaled = (value * factor) >> 30;
  if (whole >= 0) {
    // Compared before shifting, so the shift cannot push bits off the top.
    if (whole >= 31 || scaled > (limit >> whole)) return limit;
    scaled <<= whole;
  } else {
    // Shifting by 64 or more is undefined, so very low values go straight to 0.
    scaled = whole <= -63 ? 0 : scaled >> -whole;
  }
  return std::min(scaled, limit);
}

// Semitones in Q48 to octaves in Q16.
int64_t octavesOf(int64_t semitonesQ48) {
  // Twelve semitones, 12 * 2^48, give 65536, one octave. Dividing before the shift keeps the
  // fraction.
  return (semitonesQ48 / 12) >> 32;
}

// Thousandths of a semitone in Q48.
int64_t semitonesQ48(int64_t thousandths) {
  // Multiplied by 2^48 in two parts: 48 semitones are 48000 thousandths, and 48000 * 2^48 would
  // overflow.
  return thousandths * (int64_t{1} << 38) / 1000 * 1024;
}

// A phase step of a 32-bit phase for a rate in thousandths of a hertz, at `rate` steps a second.
uint64_t phaseStep(int64_t thousandthsOfHz, uint64_t rate) {
  // The full 32-bit range is one period, so the phase wraps by itself. 12 kHz at 48000 steps a
  // second gives 2^30, a quarter of a period.
  return static_cast<uint64_t>(thousandthsOfHz) * (uint64_t{1} << 32) / (1000 * rate);
}

int64_t samplesOf(int64_t thousandthsOfMs) {
  // 1 ms is 1000 thousandths and gives 48 samples; parts of a sample are dropped.
  return thousandthsOfMs * (MIX_RATE / 1000) / 1000;
}

// Percent in thousandths as a Q16 fraction.
int64_t fractionQ16(int64_t thousandthsOfPercent) {
  return thousandthsOfPercent * 65536 / 100000;
}

// A state of 0 would stay 0, so it has to be seeded with something else.
struct Xorshift32 {
  uint32_t state;
  // A Q15 value, uniform over -32768 .. 32767.
  int32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int32_t>(state >> 16) - 32768;
  }
};

// --- The sound's parts

constexpr uint64_t OVERSAMPLING = 8;  // the oscillator runs at 8 x 48 kHz, then is averaged
constexpr uint32_t HALF = 1u << 31;

// One phase drives the waveforms, whose output is about -32768 to 32767. The noise generator is
// borrowed and must outlive the oscillator.
struct Oscillator {
  Wave wave;
  uint32_t phase = 0;
  int32_t held = 0;  // noise: the value of this half period
  Xorshift32* noise;

  int32_t step(uint32_t increment, uint32_t duty) {
    const uint32_t before = phase;
    phase += increment;
    switch (wave) {
      case Wave::square:
        // duty is the part of the period spent high, as a 32-bit phase.
        return phase < duty ? 32767 : -32767;
      case Wave::sawtooth:  // from the middle, rising, so that it starts at zero
        return static_cast<int32_t>((phase + HALF) >> 16) - 32768;
      case Wave::triangle: {  // a quarter on, for the same reason
        const uint32_t shifted = phase + (HALF >> 1);
        const int32_t ramp = static_cast<int32_t>(shifted >> 16);
        // The two slopes meet at the top: ramp 32767 gives 32766 on the way up, and 32768 gives
        // 32766 on the way down.
        return shifted < HALF ? 2 * ramp - 32768 : 98302 - 2 * ramp;
      }
      case Wave::sine:
        return std::min(sineOfPhase(phase), 32767);
      case Wave::noise:
        // The top bit flips twice a period, and each flip draws a new value, so the frequency sets
        // how coarse the noise is. Until the first flip the output is 0.
        if ((before ^ phase) & HALF) held = noise->next();
        return held;
    }
    return 0;
  }
};

// The resonant low-pass: a state-variable filter, its states with 8 more bits than the signal.
// Stable while f <= 1 (a cut-off of 8 kHz at 48 kHz) and q <= sqrt(2).
struct LowPass {
  int64_t low = 0;
  int64_t band = 0;

  int32_t step(int32_t input, int64_t fQ16, int64_t qQ16) {
    // Bounds the states, so that a product with a coefficient of up to 2^16 stays near 2^56.
    constexpr int64_t LIMIT = int64_t{1} << 40;
    // The order matters: low moves by the old band, high is taken from the new low, and band then
    // moves by that high.
    low = std::clamp(low + (fQ16 * band >> 16), -LIMIT, LIMIT);
    const int64_t high = int64_t{input} * 256 - low - (qQ16 * band >> 16);
    band = std::clamp(band + (fQ16 * high >> 16), -LIMIT, LIMIT);
    // Resonance can lift the result well past 16 bits, so it is only held to 32 here; renderSfx
    // clips at its end.
    return static_cast<int32_t>(std::clamp<int64_t>(low >> 8, INT32_MIN, INT32_MAX));
  }
};

// The high-pass: the input less a one-pole low-pass of it.
struct HighPass {
  int64_t smooth = 0;

  int32_t step(int32_t input, int64_t kQ16) {
    const int64_t scaled = int64_t{input} * 256;
    // The shift applies to the whole product. kQ16 stays below 1 up to the 4 kHz limit, so smooth
    // approaches the input without overshooting.
    smooth += kQ16 * (scaled - smooth) >> 16;
    return static_cast<int32_t>((scaled - smooth) >> 8);
  }
};

// 2 sin(pi * hertz / 48000) in Q16, for a phase step of half the cut-off.
int64_t filterCoefficient(uint64_t halfPhaseStep) {
  // At 8 kHz the half step is a twelfth of a turn, whose sine is 0.5 or 16384 in Q15; times 4 that
  // is 65536, which is 1 in Q16.
  return 4 * int64_t{sineOfPhase(static_cast<uint32_t>(halfPhaseStep))};
}

// The loudness at sample n of a sound that does not loop, Q16.
int64_t envelope(int64_t n, int64_t attack, int64_t sustain, int64_t decay, int64_t punchQ16) {
  // An attack of 0 never gets here, so there is no division by zero; the same holds for sustain on
  // the next line.
  if (n < attack) return n * 65536 / attack;
  // The punch is added in full at the start of the sustain and falls evenly to nothing: 50 %
  // starts at 98304, 1.5 times the loudness.
  if (n < attack + sustain) return 65536 + punchQ16 * (attack + sustain - n) / sustain;
  const int64_t left = std::max<int64_t>(0, attack + sustain + decay - n);
  // With a decay of 0 this is reached only past the end, where left is 0; the 1 just keeps the
  // division valid.
  const int64_t share = left * 65536 / std::max<int64_t>(decay, 1);
  // Squared, so the fall is steep at first and gentle at the end: halfway through the decay the
  // loudness is a quarter.
  return share * share >> 16;
}

// --- Cleaning the rendered sound

// a / b rounded to the nearest, halves away from zero; b > 0.
int64_t dividedRounded(int64_t a, int64_t b) {
  return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// The rendered sound carries the DC of its wave (a pulse of other than half duty sits off zero),
// shaped as the loudness shaped the wave; taking that shape times the mean out leaves no DC and
// keeps the silence where the loudness is 0.
void removeDc(std::vector<int64_t>& samples, const std::vector<int64_t>& shape) {
  int64_t sum = 0;
  int64_t weight = 0;
  for (size_t n = 0; n < samples.size(); ++n) {
    sum += samples[n];
    weight += shape[n];
  }
  if (weight == 0) return;
  for (size_t n = 0; n < samples.size(); ++n) samples[n] -= dividedRounded(sum * shape[n], weight);
}

// The anti-image low-pass: a windowed sinc of 2 * IMAGE_TAPS_HALF + 1 taps, half amplitude at
// 15 kHz and over 70 dB down from 16 kHz (a Blackman window), in Q24 and summing to exactly 1.
// The oscillators step at 8 x 48 kHz but their edges still leave images all the way up; every
// sound goes through this before it is written. Made from our own sine, so it is the same
// everywhere.
constexpr int IMAGE_TAPS_HALF = 64;
constexpr int64_t IMAGE_ONE = int64_t{1} << 24;

std::array<int64_t, 2 * IMAGE_TAPS_HALF + 1> makeImageFilter() {
  constexpr int64_t PI_Q30 = 3373259426;      // pi * 2^30, rounded
  constexpr uint32_t CUT_PER_TAP = 5u << 28;  // 15000 / 48000 of a cycle, as a 32-bit phase
  constexpr uint32_t QUARTER = 1u << 30;
  std::array<int64_t, 2 * IMAGE_TAPS_HALF + 1> taps{};
  int64_t sum = 0;
  for (int n = -IMAGE_TAPS_HALF; n <= IMAGE_TAPS_HALF; ++n) {
    // sin(2 pi fc n / fs) / (pi n), Q30; 2 fc / fs at the middle.
    const int64_t sinc = n == 0 ? (int64_t{5} << 30) / 8
                                : int64_t{sineOfPhase(static_cast<uint32_t>(n) * CUT_PER_TAP)} *
                                      (int64_t{1} << 45) / (PI_Q30 * n);
    // 0.42 + 0.5 cos(pi n / M) + 0.08 cos(2 pi n / M), Q15.
    const uint32_t half = static_cast<uint32_t>(n) * (1u << 25);
    const int64_t window =
        (21 * int64_t{platform::audio::SINE_ONE} + 25 * int64_t{sineOfPhase(half + QUARTER)} +
         4 * int64_t{sineOfPhase(2 * half + QUARTER)}) /
        50;
    const int64_t tap = sinc * window >> 21;  // Q24
    taps[static_cast<size_t>(n + IMAGE_TAPS_HALF)] = tap;
    sum += tap;
  }
  // Exactly 1 at DC: the rounding left over goes to the middle tap.
  for (int64_t& tap : taps) tap = dividedRounded(tap * IMAGE_ONE, sum);
  int64_t total = 0;
  for (const int64_t tap : taps) total += tap;
  taps[IMAGE_TAPS_HALF] += IMAGE_ONE - total;
  return taps;
}

// The filter centred on each sample, so the sound does not move; a loop wraps around its join, a
// one-shot has silence on either side.
std::vector<int64_t> withoutImages(const std::vector<int64_t>& samples, bool loop) {
  static const std::array<int64_t, 2 * IMAGE_TAPS_HALF + 1> taps = makeImageFilter();
  const int64_t length = static_cast<int64_t>(samples.size());
  std::vector<int64_t> filtered(samples.size());
  for (int64_t n = 0; n < length; ++n) {
    int64_t sum = 0;
    for (int k = -IMAGE_TAPS_HALF; k <= IMAGE_TAPS_HALF; ++k) {
      int64_t at = n + k;
      if (loop) {
        at = ((at % length) + length) % length;
      } else if (at < 0 || at >= length) {
        continue;
      }
      sum += taps[static_cast<size_t>(k + IMAGE_TAPS_HALF)] * samples[static_cast<size_t>(at)];
    }
    filtered[static_cast<size_t>(n)] = dividedRounded(sum, IMAGE_ONE);
  }
  return filtered;
}

}  // namespace

// Gives nothing on success, else the first error found. sound is reset at the start and filled
// line by line, so after an error it holds only part of the text's settings.
std::optional<SfxError> parseSfx(const std::string& text, Sfx& sound) {
  sound = Sfx{};
  std::istringstream lines(text);
  std::string raw;
  std::map<std::string, int> lineOf;
  int lineNumber = 0;
  while (std::getline(lines, raw)) {
    ++lineNumber;
    const std::string line = trimmed(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return SfxError{lineNumber, "a line wants key = value"};
    const std::string key = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    if (key.empty() || value.empty()) return SfxError{lineNumber, "a line wants key = value"};
    // The key is recorded before its value is read, and a second one is an error instead of
    // replacing the first.
    if (!lineOf.emplace(key, lineNumber).second) {
      return SfxError{lineNumber, "'" + key + "' is given twice"};
    }
    if (std::optional<SfxError> error = readValue(key, value, sound)) {
      error->line = lineNumber;
      return error;
    }
  }
  return checkWhole(sound, lineOf, lineNumber);
}

std::vector<int16_t> renderSfx(const Sfx& sound) {
  const int64_t attack = samplesOf(sound.attack);
  const int64_t sustain = samplesOf(sound.sustain);
  const int64_t decay = samplesOf(sound.decay);
  const int64_t length = attack + sustain + decay;
  const int64_t crossfade = sound.loop ? std::max<int64_t>(1, samplesOf(sound.crossfade)) : 0;

  // Pitch, as semitones in Q48 from the starting frequency.
  const uint64_t oscillatorRate = uint64_t{MIX_RATE} * OVERSAMPLING;
  const uint64_t baseIncrement = phaseStep(sound.frequency, oscillatorRate);
  const uint64_t minIncrement = phaseStep(10 * K, oscillatorRate);
  const uint64_t maxIncrement = phaseStep(20000 * K, oscillatorRate);
  constexpr int64_t MAX_SLIDE_Q48 = int64_t{200} << 48;
  int64_t slid = 0;
  int64_t slideVelocity = sound.slide * ((int64_t{1} << 48) / MIX_RATE) / 1000;
  const int64_t slideAcceleration =
      sound.slideChange * ((int64_t{1} << 48) / MIX_RATE / MIX_RATE) / 1000;
  std::vector<int64_t> arpeggio;
  for (const int64_t offset : sound.arpeggio) arpeggio.push_back(semitonesQ48(offset));
  const int64_t arpeggioStep = std::max<int64_t>(1, samplesOf(sound.arpeggioStep));
  const int64_t vibratoDepthQ32 = sound.vibratoDepth * (int64_t{1} << 32) / 1000;
  const uint32_t vibratoStep = static_cast<uint32_t>(phaseStep(sound.vibratoRate, MIX_RATE));
  uint32_t vibratoPhase = 0;

  // Duty in Q32 of the period.
  const int64_t minDuty = (int64_t{1} << 32) / 100;
  const int64_t maxDuty = (int64_t{1} << 32) * 99 / 100;
  int64_t duty = sound.duty * (int64_t{1} << 32) / 100000;
  const int64_t dutyStep = sound.dutySlide * (int64_t{1} << 32) / 100000 / MIX_RATE;

  Xorshift32 noise{sound.seed};
  Oscillator oscillator{sound.wave, 0, 0, &noise};
  const int64_t noiseShare = fractionQ16(sound.noise);
  const uint32_t ringStep = static_cast<uint32_t>(phaseStep(sound.ring, MIX_RATE));
  uint32_t ringPhase = 0;

  // Filters: half-cut-off phase steps, moved by the low-pass slide.
  LowPass lowPass;
  const uint64_t lowPassBase = phaseStep(sound.lowpass, MIX_RATE) / 2;
  const uint64_t lowPassMin = phaseStep(10 * K, MIX_RATE) / 2;
  const uint64_t lowPassMax = phaseStep(8000 * K, MIX_RATE) / 2;
  int64_t lowPassSlid = 0;
  const int64_t lowPassVelocity = sound.lowpassSlide * ((int64_t{1} << 48) / MIX_RATE) / 1000;
  const int64_t q = 92682 * (100 * K - sound.resonance) / (100 * K);  // sqrt(2) down to 0.07
  HighPass highPass;
  const int64_t highPassK = filterCoefficient(phaseStep(sound.highpass, MIX_RATE) / 2);

  const int64_t punch = fractionQ16(sound.punch);
  const int64_t tremoloDepth = fractionQ16(sound.tremoloDepth);
  const uint32_t tremoloStep = static_cast<uint32_t>(phaseStep(sound.tremoloRate, MIX_RATE));
  uint32_t tremoloPhase = 1u << 30;  // at the top of its swing: full loudness to start with
  const int64_t volume = fractionQ16(sound.volume);

  std::vector<int64_t> rendered(static_cast<size_t>(length + crossfade));
  std::vector<int64_t> shape(rendered.size());  // the loudness each sample was given, Q16
  for (int64_t n = 0; n < length + crossfade; ++n) {
    int64_t semitones = slid + vibratoDepthQ32 * sineOfPhase(vibratoPhase) * 2;
    if (!arpeggio.empty()) {
      semitones += arpeggio[static_cast<size_t>(
          std::min<int64_t>(n / arpeggioStep, static_cast<int64_t>(arpeggio.size()) - 1))];
    }
    const uint32_t increment = static_cast<uint32_t>(
        std::max(minIncrement, scaleByOctaves(baseIncrement, octavesOf(semitones), maxIncrement)));
    int64_t sum = 0;
    for (uint64_t k = 0; k < OVERSAMPLING; ++k) {
      sum += oscillator.step(increment, static_cast<uint32_t>(duty));
    }
    int64_t value = sum / static_cast<int64_t>(OVERSAMPLING);
    if (noiseShare != 0) value = (value * (65536 - noiseShare) + noise.next() * noiseShare) >> 16;
    if (ringStep != 0) value = value * sineOfPhase(ringPhase) >> 15;

    if (sound.lowpass != 0) {
      const uint64_t half =
          std::max(lowPassMin, scaleByOctaves(lowPassBase, octavesOf(lowPassSlid), lowPassMax));
      value = lowPass.step(static_cast<int32_t>(value), filterCoefficient(half), q);
    }
    if (sound.highpass != 0) value = highPass.step(static_cast<int32_t>(value), highPassK);

    const int64_t loudness = sound.loop ? 65536 : envelope(n, attack, sustain, decay, punch);
    const int64_t tremolo =
        65536 - (tremoloDepth * (platform::audio::SINE_ONE - sineOfPhase(tremoloPhase)) >> 16);
    value = (value * loudness >> 16) * tremolo >> 16;
    rendered[static_cast<size_t>(n)] = value * volume >> 16;
    shape[static_cast<size_t>(n)] = loudness * tremolo >> 16;

    slid = std::clamp(slid + slideVelocity, -MAX_SLIDE_Q48, MAX_SLIDE_Q48);
    slideVelocity += slideAcceleration;
    lowPassSlid = std::clamp(lowPassSlid + lowPassVelocity, -MAX_SLIDE_Q48, MAX_SLIDE_Q48);
    duty = std::clamp(duty + dutyStep, minDuty, maxDuty);
    vibratoPhase += vibratoStep;
    ringPhase += ringStep;
    tremoloPhase += tremoloStep;
  }

  // A loop: the tail rendered past the end fades into the start, so that the last sample is
  // followed, on the wrap, by what would have come next.
  for (int64_t i = 0; i < crossfade; ++i) {
    const size_t at = static_cast<size_t>(i);
    const size_t tail = static_cast<size_t>(length + i);
    rendered[at] = (rendered[tail] * (crossfade - i) + rendered[at] * i) / crossfade;
    shape[at] = (shape[tail] * (crossfade - i) + shape[at] * i) / crossfade;
  }
  rendered.resize(static_cast<size_t>(length));
  shape.resize(static_cast<size_t>(length));
  removeDc(rendered, shape);
  rendered = withoutImages(rendered, sound.loop);
  std::vector<int16_t> samples(static_cast<size_t>(length));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(std::clamp<int64_t>(rendered[i], INT16_MIN, INT16_MAX));
  }
  return samples;
}

}  // namespace sfx
