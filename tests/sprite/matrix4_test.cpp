#include "sprite/matrix4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

uint32_t bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

// cos and sin of a whole number of degrees the way a turn takes them: the angle in double, only
// the results rounded to single precision.
float cosOfDegrees(int32_t degrees) {
  return static_cast<float>(std::cos(double(degrees) * double(DEG_TO_RAD)));
}
float sinOfDegrees(int32_t degrees) {
  return static_cast<float>(std::sin(double(degrees) * double(DEG_TO_RAD)));
}

Matrix4 identity() {
  Matrix4 m;
  setIdentity(m);
  return m;
}

void expectBitIdentical(const Matrix4& actual, const Matrix4& expected) {
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(bits(actual.m[k]), bits(expected.m[k])) << "element " << k;
  }
}

TEST(Matrix4, IdentityHasOnesOnTheDiagonalOnly) {
  Matrix4 m;
  for (float& e : m.m) e = 7.0f;
  setIdentity(m);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(bits(m.m[k]), bits(k % 5 == 0 ? 1.0f : 0.0f)) << "element " << k;
  }
}

TEST(Matrix4, TranslateMovesOnlyTheTranslationColumn) {
  Matrix4 m = identity();
  translate(m, 3, 4, 0);
  const Vector3 t = getTranslation(m);
  EXPECT_EQ(t.x, 3.0f);
  EXPECT_EQ(t.y, 4.0f);
  EXPECT_EQ(t.z, 0.0f);
  const Vector3 xAxis = getXAxis(m);
  const Vector3 yAxis = getYAxis(m);
  EXPECT_EQ(xAxis.x, 1.0f);
  EXPECT_EQ(xAxis.y, 0.0f);
  EXPECT_EQ(xAxis.z, 0.0f);
  EXPECT_EQ(yAxis.x, 0.0f);
  EXPECT_EQ(yAxis.y, 1.0f);
  EXPECT_EQ(yAxis.z, 0.0f);
  EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Matrix4, RotateByNothingChangesNoBit) {
  Matrix4 m = identity();
  translate(m, 24, -7, 5);
  rotate(m, 0, 0, 37);
  const Matrix4 before = m;
  rotate(m, 0, 0, 0);
  expectBitIdentical(m, before);
}

TEST(Matrix4, QuarterTurnKeepsTheRemainderOfTheShortRadianFactor) {
  Matrix4 m = identity();
  rotate(m, 0, 0, 90);
  EXPECT_EQ(bits(m.m[1]), bits(1.0f));
  EXPECT_EQ(bits(m.m[4]), bits(-1.0f));
  // DEG_TO_RAD is a little below pi / 180, so 90 degrees stop just short of a quarter turn.
  EXPECT_EQ(bits(m.m[0]), bits(cosOfDegrees(90)));
  EXPECT_EQ(bits(m.m[5]), bits(cosOfDegrees(90)));
  EXPECT_GT(m.m[0], 1.1e-8f);
  EXPECT_LT(m.m[0], 1.3e-8f);
}

TEST(Matrix4, EachAxisPutsItsCosineAndSineInItsOwnPlaces) {
  const float c = cosOfDegrees(30);
  const float s = sinOfDegrees(30);

  Matrix4 aboutX = identity();
  rotate(aboutX, 30, 0, 0);
  Matrix4 expectedX = identity();
  expectedX.m[5] = c;
  expectedX.m[6] = s;
  expectedX.m[9] = -s;
  expectedX.m[10] = c;
  expectBitIdentical(aboutX, expectedX);

  Matrix4 aboutY = identity();
  rotate(aboutY, 0, 30, 0);
  Matrix4 expectedY = identity();
  expectedY.m[0] = c;
  expectedY.m[2] = -s;
  expectedY.m[8] = s;
  expectedY.m[10] = c;
  expectBitIdentical(aboutY, expectedY);

  Matrix4 aboutZ = identity();
  rotate(aboutZ, 0, 0, 30);
  Matrix4 expectedZ = identity();
  expectedZ.m[0] = c;
  expectedZ.m[1] = s;
  expectedZ.m[4] = -s;
  expectedZ.m[5] = c;
  expectBitIdentical(aboutZ, expectedZ);
}

TEST(Matrix4, RotateTurnsAboutXThenYThenZ) {
  Matrix4 together = identity();
  translate(together, 5, 6, 7);
  rotate(together, 20, 50, 110);
  Matrix4 oneByOne = identity();
  translate(oneByOne, 5, 6, 7);
  rotate(oneByOne, 20, 0, 0);
  rotate(oneByOne, 0, 50, 0);
  rotate(oneByOne, 0, 0, 110);
  expectBitIdentical(together, oneByOne);
}

TEST(Matrix4, TheOperationCalledLastActsFirst) {
  // Turn then move: the move is itself turned, so it lands on y.
  Matrix4 m = identity();
  rotate(m, 0, 0, 90);
  translate(m, 10, 0, 0);
  const Vector3 t = getTranslation(m);
  EXPECT_EQ(bits(t.x), bits(static_cast<float>(double(cosOfDegrees(90)) * 10.0)));
  EXPECT_EQ(t.y, 10.0f);

  // Move then turn: the turn does not touch the translation.
  Matrix4 n = identity();
  translate(n, 10, 0, 0);
  rotate(n, 0, 0, 90);
  EXPECT_EQ(getTranslation(n).x, 10.0f);
  EXPECT_EQ(getTranslation(n).y, 0.0f);
}

TEST(Matrix4, HalfTurnAboutACentreMovesTheOriginExactly) {
  Matrix4 m = identity();
  translate(m, 24, 24, 0);
  rotate(m, 0, 0, 180);
  translate(m, -24, -24, 0);
  const Vector3 t = getTranslation(m);
  EXPECT_EQ(bits(t.x), bits(48.0f));
  EXPECT_EQ(bits(t.y), bits(48.0f));
  EXPECT_EQ(bits(t.z), bits(0.0f));
  const Vector3 xAxis = getXAxis(m);
  EXPECT_EQ(bits(xAxis.x), bits(-1.0f));
  EXPECT_EQ(bits(xAxis.y), bits(sinOfDegrees(180)));
  EXPECT_GT(xAxis.y, 2.3e-8f);
  EXPECT_LT(xAxis.y, 2.5e-8f);
  EXPECT_EQ(bits(xAxis.z), bits(0.0f));
}

TEST(Matrix4, MultiplyAcceptsItselfAndSquares) {
  Matrix4 m = identity();
  translate(m, 3, -2, 1);
  rotate(m, 10, 20, 30);
  Matrix4 copy = m;
  Matrix4 expected = m;
  multiply(expected, copy);
  multiply(m, m);
  expectBitIdentical(m, expected);

  // And the square of a turn by 30 degrees is, to rounding, a turn by 60.
  Matrix4 turn = identity();
  rotate(turn, 0, 0, 30);
  multiply(turn, turn);
  EXPECT_NEAR(turn.m[0], 0.5f, 1e-6f);
  EXPECT_NEAR(turn.m[1], std::sqrt(3.0f) / 2.0f, 1e-6f);
}

TEST(Matrix4, MultiplyRoundsToSinglePrecisionOnlyOnce) {
  // (1 + 2^-23)^2 = 1 + 2^-22 + 2^-46: products rounded to single precision would lose the 2^-46
  // and cancel to 0.
  const float onePlus = 1.0f + 0x1p-23f;
  Matrix4 a = identity();
  Matrix4 b = identity();
  a.m[0] = onePlus;
  a.m[4] = -(1.0f + 0x1p-22f);
  b.m[0] = onePlus;
  b.m[1] = 1.0f;
  multiply(a, b);
  EXPECT_EQ(bits(a.m[0]), bits(0x1p-46f));

  // 1 + 2^-24 + 2^-24: summed in single precision each addition is a tie that rounds back to 1.
  Matrix4 c = identity();
  Matrix4 d = identity();
  c.m[4] = 1.0f;
  c.m[8] = 1.0f;
  d.m[1] = 0x1p-24f;
  d.m[2] = 0x1p-24f;
  multiply(c, d);
  EXPECT_EQ(bits(c.m[0]), bits(1.0f + 0x1p-23f));
}

}  // namespace
