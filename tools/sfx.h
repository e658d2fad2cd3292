// The game's sounds from short texts of synthesis parameters: assetgen reads every *.sfx file of
// its source folder and writes NAME.wav (16-bit PCM, mono, 48000 Hz) for NAME.sfx.
//
//   # a comment: from '#' to the end of the line; blank lines are ignored
//   wave = square        key = value, one a line, each key at most once
//   frequency = 660      numbers are decimal, with up to three digits after the point
//
// One oscillator, an envelope and two filters, in the spirit of the little effect generators that
// games have long made their beeps with. Every key but `wave` may be left out (its default in
// brackets):
//
//   wave            square, sawtooth, triangle, sine or noise. noise holds a new random value
//                   every half period, so its frequency sets how bright it is
//   frequency       the pitch at the start, Hz, 10 .. 20000 [440]
//   slide           semitones per second the pitch moves by; negative falls [0]
//   slide_change    semitones per second per second added to the slide [0]
//   duty            square: percent of each period spent high, 1 .. 99 [50]
//   duty_slide      percent per second the duty moves by, held within 1 .. 99 [0]
//   vibrato_depth   semitones the pitch swings either way, 0 .. 12 [0]
//   vibrato_rate    Hz of that swing, 0 .. 100 [0]
//   arpeggio        up to 16 semitone offsets, -48 .. 48, played one after another from the start,
//                   the last one held: "0 4 7 12" is a rising major chord [0]
//   arpeggio_step   ms each offset of the arpeggio lasts, 1 .. 5000 [100]
//   tremolo_depth   percent the loudness dips at the bottom of its swing, 0 .. 100 [0]
//   tremolo_rate    Hz of that swing, 0 .. 100 [0]
//   ring            Hz of a sine the oscillator is multiplied by (ring modulation: metallic,
//                   bell-like partials), 0 .. 20000, 0 for none [0]
//   noise           percent of white noise mixed into the oscillator, 0 .. 100 [0]
//   attack          ms the loudness rises from silence, 0 .. 5000 [0]
//   sustain         ms it holds, 0 .. 5000 [100]
//   punch           percent louder the sustain starts, falling back to its level over it [0]
//   decay           ms it falls to silence (on a square curve, as struck things fade) [100]
//   lowpass         Hz where a resonant low-pass filter starts to cut, 10 .. 8000; left out,
//                   no low-pass
//   lowpass_slide   semitones per second that cut-off moves by [0]
//   resonance       percent the low-pass rings at its cut-off, 0 .. 95 [0]
//   highpass        Hz below which a gentle high-pass filter cuts, 0 .. 4000, 0 for none [0]
//   volume          percent of full scale, 0 .. 100 [50]
//   loop            yes: the sound is played over and over, so its end must join its start. It is
//                   rendered `crossfade` ms longer and that tail is faded into its start; it has
//                   no attack, punch or decay (their defaults do not apply), only its sustain [no]
//   crossfade       ms of that join, 1 .. 1000, at most the sustain [20]
//   seed            the noise generator's start, a whole number 1 .. 4294967295 [1]
//
// The sound lasts attack + sustain + decay (at most 10 s). Everything from the numbers of the text
// to the last sample is integer arithmetic, with our own sine table, our own power of two and a
// xorshift noise generator, so the same text gives the same bytes on every machine and compiler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sfx {

enum class Wave { square, sawtooth, triangle, sine, noise };

// Numbers as they are written, in thousandths (frequency = 440.5 is 440500).
struct Sfx {
  Wave wave = Wave::square;
  int64_t frequency = 440000;
  int64_t slide = 0;
  int64_t slideChange = 0;
  int64_t duty = 50000;
  int64_t dutySlide = 0;
  int64_t vibratoDepth = 0;
  int64_t vibratoRate = 0;
  std::vector<int64_t> arpeggio;
  int64_t arpeggioStep = 100000;
  int64_t tremoloDepth = 0;
  int64_t tremoloRate = 0;
  int64_t ring = 0;
  int64_t noise = 0;
  int64_t attack = 0;
  int64_t sustain = 100000;
  int64_t punch = 0;
  int64_t decay = 100000;
  int64_t lowpass = 0;  // 0: none
  int64_t lowpassSlide = 0;
  int64_t resonance = 0;
  int64_t highpass = 0;  // 0: none
  int64_t volume = 50000;
  bool loop = false;
  int64_t crossfade = 20000;
  uint32_t seed = 1;
};

struct SfxError {
  int line = 0;
  std::string what;
};

// The parameters of one source text, or the first thing wrong with it.
std::optional<SfxError> parseSfx(const std::string& text, Sfx& sound);

// The sound's samples at 48000 Hz, mono.
std::vector<int16_t> renderSfx(const Sfx& sound);

}  // namespace sfx
