// The levels and brightness-contrast tables of the dust library.
#include "common/ToneCurves.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

void Image::MakeLevelsLUT(int* lut, double gamma, double cgamma, int shadow, int highlight) {
  common::FillToneCurve(lut, gamma, cgamma, shadow, highlight);
}

void Image::MakeBrightContrastLUT(int* lut, int bright, int contrast) {
  common::FillBrightContrastCurve(lut, bright, contrast);
}

} // namespace dustremoval
} // namespace tessal
