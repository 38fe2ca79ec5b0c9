// Recolouring of a red pupil once the detector has settled on its
// rectangle: in place on the interleaved colour buffer (3 bytes a pixel,
// rows of 3 x width bytes; byte 1 is green and bytes 0 and 2 are treated
// alike except in kellas_replace_redeye_24). The pupil is the part of the
// candidate map under the rectangle whose value reaches the rectangle's
// edgeIndex. Every routine releases what it made before it returns and
// prints nothing.
#pragma once

#include "redeye/ByteImage.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

// The automatic road: the largest 8-connected pupil component is darkened
// to a grey of its green, scaled by a ramp over its green range; other
// pixels of the rectangle move 20 % toward grey; the corner boxes (a fifth
// of each side) stay. The colour stride comes from binMap->w. 1 when
// processed, 0 (nothing changed) for a rectangle outside the map or without
// pupil pixels.
int ColorCorrection(unsigned char* colorImg, cImage* binMap, CRectComp* compRect);

// The manual road: kellas_replace_redeye_24 under the thresholded map
// patch. 1, or 0 when the rectangle leaves the map.
int KellasColorCorrection(unsigned char* colorImg, int Width, int Height, cImage* binMap, CRectComp* compRect);

// As KellasColorCorrection for a map cut out of the image at (top, left).
// With a folder given, the mask is also written there as the binary
// greymap "CropKellasMask" (skipped when that file cannot be made).
int CropKellasColorCorrection(unsigned char* colorImg, int Width, int Height, cImage* binMap,
                              CRectComp* compRect, int top, int left, const char* debugFolder = nullptr);

// Hands the thresholded map patch under the rectangle to ccmCorrectBufferRGB
// with feather 0. With a folder given, the mask is first written there as
// "maskFileLeft<left>.pgm". Always 1.
int ccmColorCorrection(unsigned char* colorImg, int Width, int Height, cImage* binMap, CRectComp* compRect,
                       const char* debugFolder = nullptr);

// Rows frow..lrow, columns fcol..lcol of an image width pixels wide, under
// mask (one byte a pixel of the rectangle, non-zero on the pupil): when the
// masked pixels' median red exceeds the green at the median position, each
// pixel blends toward a grey of its green (scaled by a ramp over the masked
// green range) by the share of masked pixels among its eight neighbours.
// dibflag 0: rows of 3 x width bytes, red in byte 0; otherwise rows padded
// to 4 bytes, red in byte 2, taken in memory order. height is not used.
void kellas_replace_redeye_24(unsigned char* image_buf, unsigned char* mask, int height, int width, short frow,
                              short fcol, short lrow, short lcol, unsigned char dibflag);

// Feathered recolouring that keeps a catchlight: the pupil component is
// blended toward grey by its labelled neighbours, then darkened by the
// distance from the brightest pixel of the inscribed ellipse. Results are
// clamped to 0..255. 1 when processed, 0 as for ColorCorrection.
int FlareReduction(unsigned char* colorImg, cImage* binMap, CRectComp* compRect);
// Darkens only when the rectangle is more than 60 % filled (its size).
int FlareReductionType3(unsigned char* colorImg, cImage* binMap, CRectComp* compRect);
// Darkens every pixel whose label is the pupil's or greater.
int FlareReductionType5(unsigned char* colorImg, cImage* binMap, CRectComp* compRect);

// Flags of blend_weight: the pixel is on the first and/or last column (row)
// of the label matrix, so neighbours past that side are not counted.
constexpr unsigned char kFirstLine = 1;
constexpr unsigned char kLastLine = 2;

// 0, 0.3, 0.6 or 0.9 for 0, 1-3, 4-6 or 7-8 labelled neighbours of the
// label at pLabel in a matrix mw wide (mh is not used).
double blend_weight(const unsigned short* pLabel, int mw, int mh, unsigned char lrflag, unsigned char tbflag);

} // namespace redeye
} // namespace tessal
