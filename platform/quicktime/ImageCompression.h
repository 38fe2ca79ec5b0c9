// QuickTime's geometry and image description types and its matrix
// functions. A matrix maps a point as the row vector [x y 1] times the
// matrix: x' = x m[0][0] + y m[1][0] + m[2][0], y' = x m[0][1] + y m[1][1]
// + m[2][1]. The first two columns are 16.16 fixed point, the third 2.30;
// the functions here keep the third column (0, 0, 1) of an affine matrix.
#pragma once

#include "carbon/MacMemory.h"
#include "corefoundation/MacTypes.h"

namespace tessal {
namespace platform {

struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};

struct FixedPoint {
  Fixed x;
  Fixed y;
};

struct MatrixRecord {
  Fixed matrix[3][3];
};

constexpr Fixed Long2Fix(long value) { return static_cast<Fixed>(value * kFixed1); }

void SetIdentityMatrix(MatrixRecord* m);
// Appends a turn by `degrees` (positive maps the x axis onto the y axis,
// which turns a picture to the right on a screen whose y runs down) about
// (aboutX, aboutY). Whole quarter turns are exact.
void RotateMatrix(MatrixRecord* m, Fixed degrees, Fixed aboutX, Fixed aboutY);
// Appends a scaling by (scaleX, scaleY) about (aboutX, aboutY).
void ScaleMatrix(MatrixRecord* m, Fixed scaleX, Fixed scaleY, Fixed aboutX, Fixed aboutY);
// Appends a translation by (deltaH, deltaV).
void TranslateMatrix(MatrixRecord* m, Fixed deltaH, Fixed deltaV);
// Replaces `r` by the smallest whole-pixel rectangle that holds its image
// under `m`; `points`, when given, receives the four mapped corners
// (top-left, top-right, bottom-right, bottom-left). False when the result
// does not fit the rectangle's 16-bit fields (`r` is then unchanged).
Boolean TransformRect(const MatrixRecord* m, Rect* r, FixedPoint* points);
// The inverse of an affine matrix; false for a singular one.
bool InverseMatrix(const MatrixRecord& m, double inverse[3][2]);

// The exporters' quality scale.
typedef UInt32 CodecQ;
constexpr CodecQ codecMinQuality = 0x000;
constexpr CodecQ codecLowQuality = 0x100;
constexpr CodecQ codecNormalQuality = 0x200;
constexpr CodecQ codecHighQuality = 0x300;
constexpr CodecQ codecMaxQuality = 0x3FF;
constexpr CodecQ codecLosslessQuality = 0x400;

// What an importer tells of its picture: size in pixels, resolution in
// dots per inch (16.16) and depth in bits a pixel (8 grey, 16 grey with
// alpha, 24 RGB, 32 RGBA or CMYK; twice that for 16-bit samples).
struct ImageDescription {
  SInt16 width;
  SInt16 height;
  Fixed hRes;
  Fixed vRes;
  SInt16 depth;
};
typedef ImageDescription** ImageDescriptionHandle;

} // namespace platform
} // namespace tessal
