// The per-class dithering operations: matrices read from a file, turned
// round (256 - entry) and handed to the halftoning of the Image base.
#include <climits>
#include <cstdio>

#include "common/Halftone.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

// Every entry e of the four planes becomes 256 - e, or INT_MAX where that
// is larger (from e = INT_MIN + 256 down).
void Invert(common::DitherPlanes& m) {
  const size_t n = static_cast<size_t>(m.width) * static_cast<size_t>(m.height);
  for (int* plane : m.mat)
    for (size_t i = 0; i < n; ++i) plane[i] = plane[i] <= INT_MIN + 256 ? INT_MAX : 256 - plane[i];
}

void Report(const char* message) { std::fprintf(stderr, "%s\n", message); }

} // namespace

int Image::DitherWithFile(const char* dmatFileName, float alphaTh, bool tesmin) {
  common::DitherPlanes m;
  if (!ReadDitherMatrices(dmatFileName, m.width, m.height, m.mat)) return 0;
  Invert(m);
  return tesmin ? DoTesminDither(m.mat, m.width, m.height, alphaTh)
                : DoColorSmoothDither(m.mat, m.width, m.height);
}

int RGBImage::ColorSmoothDither(const char* dmatFileName) { return DitherWithFile(dmatFileName, 0, false); }
int GRAYImage::ColorSmoothDither(const char* dmatFileName) { return DitherWithFile(dmatFileName, 0, false); }
int CMYKImage::ColorSmoothDither(const char* dmatFileName) { return DitherWithFile(dmatFileName, 0, false); }

int RGBImage::TesminDither(const char* dmatFileName, float alphaTh) {
  return DitherWithFile(dmatFileName, alphaTh, true);
}
int GRAYImage::TesminDither(const char* dmatFileName, float alphaTh) {
  return DitherWithFile(dmatFileName, alphaTh, true);
}
int CMYKImage::TesminDither(const char* dmatFileName, float alphaTh) {
  return DitherWithFile(dmatFileName, alphaTh, true);
}

int LHCImage::ColorSmoothDither(const char*) {
  Report("Sorry! no Vandrel Dither available in LHC space!");
  return 0;
}

int LHCImage::TesminDither(const char*, float) {
  Report("Sorry! no Tesmin Dither available in LHC space!");
  return 0;
}

} // namespace dustremoval
} // namespace tessal
