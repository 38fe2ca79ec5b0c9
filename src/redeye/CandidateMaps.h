// The detector's per-pixel maps of an RGB buffer (three bytes per pixel,
// rows without gaps, top row first): redness, grey and red-folded grey,
// their integral images and block means, the passes that mark red pixels
// in the candidate map, the bound tests on a candidate's feature vector and
// the refinement of a rectangle toward the reddest block of a map.
//
// Candidate map bits: 1 a red pixel, 2 a marked pixel redder than the block
// around it, 4 and 8 the Lab marks (ComputeLabMap).
#pragma once

#include <cstdint>

#include "redeye/ByteImage.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

// Integral image: entry (r, c) is the sum of the map over rows 0..r and
// columns 0..c, as unsigned 32-bit sums that may wrap; differences of four
// entries are exact while the block's true sum stays below 2^32.
using IntegralValue = std::uint32_t;

// 51 (4R - 3G + B) / (R + G + B + 1), truncated, raised to 15: 15..203.
void ComputeRedMap(const unsigned char* colorImg, int width, int height, cImage* map);
// ComputeRedMap into map and, in the same pass, what InitialBinarize makes
// of a copy of it into binMap.
void ComputeRedMapAndMarks(const unsigned char* colorImg, int width, int height, cImage* map, cImage* binMap);
// The same over the pixels pixels of colorImg, into map and marks.
void ComputeRedMapAndMarks(const unsigned char* colorImg, size_t pixels, unsigned char* map, unsigned char* marks);
// (77 R + 150 G + 29 B) >> 8 over map's pixels.
void ComputeGraynessMap(const unsigned char* colorImg, int width, int height, cImage* map);
// Grey with R above 128 read as 255 - R: a new height x width image, or null.
cImage* ComputeRGrayMap(const unsigned char* colorImg, int width, int height);
// The red-folded grey and the grey of the cwidth x cheight window at
// (ctop, cleft): a new image, or null when the window is empty or leaves
// the buffer.
cImage* ComputeRGrayMap(const unsigned char* colorImg, int width, int height, int cleft, int ctop, int cwidth,
                        int cheight);
cImage* ComputeGrayMap(const unsigned char* colorImg, int width, int height, int cleft, int ctop, int cwidth,
                       int cheight);

// A new[] array of input's w x h integral values, or null.
IntegralValue* GetIntegralImage(const cImage* input);
// Sum and mean of the rH x rW block whose top-left pixel is (row, col); the
// block lies inside the map.
std::uint32_t BlockSumValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, int width);
std::uint32_t BlockSumValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, const cImage* map);
double BlockAverageValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, int width, int height);
double BlockAverageValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, const cImage* map);

// binMap holds a copy of a map of colorImg; each value becomes a mark:
// InitialBinarize 1 where the value is above 50 and R >= 41,
// GrayInitialBinarize 2 where above 60 and G >= 41, InitialBinarizeType4 2
// where above 50 and R >= 181; 0 elsewhere.
void InitialBinarize(const unsigned char* colorImg, cImage* binMap);
void GrayInitialBinarize(const unsigned char* colorImg, cImage* binMap);
void InitialBinarizeType4(const unsigned char* colorImg, cImage* binMap);

// A marked pixel whose redChannel value exceeds 1.25 times the mean of the
// 2L x 2L block centred on it gets the contrast mark; pixels nearer than L
// to a border are not tested. BlockBinarize ORs 2 in, with
// L = max(min(w, h) / 13, 10); BlockBinarizeSemiMode stores exactly 2, with
// L = 0.27 min(w, h) tripled (less one) when 39 or below.
// The Mark forms take the block sums from redChannel itself, equal to
// those of its integral image, and give the same marks without one; the
// semi-mode one keeps the Lab bits 4 and 8, so that the Lab marks may come
// first.
void MarkBlockContrast(const cImage* redChannel, cImage* binMap);
void MarkBlockContrastSemiMode(const cImage* redChannel, cImage* binMap);
void BlockBinarize(const cImage* redChannel, const IntegralValue* pIntegralBuf, cImage* binMap);
void BlockBinarizeSemiMode(const cImage* redChannel, const IntegralValue* pIntegralBuf, cImage* binMap);

// 1 when every tested entry is at or above its bound (NaN passes).
int PassRednessThreshold(const double* featureVec);
int PassLabThreshold(int baseIndex, const double* featureVec);
int PassGrayscaleThreshold(int baseIndex, const double* featureVec);
// 2 |d1 - d2| / (d1 + d2 + 0.01).
double WeightDiff(double d1, double d2);

// Moves compRect's rect one pixel toward the brighter neighbouring block of
// input, then grows each side to the extent with the highest mean; returns
// FilterRects with option 2, or 0 with the rect unchanged when it lies
// within two pixels of the map's border.
int LocateRedRect(CRectComp* compRect, const cImage* input, const IntegralValue* pIntegralBuf, int minEyeBallHeight,
                  int maxEyeBallSize);

} // namespace redeye
} // namespace tessal
