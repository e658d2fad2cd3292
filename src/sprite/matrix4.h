// The single-precision 4 x 4 affine transform that sprite rotation builds and walks.
#pragma once

#include <bit>
#include <cstdint>

// A column of a transform: the image of a unit vector, or the translation.
struct Vector3 {
  float x;
  float y;
  float z;
};

// Column-major: element 4 * c + r is row r of column c. Points are column vectors, so columns 0 to
// 2 are the images of the unit axes and elements 12 to 14 the translation. A plain value.
struct Matrix4 {
  float m[16];
};

// Degrees to radians in single precision: the float nearest to pi / 180. It is slightly smaller
// than pi / 180, which is why a turn by 90 degrees leaves cosines of about 1.2e-8 rather than 0,
// and the sprites depend on exactly this value.
inline constexpr float DEG_TO_RAD = 0.017453292f;
static_assert(std::bit_cast<uint32_t>(DEG_TO_RAD) == 0x3C8EFA35u);

void setIdentity(Matrix4& matrix);

// matrix := matrix x other. Each element is a sum of four products formed and added in double
// precision and rounded to single precision once; other may be matrix itself.
void multiply(Matrix4& matrix, const Matrix4& other);

// matrix := matrix x T(dx, dy, dz).
void translate(Matrix4& matrix, int32_t dx, int32_t dy, int32_t dz);

// matrix := matrix x Rx(ax) x Ry(ay) x Rz(az), angles in whole degrees; an axis whose angle is 0 is
// skipped, so it costs nothing and changes no bit.
void rotate(Matrix4& matrix, int32_t ax, int32_t ay, int32_t az);

Vector3 getXAxis(const Matrix4& matrix);
Vector3 getYAxis(const Matrix4& matrix);
Vector3 getTranslation(const Matrix4& matrix);
