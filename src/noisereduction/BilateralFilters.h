// The 5x5 bilateral filters of the denoising pipeline. Each output pixel is
// its input value plus a weighted mean of differences to its neighbours, the
// weights falling off as a Gaussian of the difference against a noise sigma.
// The family varies along four choices, written once as one template:
//   shape:   pair-averaged (names with 1st: the twelve pairs of opposite
//            neighbours, each pair taken as the mean of its two differences)
//            or single (names with V5: the 24 neighbours one by one);
//   weights: interpolated from expLUT, or the exponential itself (names
//            ending in NT), e^(-t) rounded to the nearest float by expNegative;
//   sigma:   one value for the plane, or per pixel from a noise profile
//            (names with Multi);
//   signal:  the plane alone, or chroma filtered jointly with a luminance
//            guide (names with Chrom), where a luminance edge lowers the
//            weight too.
// Window positions k = 0..24 run row by row; 12 is the pixel itself and
// 24-k the point mirror of k. Edges mirror with the edge sample repeated
// (column -1 reads 0, -2 reads 1), and planes under 4 pixels on a side clamp
// after mirroring so that nothing outside is read.
//
// Row operations take the output row, the first of five input rows (row
// r-2; rows `width` apart), the difference buffer (25 * width floats, 50 *
// width for the joint filters), the squared sigmas or the sigma rows, and
// width. Image operations take the output plane, the input plane(s), the
// sigma arguments, width, height and maxVal (the largest sample value, which
// bounds per-pixel sigmas). The output may be a separate plane or start at
// least three rows above the input in the same buffer: every input row is
// read before the output row that lands on it is written. They throw
// std::bad_alloc when their six-row temporaries cannot be allocated.
// A weight sum too small to divide by keeps the centre value.
#pragma once

#include "noisereduction/NoiseEstimation.h"

namespace tessal {
namespace noisereduction {

constexpr int kExpTableSize = 2001;
// Entry i is e^(-i/100) rounded to 10 decimal places.
const float* expLUT();

// Differences of each pixel of inRow to its 5x5 window starting at U2Row
// (rows width apart), at diffBuf[25 * x + 5 * i + j].
void diffBufM5Compute(float* diffBuf, const float* inRow, const float* U2Row, int width);

// Closed-form weights in double precision.
double gaussDummy(double x, double sigmaSq);
double gauss(double x, double sigmaSq);
double gaussChromLum(double chr, double lum, double sigmaSq, double lambdaSq);
double gaussChromLumMulti(double chr, double lum, double sigChr, double sigLum, double lambdaSq);

// Pair-averaged, table weights.
void bilatRowM5holeGauss1st(float* out, const float* u2Row, float* diffBuf, float sigmaSq, int width);
void bilatRowM5holeGaussMulti1st(float* out, const float* u2Row, float* diffBuf, const float* sigma,
                                 int width);
void bilatRowM5holeGaussChromLum1st(float* out, const float* u2Row, const float* lumU2Row,
                                    float* diffBuf, float TSq, float lambdaSq, int width);
void bilatRowM5holeGaussChromLumMulti1st(float* out, const float* u2Row, const float* lumU2Row,
                                         float* diffBuf, const float* chrSigma, float TlumSq,
                                         float lambdaSq, int width);
void bilatImageM5holeGauss1st(float* out, const float* in, float sigma, int width, int height,
                              float maxVal);
void bilatImageM5holeGaussMulti1st(float* out, const float* in, const noiPara* para, int width,
                                   int height, float maxVal);
void bilatImageM5holeGaussChromLum1st(float* out, const float* inChrom, const float* inLum, float T,
                                      float lambda, int width, int height, float maxVal);
void bilatImageM5holeGaussChromLumMulti1st(float* out, const float* inChrom, const float* inLum,
                                           const noiPara* chrPara, float Tlum, float lambda,
                                           int width, int height, float maxVal);

// Pair-averaged, exponential weights.
void bilatRowM5holeGauss1stNT(float* out, const float* u2Row, float* diffBuf, float sigmaSq,
                              int width);
void bilatRowM5holeGaussMulti1stNT(float* out, const float* u2Row, float* diffBuf,
                                   const float* sigma, int width);
void bilatRowM5holeGaussChromLum1stNT(float* out, const float* u2Row, const float* lumU2Row,
                                      float* diffBuf, float TSq, float lambdaSq, int width);
void bilatRowM5holeGaussChromLumMulti1stNT(float* out, const float* u2Row, const float* lumU2Row,
                                           float* diffBuf, const float* chrSigma, float TlumSq,
                                           float lambdaSq, int width);
void bilatImageM5holeGauss1stNT(float* out, const float* in, float sigma, int width, int height,
                                float maxVal);
void bilatImageM5holeGaussMulti1stNT(float* out, const float* in, const noiPara* para, int width,
                                     int height, float maxVal);
void bilatImageM5holeGaussChromLum1stNT(float* out, const float* inChrom, const float* inLum,
                                        float T, float lambda, int width, int height, float maxVal);
void bilatImageM5holeGaussChromLumMulti1stNT(float* out, const float* inChrom, const float* inLum,
                                             const noiPara* chrPara, float Tlum, float lambda,
                                             int width, int height, float maxVal);

// Single, table weights.
void bilatRowM5holeGaussV5(float* out, const float* u2Row, float* diffBuf, float sigmaSq, int width);
void bilatRowM5holeGaussMultiV5(float* out, const float* u2Row, float* diffBuf, const float* sigma,
                                int width);
void bilatRowM5holeGaussChromLumV5(float* out, const float* u2Row, const float* lumU2Row,
                                   float* diffBuf, float TSq, float lambdaSq, int width);
void bilatRowM5holeGaussChromMultiLumV5(float* out, const float* u2Row, const float* lumU2Row,
                                        float* diffBuf, const float* chrSigma, float TlumSq,
                                        float lambdaSq, int width);
void bilatRowM5holeGaussChromMultiLumMultiV5(float* out, const float* u2Row, const float* lumU2Row,
                                             float* diffBuf, const float* chrSigma,
                                             const float* lumSigma, float lambdaSq, int width);
void bilatImageM5holeGaussV5(float* out, const float* in, float sigma, int width, int height,
                             float maxVal);
void bilatImageM5holeGaussMultiV5(float* out, const float* in, const noiPara* para, int width,
                                  int height, float maxVal);
void bilatImageM5holeGaussChromLumV5(float* out, const float* inChrom, const float* inLum, float T,
                                     float lambda, int width, int height, float maxVal);
void bilatImageM5holeGaussChromMultiLumV5(float* out, const float* inChrom, const float* inLum,
                                          const noiPara* chrPara, float Tlum, float lambda,
                                          int width, int height, float maxVal);
void bilatImageM5holeGaussChromMultiLumMultiV5(float* out, const float* inChrom,
                                               const float* inLum, const noiPara* chrPara,
                                               const noiPara* lumPara, float lambda, int width,
                                               int height, float maxVal);

// Single, exponential weights.
void bilatRowM5holeGaussV5NT(float* out, const float* u2Row, float* diffBuf, float sigmaSq,
                             int width);
void bilatRowM5holeGaussMultiV5NT(float* out, const float* u2Row, float* diffBuf,
                                  const float* sigma, int width);
void bilatRowM5holeGaussChromLumV5NT(float* out, const float* u2Row, const float* lumU2Row,
                                     float* diffBuf, float TSq, float lambdaSq, int width);
void bilatRowM5holeGaussChromMultiLumV5NT(float* out, const float* u2Row, const float* lumU2Row,
                                          float* diffBuf, const float* chrSigma, float TlumSq,
                                          float lambdaSq, int width);
void bilatRowM5holeGaussChromLumMultiV5NT(float* out, const float* u2Row, const float* lumU2Row,
                                          float* diffBuf, const float* chrSigma,
                                          const float* lumSigma, float lambdaSq, int width);
void bilatImageM5holeGaussV5NT(float* out, const float* in, float sigma, int width, int height,
                               float maxVal);
void bilatImageM5holeGaussMultiV5NT(float* out, const float* in, const noiPara* para, int width,
                                    int height, float maxVal);
void bilatImageM5holeGaussChromLumV5NT(float* out, const float* inChrom, const float* inLum,
                                       float T, float lambda, int width, int height, float maxVal);
void bilatImageM5holeGaussChromMultiLumV5NT(float* out, const float* inChrom, const float* inLum,
                                            const noiPara* chrPara, float Tlum, float lambda,
                                            int width, int height, float maxVal);
void bilatImageM5holeGaussChromLumMultiV5NT(float* out, const float* inChrom, const float* inLum,
                                            const noiPara* chrPara, const noiPara* lumPara,
                                            float lambda, int width, int height, float maxVal);

} // namespace noisereduction
} // namespace tessal
