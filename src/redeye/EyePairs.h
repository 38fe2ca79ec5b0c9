// The face-aware end of the detector: candidates are kept only when they
// pair up as two eyes (size, distance, grey squares and redness alike) and,
// among many candidates, when the region beside the pair is skin and a
// grey patch of both eyes looks like the stored eye pattern. Nothing prints.
#pragma once

#include "redeye/ByteImage.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

// The eye-pattern model: the mean 7 x 21 equalised pattern, 20 unit
// principal directions (rows) and their variances, ascending; row v of
// gl_vec_buf pairs with gl_ev[v].
constexpr int kEyePatternRows = 7;
constexpr int kEyePatternCols = 21;
constexpr int kEyePatternSize = kEyePatternRows * kEyePatternCols;
constexpr int kEyePatternModes = 20;
extern const double gl_ave[kEyePatternSize];
extern const double gl_vec_buf[kEyePatternModes][kEyePatternSize];
extern const double gl_ev[kEyePatternModes];

// Removes from the container (its row index built) every candidate that
// pairs with no other inside a ring of distances around it; with five or
// more candidates a pair must also pass IsFace. One candidate is removed.
void PairMatch(CRectContainer* cRect, int maxDistance, const unsigned char* colorImg, int width, int height);
// The pair score of the pair features: 1 when it reaches 8, 0 otherwise or when
// the centres lie farther apart than maxDistance.
int IsPairMatch(const CRectComp* pRect1, const CRectComp* pRect2, int maxDistance);
// 1 when the region beside the two candidates is skin and the grey (or,
// failing that, the red-folded grey) eye pattern is eye-like. Drives the
// row scaler.
int IsFace(const CRectComp* pRect1, const CRectComp* pRect2, const unsigned char* colorImg, int width, int height);
// The band through both eye centres (row, column), three half-distances
// long and one high, turned level and scaled to 7 x 21, equalised: a new
// image, or null when the band leaves the image or the centres coincide.
// option non-zero takes the grey map, 0 the red-folded grey.
cImage* GetEyePattern(int r1, int c1, int r2, int c2, const unsigned char* colorImg, int width, int height,
                      int option);
// 1 when the 147-pixel pattern lies near the model: in-model distance below
// 35, residual below 320000 and residual x 0.0012 + distance below 410.
int ApplyModel(const cImage* img);

// The two distances ApplyModel decides on.
struct EyePatternDistances {
  double inModel;
  double residual;
};
EyePatternDistances EyePatternDistance(const unsigned char* pattern);

} // namespace redeye
} // namespace tessal
