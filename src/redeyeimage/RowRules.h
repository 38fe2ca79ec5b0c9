// Pieces the operations of the red-eye image library build their results
// from: the factory of a class's sized constructor and the ways a 256-entry
// table or a threshold maps a source row into a result row.
#pragma once

#include <new>

#include "redeyeimage/Image.h"

namespace tessal {
namespace redeyeimage {

template <class T>
RR_Image* Make(int width, int height, float xres, float yres, RR_ImageWriter* writer) {
  return new (std::nothrow) T(width, height, xres, yres, writer);
}

// Every one of the `samples` bytes of a pixel through the table.
RR_Image::RowConversion EveryByte(const unsigned char* lut, int samples);
// The first byte (the lightness code) through the table; hue and chroma
// copied.
RR_Image::RowConversion LightnessByte(const unsigned char* lut);
// CMYK through RGB: each channel's RGB value through the table, then back
// with full black generation.
RR_Image::RowConversion CmykThroughRgb(const unsigned char* lut);

// The luminance (RGB) or first byte (grey and lightness-hue-chroma) of
// every pixel of a row.
void LuminanceValues(const unsigned char* row, int width, unsigned char* values);
void GreyValues(const unsigned char* row, int width, unsigned char* values);
void LightnessValues(const unsigned char* row, int width, unsigned char* values);

} // namespace redeyeimage
} // namespace tessal
