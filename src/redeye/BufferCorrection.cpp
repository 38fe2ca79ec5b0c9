// The buffer correction: checks, default feather, mean luma, feathering,
// then one pass over the rectangle in BT.601 YCbCr (16 to 235 luma, scaled
// by 255) that desaturates by the weight and pulls the luma toward 30.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/EntryGuard.h"
#include "common/IeeeDivision.h"
#include "redeye/BufferCorrection.h"

namespace tessal {
namespace redeye {
namespace {

// Position in image pixels. The mask has its own origin: its byte 0 belongs to (firstRow,
// firstCol), and its rows are width bytes long.
struct MaskRect {
  int firstCol, firstRow, width, height;
};

// The result is 255 times the luma: black gives 4080 = 16 x 255, and white gives 219 x 255 + 4080
// = 59925 = 235 x 255.
double Luma(double r, double g, double b) { return 65.481 * r + 128.553 * g + 24.966 * b + 4080; }

// The first code that refuses the call, or kCcmDone.
CCM_STATUS CheckArguments(const unsigned char* image, const unsigned char* mask, int width, int height,
                          int firstCol, int firstRow, int lastCol, int lastRow, int feather) {
  if (!image || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return kCcmBadImage;
  // Computed in long long because lastCol - firstCol + 1 can overflow int for arguments that have
  // not been checked yet, such as a lastCol of 2147483647.
  const long long mw = static_cast<long long>(lastCol) - firstCol + 1;
  const long long mh = static_cast<long long>(lastRow) - firstRow + 1;
  if (!mask || mw < 1 || mh < 1 || mw > width || mh > height || firstCol < 0 || firstRow < 0 ||
      lastCol >= width || lastRow >= height)
    return kCcmBadMaskRect;
  // For a 40 x 20 mask the limit is 20, so 21 is refused. A feather of 0 passes and later asks for
  // an estimate.
  if (feather < 0 || feather > std::max(mw, mh) / 2) return kCcmBadFeather;
  return kCcmDone;
}

// The range tests come first because converting an out-of-range double to a byte is undefined.
// Fractions are cut off, so 254.9 becomes 254.
unsigned char ClampToByte(double v) {
  if (v > 255) return 255;
  if (v < 0) return 0;
  return static_cast<unsigned char>(v);
}

// A bright, unsaturated spot inside the pupil that the mask left out (a
// catchlight) keeps its brightness.
bool IsCatchlight(unsigned char m, double saturation, double value) {
  // After feathering, bit 0 tells whether the pixel itself was marked and the whole byte is its
  // weight: 200 is an unmarked pixel with mostly marked surroundings, 201 a marked one.
  return (m & 1) == 0 && m >= 128 && saturation < 0.5 && value > 180;
}

// The weight m / 255 blends between keeping the pixel and full correction. With m = 255 alpha is
// 0, so the chroma vanishes and the luma is multiplied by gain. For a luma of 120 and a gain of 30
// / 120, f * y is 7650, L is 3570 / 219 = 16.3, and all three channels become 16.
void RecolourPixel(unsigned char* px, unsigned char m, double gain) {
  const double R = px[0], G = px[1], B = px[2];
  const double alpha = 1 - m / 255.0;
  const double V = std::max(R, std::max(G, B));
  // NaN for black, which is no catchlight.
  const double S = common::IeeeDivide(V - std::min(R, std::min(G, B)), V);
  const double f = IsCatchlight(m, S, V) ? 1 : (1 - alpha) * gain + alpha;
  const double y = Luma(R, G, B);
  const double cb = (-37.797 * R - 74.203 * G + 112 * B) * alpha;
  const double cr = (112 * R - 93.786 * G - 18.214 * B) * alpha;
  // Takes off the offset of 16 x 255 and divides by 219, which brings the luma range of 16 to 235
  // back to 0 to 255.
  const double L = (f * y - 4080) * 0.00456621;
  px[0] = ClampToByte(L + 0.00625893 * cr);
  px[1] = ClampToByte(L - 0.00153632 * cb - 0.00318811 * cr);
  px[2] = ClampToByte(L + 0.00791071 * cb);
}

void Recolour(unsigned char* image, const unsigned char* mask, int width, const MaskRect& rect, int period,
              double gain) {
  for (int r = 0; r < rect.height; ++r) {
    const unsigned char* maskRow = mask + static_cast<size_t>(r) * rect.width;
    // The mask row counts from the rectangle's top, the image row from the image's. With 3 bytes
    // per pixel, width 100 and a corner at row 5, column 10, the first pixel starts at byte (500 +
    // 10) x 3 = 1530.
    unsigned char* px =
        image + (static_cast<size_t>(rect.firstRow + r) * width + rect.firstCol) * static_cast<size_t>(period);
    for (int c = 0; c < rect.width; ++c, px += period) RecolourPixel(px, maskRow[c], gain);
  }
}

bool AnyMarked(const unsigned char* mask, const MaskRect& rect) {
  const size_t n = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
  return std::any_of(mask, mask + n, [](unsigned char m) { return m != 0; });
}

} // namespace

// Black counts as 16, so the mean of at least one pixel is never 0 and can be divided by. The
// fraction is dropped: one black and one white pixel average 125.5 and return 125.
unsigned char ccmMeanLuminance(const unsigned char* pRGBBuffer, const unsigned char* pMaskBuffer, int nRGBWidth,
                               int /*nRGBHeight*/, int nMaskFirstCol, int nMaskFirstRow, int nMaskLastCol,
                               int nMaskLastRow, int nRGBPeriod) {
  const int mw = nMaskLastCol - nMaskFirstCol + 1;
  double sum = 0;
  long long n = 0;
  for (int r = nMaskFirstRow; r <= nMaskLastRow; ++r) {
    const unsigned char* maskRow = pMaskBuffer + static_cast<size_t>(r - nMaskFirstRow) * mw;
    const unsigned char* px = pRGBBuffer + (static_cast<size_t>(r) * nRGBWidth + nMaskFirstCol) * nRGBPeriod;
    for (int c = 0; c < mw; ++c, px += nRGBPeriod) {
      if (maskRow[c] == 0) continue;
      sum += Luma(px[0], px[1], px[2]);
      ++n;
    }
  }
  return static_cast<unsigned char>(sum / (255.0 * n));
}

CCM_STATUS ccmCorrectBuffer(unsigned char* pRGBBuffer, unsigned char* pMaskBuffer, int nRGBWidth, int nRGBHeight,
                            int nMaskFirstCol, int nMaskFirstRow, int nMaskLastCol, int nMaskLastRow, int nFeather,
                            int nRGBPeriod) {
  const CCM_STATUS status = CheckArguments(pRGBBuffer, pMaskBuffer, nRGBWidth, nRGBHeight, nMaskFirstCol,
                                           nMaskFirstRow, nMaskLastCol, nMaskLastRow, nFeather);
  if (status != kCcmDone) return status;
  const MaskRect rect{nMaskFirstCol, nMaskFirstRow, nMaskLastCol - nMaskFirstCol + 1,
                      nMaskLastRow - nMaskFirstRow + 1};
  // Nothing to recolour; the mean luma of no pixels is not defined.
  if (!AnyMarked(pMaskBuffer, rect)) return kCcmDone;
  // The estimate needs the mask as the host marked it, since feathering would spread non-zero
  // weights beyond the marked area.
  const int feather = nFeather == 0 ? ccmEstimateFeather(pMaskBuffer, rect.width, rect.height) : nFeather;
  // Also measured before feathering: afterwards unmarked neighbours carry non-zero weights and
  // would count in the mean. A mean of 120 gives a gain of 0.25; a pupil darker than 30 gets a
  // gain above 1.
  const double gain = 30.0 / ccmMeanLuminance(pRGBBuffer, pMaskBuffer, nRGBWidth, nRGBHeight, nMaskFirstCol,
                                              nMaskFirstRow, nMaskLastCol, nMaskLastRow, nRGBPeriod);
  // The image is still untouched here, so a failure to get working memory leaves both buffers as
  // they were.
  if (!ccmFeatherMask(pMaskBuffer, rect.width, rect.height, feather)) return kCcmBadImage;
  Recolour(pRGBBuffer, pMaskBuffer, nRGBWidth, rect, nRGBPeriod, gain);
  return kCcmDone;
}

} // namespace redeye
} // namespace tessal

extern "C" {

CCM_STATUS ccmCorrectBufferRGB(unsigned char* pRGBBuffer, unsigned char* pMaskBuffer, int nRGBWidth,
                               int nRGBHeight, int nMaskFirstCol, int nMaskFirstRow, int nMaskLastCol,
                               int nMaskLastRow, int nFeather) {
  using namespace tessal::redeye;
  return tessal::common::RunGuarded(kCcmBadImage, [&] {
    return ccmCorrectBuffer(pRGBBuffer, pMaskBuffer, nRGBWidth, nRGBHeight, nMaskFirstCol, nMaskFirstRow,
                            nMaskLastCol, nMaskLastRow, nFeather, 3);
  });
}

// A period of 4 steps over the fourth byte of each pixel; RecolourPixel writes only the first
// three, so alpha keeps its value.
CCM_STATUS ccmCorrectBufferRGBA(unsigned char* pRGBABuffer, unsigned char* pMaskBuffer, int nRGBWidth,
                                int nRGBHeight, int nMaskFirstCol, int nMaskFirstRow, int nMaskLastCol,
                                int nMaskLastRow, int nFeather) {
  using namespace tessal::redeye;
  return tessal::common::RunGuarded(kCcmBadImage, [&] {
    return ccmCorrectBuffer(pRGBABuffer, pMaskBuffer, nRGBWidth, nRGBHeight, nMaskFirstCol, nMaskFirstRow,
                            nMaskLastCol, nMaskLastRow, nFeather, 4);
  });
}
}
