// Connected components (4-connected) of the detector's maps: the run
// labelling of one bit plane of the candidate map, which holds only two
// rows of runs and the open components, and the flood fill into a label
// matrix used by the pupil recolouring.
#pragma once

#include "redeye/ByteImage.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

// Appends to cRect every component of the pixels whose value AND
// foreground is non-zero that FilterRects (option 1) keeps, each with the
// bit as edgeIndex; a component is emitted when the row after its last one
// is processed, the newest open component first. 1 when the map had
// foreground; 0 when it had none, the mask is 0 or memory ran out
// (components appended so far stay).
int FastConnectnessLabel(const unsigned char* input, unsigned int width, unsigned int height, CRectLink* cRect,
                         unsigned char foreground, int minEyeBallHeight, int maxEyeBallSize);
int FastConnectnessLabel(const unsigned char* input, unsigned int width, unsigned int height, CRectLink* cRect,
                         int minEyeBallHeight, int maxEyeBallSize);

// The mark of foreground pixels not yet labelled.
constexpr unsigned short kUnlabelled = 30000;

// One flood-fill labelling: the matrix and the component being grown.
struct FloodFill {
  UShortMatrix* labelMatrix = nullptr;
  int objectCount = 0;
  int objectSize = 0;
  SRECT containRect;
};

// Labels the component at the seed with state.objectCount; 1, or 0 when
// the seed is not an unlabelled foreground pixel.
int PixelLabel(FloodFill& state, short row0, short col0);

// A new label matrix of the input's size: components of its non-zero
// pixels numbered 1, 2, ... in raster order of their first pixel (at most
// 29999; later ones keep kUnlabelled), and a new list in cRect with one
// record per component (those FilterRects rejects left out when
// maxEyeBallSize is positive). Null when the matrix cannot be had.
UShortMatrix* ConnectnessLabel(const cImage* input, CRectLink*& cRect, int minEyeBallHeight, int maxEyeBallSize);

} // namespace redeye
} // namespace tessal
