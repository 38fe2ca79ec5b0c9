// Pieces of the document page analysis that stand on their own: the
// chroma damping on strong edges and the text/picture separation of one
// row of region types.
#pragma once

#include "redeyeimage/LabelBuffer.h"

namespace tessal {
namespace redeyeimage {

// 1 / (1 + e^(-3.5 (emag - th))) - 1 / (1 + e^(3.5 (emag + th))) + 1:
// about 1.5 at the threshold, nearing 2 on strong edges, so that the
// colour fringes along black text count as roughly half their chroma.
double defringe_factor(double emag, double th);

// Paints over the text-like pixels of every text segment of the row in
// the picture layer `pict` (`bytes` a pixel) with one background sample
// taken next to the segment; `types` holds the region type of every
// column. With `colourIsText`, colour blobs are painted too. A segment
// that runs from column 0 to the end of the row has no background to take
// a sample from and keeps its pixels.
void PaintOutText(const BLOBTYPE* types, int width, unsigned char* pict, int bytes,
                  bool colourIsText);

} // namespace redeyeimage
} // namespace tessal
