// Two-level morphology and region labelling on the detector's 8-bit
// image, foreground 255 and background 0 (the members are declared with
// cImage).
//
// The structuring element of R rows x C columns is anchored at its top-left
// pixel: placed at (row, col) it covers rows row .. row + R - 1 and columns
// col .. col + C - 1.
// - expand / shrink (direct forms): anchors run over rows 1 .. h - R and
//   columns 1 .. w - C, so row 0 and column 0 are never anchors. Refused
//   when C > w - 1 or a side lies outside 1 .. 255.
// - open / close: the direct forms on a working copy with R rows and C
//   columns of 0 added below and to the right.
// - FastDilation / FastErosion: separable runs along the rows, then down
//   the columns; refused when c > w - 1 (erosion also for a side below 1).
// - connected_region_label(min_size): regions of 255 get 1, 2, ... in scan
//   order; a region smaller than min_size (when positive) is erased and
//   its label reused. Labels stop at 254: later regions stay 255, since
//   label 255 could not be told from the foreground. Returns the count.
// - region_label(min_size, option): option 1 removes white regions smaller
//   than min_size, -1 fills black ones; any other option returns 0.
//
// The labelling keeps its stack at file level: one labelling at a time.
#pragma once

#include "redeye/ByteImage.h"

namespace tessal {
namespace redeye {

// Moments and bounds of one labelled region.
struct ObjectFeature {
  double m00 = 0, m11 = 0, m20 = 0, m02 = 0;
  int centerR = 0, centerC = 0;
  double angle = 0;
  int rowMax = 0, rowMin = 0, colMin = 0, colMax = 0;
};

// A node of the labelling stack: a pixel (row j, column i) still to fill
// from, above the node pbefore.
struct regionstack {
  regionstack(int j0, int i0, regionstack* pstack) : j(j0), i(i0), pbefore(pstack) {}
  // Stores the pixel and returns the node below.
  regionstack* pop(int* j0, int* i0) const {
    *j0 = j;
    *i0 = i;
    return pbefore;
  }

  int j;
  int i;
  regionstack* pnext = nullptr;
  regionstack* pbefore;
};

// Moments of the pixels equal to index: 1, or 0 when there are none (then
// only m00 = 0 is written).
int moment_analysis(const cImage* image, int index, ObjectFeature& feature);

// Labels the horizontal run of foreground pixels of row j0 from column i0
// in direction +1 or -1 with object_count, pushing the neighbour rows'
// runs that touch it onto the labelling stack; returns the pixels labelled
// (0 when (j0, i0) is not foreground). stripeLabel takes 255 as the
// foreground; stripe_label takes it from option: 1 gives 255, -1 gives 0,
// any other value labels nothing.
int stripeLabel(cImage* im, int j0, int i0, int direction, int object_count);
int stripe_label(cImage* im, int j0, int i0, int direction, int object_count, int option);

} // namespace redeye
} // namespace tessal
