// Images for the dust library's tests: small images filled with known
// values, their stores and classes. (Files the writers cannot make are in
// support/HandMadeFiles.h.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dustremoval/Image.h"
#include "support/TempFiles.h"

namespace tessal {
namespace test {

// Exposes the protected parts of the classes to the tests.
template <class Base>
class Open : public Base {
public:
  using Base::imdata;
  using dustremoval::Image::DoColorSmoothDither;
  using dustremoval::Image::DoFSErrorDiffusion;
  using dustremoval::Image::DoTesminDither;
  using dustremoval::Image::MakeBrightContrastLUT;
  using dustremoval::Image::MakeLevelsLUT;
};

// The store of any image.
dustremoval::ImageData* StoreOfImage(dustremoval::Image& image);
Bytes PixelsOf(dustremoval::Image& image);

// A new image of class T, width x height, with the given samples (a pixel
// after another); null when the sizes do not match.
template <class T>
std::unique_ptr<T> MakeImage(int width, int height, int samples, const Bytes& pixels) {
  auto image = std::make_unique<T>();
  if (!image->AllocMemory(samples, static_cast<unsigned>(width), static_cast<unsigned>(height)) ||
      pixels.size() != static_cast<size_t>(width) * height * samples)
    return nullptr;
  std::copy(pixels.begin(), pixels.end(), StoreOfImage(*image)->data);
  return image;
}

// The same as an image of the class that holds `samples` a pixel: GRAY for 1,
// RGB for 3, CMYK for 4.
std::unique_ptr<dustremoval::Image> MakeImageWithSamples(int width, int height, int samples,
                                                         const Bytes& pixels);

// A pattern of width x height x samples bytes that varies in every sample.
Bytes Pattern(int width, int height, int samples, int seed = 0);

// Which class an image is: "RGB", "GRAY", "CMYK", "LHC" or "?".
std::string ClassOf(dustremoval::Image* image);

} // namespace test
} // namespace tessal
