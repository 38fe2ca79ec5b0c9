// Level transfer of the denoising pyramid: 2:1 reductions, the 3x3 diagonal
// anti-alias filter, and the 1:2 steps that carry a coarse result down to
// the finer level. Planes are rows of `width` floats one after the other;
// width and height are those of the larger plane.
#pragma once

namespace tessal {
namespace noisereduction {

// 2x2 box reduction into (width/2) x (height/2); an odd last row or column
// is not used.
void downSampleImage(float* out, const float* in, int width, int height);

// Gaussian reduction into (width/2) x (height/2): the first and last output
// rows and columns are 2x2 box means, the others 4x4 Gaussian sums. Planes
// narrower or lower than 2 give an empty output.
void downSampleImage2(float* out, const float* in, float sigma, int width, int height);

// out[x] = tapCenter * centre[x] + tapDiag * (the four diagonal neighbours
// from the rows above and below), edges mirrored onto column 1 and width-2.
void antiAliasRow(float* out, const float* above, const float* centre, const float* below,
                  float tapCenter, float tapDiag, int width);
// The row filter over a plane; rows -1 and height repeat the edge rows.
void antiAliasImage(float* out, const float* in, float tapCenter, float tapDiag, int width,
                    int height);
// The same result written back into the plane, with two rows of scratch.
void antiAliasImageInPlace(float* inOut, float tapCenter, float tapDiag, int width, int height);

// Every 2x2 block of the large plane becomes noisyLrIm plus the change the
// small plane went through (correctedSmIm - noisySmIm); an odd last column
// or row keeps its noisy value. correctedLrIm may be noisyLrIm.
void correctLargeImage5_2(float* correctedLrIm, const float* correctedSmIm, const float* noisySmIm,
                          const float* noisyLrIm, int widthLr, int heightLr);

// 1:2 expansion: every small pixel fills its 2x2 block; an odd last column
// or row repeats its neighbour.
void upSampleImage(float* LrIm, const float* SmIm, int widthLr, int heightLr);

} // namespace noisereduction
} // namespace tessal
