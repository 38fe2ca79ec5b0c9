// ccmCorrectBufferRGB and ccmCorrectBufferRGBA on fuzzed sides, mask
// rectangles, feathers, masks and pixels, each buffer of exactly the size
// the call's arguments give it. Besides the sanitizers: the status is the
// first refusal the arguments call for (-1 the image, -2 the rectangle, -3
// the feather) or 0; a refused call changes nothing; no pixel outside the
// mask rectangle changes, nor any fourth byte of an RGBA pixel; a mask
// without a marked byte leaves the image as it was; after a correction bit
// 0 of each mask byte says whether it was marked.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "tessal.h"

using namespace tessal;

namespace {

constexpr int kMaxSide = 32767;
// Accepted images above this many pixels are left out: the checks visit
// every pixel.
constexpr int64_t kMaxCheckedPixels = 1 << 18;

// A side or mask coordinate: mostly small, sometimes anything.
int Coordinate(fuzz::Taker& in) {
  const uint8_t b = in.Byte();
  return b < 248 ? b % 48 : static_cast<int>(in.Word());
}

int ExpectedStatus(int width, int height, int firstCol, int firstRow, int lastCol, int lastRow, int feather) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return -1;
  const long long mw = static_cast<long long>(lastCol) - firstCol + 1;
  const long long mh = static_cast<long long>(lastRow) - firstRow + 1;
  if (mw < 1 || mh < 1 || firstCol < 0 || firstRow < 0 || lastCol >= width || lastRow >= height) return -2;
  if (feather < 0 || feather > std::max(mw, mh) / 2) return -3;
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const bool rgba = (in.Byte() & 1) != 0;
  const int period = rgba ? 4 : 3;
  const int width = Coordinate(in), height = Coordinate(in);
  const int firstCol = Coordinate(in), firstRow = Coordinate(in);
  const int lastCol = Coordinate(in), lastRow = Coordinate(in);
  const int feather = static_cast<int8_t>(in.Byte());
  const int expected = ExpectedStatus(width, height, firstCol, firstRow, lastCol, lastRow, feather);

  // Buffers of the sizes the arguments claim where they are sane; a call
  // that must be refused gets a one-pixel buffer, so reading past it is
  // caught.
  const bool sane = expected == 0;
  if (sane && int64_t(width) * height > kMaxCheckedPixels) return 0;
  const size_t pixels = sane ? static_cast<size_t>(width) * height : 1;
  const size_t maskBytes = sane ? static_cast<size_t>(lastCol - firstCol + 1) * (lastRow - firstRow + 1) : 1;
  std::vector<unsigned char> image(pixels * period), mask(maskBytes);
  for (auto& b : mask) {
    const uint8_t v = in.Byte();
    b = v >= 100 ? v : 0;
  }
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = in.RestSize() > 0 ? in.Rest()[i % in.RestSize()] : static_cast<unsigned char>(i * 29);
  const std::vector<unsigned char> imageBefore = image, maskBefore = mask;

  const int status = (rgba ? ccmCorrectBufferRGBA : ccmCorrectBufferRGB)(
      image.data(), mask.data(), width, height, firstCol, firstRow, lastCol, lastRow, feather);

  fuzz::Require(status == expected, "the status is the first refusal the arguments call for");
  if (status != 0) {
    fuzz::Require(image == imageBefore && mask == maskBefore, "a refused call changes nothing");
  } else {
    const bool anyMarked = std::any_of(maskBefore.begin(), maskBefore.end(), [](unsigned char m) { return m; });
    if (!anyMarked) fuzz::Require(image == imageBefore, "a mask without a mark changes nothing");
    for (size_t i = 0; i < mask.size() && anyMarked; ++i)
      fuzz::Require((mask[i] & 1) == (maskBefore[i] != 0), "bit 0 of a mask byte keeps its mark");
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * period;
        const bool inside = x >= firstCol && x <= lastCol && y >= firstRow && y <= lastRow;
        for (int s = 0; s < period; ++s)
          if (!inside || s == 3)
            fuzz::Require(image[at + s] == imageBefore[at + s],
                          "only the colour samples inside the mask rectangle change");
      }
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
