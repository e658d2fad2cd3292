// The computer's dice: a small generator of its own (SplitMix64), so that a match's choices come
// out the same with every compiler and standard library. std::uniform_*_distribution may differ
// between library versions; the arithmetic below does not.
#pragma once

#include <cstdint>

struct Dice {
  uint64_t state;
};

inline Dice seededDice(uint64_t seed) {
  return Dice{seed};
}

inline uint64_t rollBits(Dice& dice) {
  dice.state += 0x9E3779B97F4A7C15ull;
  uint64_t z = dice.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in [0, 1), from the top 53 bits.
inline double rollUnit(Dice& dice) {
  return static_cast<double>(rollBits(dice) >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform in [low, high).
inline double rollBetween(Dice& dice, double low, double high) {
  return low + (high - low) * rollUnit(dice);
}

// A whole number in [low, high].
inline int rollInt(Dice& dice, int low, int high) {
  return low + static_cast<int>(rollBits(dice) % static_cast<uint64_t>(high - low + 1));
}

inline bool rollChance(Dice& dice, double chance) {
  return rollUnit(dice) < chance;
}
