// Images and files for the dust library's tests: small images filled with
// known values, and files written straight through libtiff and libjpeg
// where our writers cannot make them (palettes, other depths, colour
// spaces, damage).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dustremoval/Image.h"
#include "support/TempFiles.h"

namespace tessal {
namespace dust {
namespace testing {

using tessal::testing::Bytes;

// Exposes the protected parts of the classes to the tests.
template <class Base>
class Open : public Base {
public:
  using Base::imdata;
  using Image::DoColorSmoothDither;
  using Image::DoFSErrorDiffusion;
  using Image::DoTesminDither;
  using Image::MakeBrightContrastLUT;
  using Image::MakeLevelsLUT;
};

// The store of any image.
ImageData* StoreOfImage(Image& image);
Bytes PixelsOf(Image& image);

// A new image of class T, width x height, with the given samples (a pixel
// after another); null when the sizes do not match.
template <class T>
T* MakeImage(int width, int height, int samples, const Bytes& pixels) {
  T* image = new T;
  if (!image->AllocMemory(samples, static_cast<unsigned>(width), static_cast<unsigned>(height)) ||
      pixels.size() != static_cast<size_t>(width) * height * samples) {
    delete image;
    return nullptr;
  }
  std::copy(pixels.begin(), pixels.end(), StoreOfImage(*image)->data);
  return image;
}

// A pattern of width x height x samples bytes that varies in every sample.
Bytes Pattern(int width, int height, int samples, int seed = 0);

// Which class an image is: "RGB", "GRAY", "CMYK", "LHC" or "?".
std::string ClassOf(Image* image);

struct TiffFixture {
  uint32_t width = 4;
  uint32_t height = 2;
  uint16_t bits = 8;
  uint16_t samples = 1;
  uint16_t photometric = 1;
  uint16_t compression = 1;
  uint16_t planar = 1;
  int minSample = -1; // -1: tag not written
  int maxSample = -1;
  std::vector<uint16_t> colorMap; // red, green, blue arrays one after another
  Bytes rows;                      // scanlines one after another (plane after plane)
};
bool WriteTiff(const std::string& path, const TiffFixture& fixture);

// A JPEG of width x height rows of `components` bytes a pixel, written with
// libjpeg's input colour space `inputColor` and file colour space
// `fileColor` (values of J_COLOR_SPACE).
bool WriteJpeg(const std::string& path, int width, int height, int components, int inputColor,
               int fileColor, const Bytes& pixels);

} // namespace testing
} // namespace dust
} // namespace tessal
