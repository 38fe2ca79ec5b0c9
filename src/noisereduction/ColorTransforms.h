// 8- and 16-bit grey or RGB samples to float planes of luminance Y and the
// colour differences Cb and Cr (centred on 0, raw sample scale) and back.
// The forward transforms record the input's extremes in imPara; the backward
// transforms clamp to them, so no channel leaves the range it came in with.
#pragma once

#include <cstddef>

#include "noisereduction/DenoiseParameters.h"

namespace tessal {
namespace noisereduction {

// Grey samples (im->width x im->height) to Y; sets maxY and minY.
void uintY2floatYV3(const unsigned short* in, float* Y, imPara* im);
void charY2floatYV3(const unsigned char* in, float* Y, imPara* im);

// Y back to grey samples: values above Ymax become Ymax, below 0 become 0,
// the rest are truncated.
void floatY2uintYV3(unsigned short* out, const float* Ybuf, float Ymax, size_t length);
void floatY2charYV3(unsigned char* out, const float* Ybuf, float Ymax, size_t length);

// RGB samples to Y, Cb and Cr; sets all twelve extremes of im.
void uintRGB2floatYCbCrV5(const unsigned short* in, float* Y, float* Cb, float* Cr, imPara* im);
void charRGB2floatYCbCrV5(const unsigned char* in, float* Y, float* Cb, float* Cr, imPara* im);

// Y, Cb and Cr back to RGB samples, each channel clamped to its recorded
// extremes.
void floatYCbCr2uintRGBV5(unsigned short* out, const float* Ybuf, const float* Cbbuf,
                          const float* Crbuf, const imPara* im, size_t length);
void floatYCbCr2charRGBV5(unsigned char* out, const float* Ybuf, const float* Cbbuf,
                          const float* Crbuf, const imPara* im, size_t length);

} // namespace noisereduction
} // namespace tessal
