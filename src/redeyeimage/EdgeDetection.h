// Pieces of the red-eye library's edge detection that callers and tests use
// on their own.
#pragma once

namespace tessal {
namespace redeyeimage {

// The second chance of a pixel that is no crest by length: `center` is the
// square of its gradient's length, `left` and `right` the projections of
// the gradients on either side onto its own. A side whose projection is 0
// or less does not compete; the first must be beaten, the second matched.
bool IsMaximalPoint(double center, double left, double right);

// The direction in which the level grows at a pixel of gradient (gi along
// the row index, gj along the column index): 1 right, 2 up and right, 3 up,
// 4 up and left, 5 left, 6 down and left, 7 down, 8 down and right (up
// toward row 0); 0 for no gradient.
int EdgeDirectionCode(float gi, float gj);

} // namespace redeyeimage
} // namespace tessal
