#include "sprite/matrix4.h"

#include <cmath>

void setIdentity(Matrix4& matrix) {
  for (float& element : matrix.m) element = 0.0f;
  matrix.m[0] = 1.0f;
  matrix.m[5] = 1.0f;
  matrix.m[10] = 1.0f;
  matrix.m[15] = 1.0f;
}

void multiply(Matrix4& matrix, const Matrix4& other) {
  // Widened once here rather than at each of the 64 products; the widening is exact.
  double a[16];
  double b[16];
  for (int k = 0; k < 16; ++k) {
    a[k] = matrix.m[k];
    b[k] = other.m[k];
  }
  float result[16];
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      // The products of two floats are exact in double; the sum is rounded to double at each
      // step, in this order, and to single precision once at the end.
      const double sum = a[i] * b[4 * j] + a[4 + i] * b[4 * j + 1] + a[8 + i] * b[4 * j + 2] +
                         a[12 + i] * b[4 * j + 3];
      result[4 * j + i] = static_cast<float>(sum);
    }
  }
  for (int k = 0; k < 16; ++k) matrix.m[k] = result[k];
}

void translate(Matrix4& matrix, int32_t dx, int32_t dy, int32_t dz) {
  Matrix4 move;
  setIdentity(move);
  move.m[12] = static_cast<float>(dx);
  move.m[13] = static_cast<float>(dy);
  move.m[14] = static_cast<float>(dz);
  multiply(matrix, move);
}

namespace {

struct CosSin {
  float c;
  float s;
};

// The angle stays in double until cos and sin have been taken; only their results are rounded.
CosSin cosSinOfDegrees(int32_t degrees) {
  const double theta = static_cast<double>(degrees) * static_cast<double>(DEG_TO_RAD);
  return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}

}  // namespace

void rotate(Matrix4& matrix, int32_t ax, int32_t ay, int32_t az) {
  if (ax != 0) {
    const CosSin t = cosSinOfDegrees(ax);
    Matrix4 turn;
    setIdentity(turn);
    turn.m[5] = t.c;
    turn.m[6] = t.s;
    turn.m[9] = -t.s;
    turn.m[10] = t.c;
    multiply(matrix, turn);
  }
  if (ay != 0) {
    const CosSin t = cosSinOfDegrees(ay);
    Matrix4 turn;
    setIdentity(turn);
    turn.m[0] = t.c;
    turn.m[2] = -t.s;
    turn.m[8] = t.s;
    turn.m[10] = t.c;
    multiply(matrix, turn);
  }
  if (az != 0) {
    const CosSin t = cosSinOfDegrees(az);
    Matrix4 turn;
    setIdentity(turn);
    turn.m[0] = t.c;
    turn.m[1] = t.s;
    turn.m[4] = -t.s;
    turn.m[5] = t.c;
    multiply(matrix, turn);
  }
}

Vector3 getXAxis(const Matrix4& matrix) {
  return {matrix.m[0], matrix.m[1], matrix.m[2]};
}
Vector3 getYAxis(const Matrix4& matrix) {
  return {matrix.m[4], matrix.m[5], matrix.m[6]};
}
Vector3 getTranslation(const Matrix4& matrix) {
  return {matrix.m[12], matrix.m[13], matrix.m[14]};
}
