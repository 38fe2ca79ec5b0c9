// Skin colour: two pixel tests, skin maps over windows of an RGB buffer
// (3 bytes a pixel, rows of 3 x width bytes), the ring test that asks
// whether a candidate eye is surrounded by skin, its two feature values,
// the face-region test beside an eye pair, and the buffer cutting and
// flipping those need. New buffers and maps belong to the caller; nothing
// prints.
#pragma once

#include "redeye/ByteImage.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

// The integer YCbCr rule set every verifier uses.
bool MyIsSkinPixel(unsigned char r, unsigned char g, unsigned char b);
// The elliptical model in a luma-dependent CbCr space: 1.0 skin, 0.0 not.
double IsSkinPixel(unsigned char R, unsigned char G, unsigned char B);
// The integer channels of MyIsSkinPixel (cr at its full scale).
void rgb2ycbcr(int r, int g, int b, int& y, int& cb, int& cr);

// 1 where MyIsSkinPixel holds, else 0, over the cwidth x cheight window at
// (ctop, cleft); null when the window is empty or leaves the image, or
// memory is short.
cImage* ComputeSkinMap(const unsigned char* colorImg, int width, int height, int cleft, int ctop, int cwidth,
                       int cheight);
// 255 where MyIsSkinPixel holds, else 0, into map (width x height).
void ComputeSkin(const unsigned char* colorImg, int width, int height, cImage* map);

// 1 when the best arc of five of the eight rectangle-sized blocks around
// the candidate's eye box is skin on average (0.6) and everywhere (0.3);
// windows are cut at the image border. 0 otherwise, or when a map cannot be
// made.
int SkinToneVerify(const unsigned char* colorImg, int width, int height, CRectComp* compRect);
// The ring test's arc mean and minimum into featureVec[baseIndex] and
// [baseIndex + 1]; 0 (nothing written) when the candidate lies within five
// times its shorter side of the border, or a map cannot be made.
int ComputeSkinToneFeature(int baseIndex, const unsigned char* colorImg, int width, int height,
                           CRectComp* compRect, double* featureVec);

// Bytes of the face patch: 21 x 21 RGB pixels.
constexpr int kFacePatchSide = 21;
constexpr int kFacePatchBytes = kFacePatchSide * kFacePatchSide * 3;

// The region beside the eyes (r1, c1) and (r2, c2) (row, column), on the
// side orientation picks (>= 1 below the eyes of an upright face), turned
// upright and resampled to 21 x 21 (upside down for a negative
// orientation): a new[] patch when enough of it, and of its first seven
// rows, is skin; else null. Drives the row scaler.
unsigned char* IsSkinRegion(int r1, int c1, int r2, int c2, const unsigned char* colorImg, int width, int height,
                            int orientation);
void exchange(int& a, int& b);

// Turns the buffer upside down in place; 1, or 0 when no row buffer.
int FlipBuffer(unsigned char* buf, int width, int height, int bytePerPixel);
// The cwidth x cheight window at (ctop, cleft) resampled to t_w x t_h
// through the row scaler (area averaging on a shrinking axis, bilinear on
// the other): a new[] buffer, or null when the window leaves the image, a
// size is outside the scaler's 1..32767, or memory is short. Must not run
// while another scaling job is open.
unsigned char* CropImageBuffer(const unsigned char* colorImg, int width, int height, int cleft, int ctop,
                               int cwidth, int cheight, int bytePerPixel, int t_w, int t_h);

} // namespace redeye
} // namespace tessal
