// Rotation of red-eye images: quarter and half turns exactly, by quarter
// turns of an in-memory copy within its own buffer; any other angle by a
// forward mapping of every source pixel into a larger, black image.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/QuarterTurn.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RowRules.h"

namespace tessal {
namespace redeyeimage {
namespace {

// The library's own values of pi and pi / 2, and how near an angle must be
// to a quarter or half turn to be taken as one.
constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;
constexpr double kTurnTolerance = 0.001;

// The texts of one class's rotation.
struct RotateTexts {
  const char* notFinite;
  const char* notCreated;
  const char* outputRow;
  const char* inputRow;
};

constexpr RotateTexts kRgbTexts = {
    "RR_RGBImage::Rotate >> the angle is not a finite number",
    "RR_RGBImage::Rotate >> failed creating RR_RGBImage",
    "RR_RGBImage::Rotate >> failed GetOutputRowPointer at row %d",
    "RR_RGBImage::Rotate >> failed GetInputRowPointer at row %d",
};
constexpr RotateTexts kGrayTexts = {
    "RR_GRAYImage::Rotate >> the angle is not a finite number",
    "RR_GRAYImage::Rotate >> failed creating RR_GRAYImage",
    "RR_GRAYImage::Rotate >> failed GetOutputRowPointer at row %d",
    "RR_GRAYImage::Rotate >> failed GetInputRowPointer at row %d",
};

// A whole in-memory copy of `source` turned `turns` quarter turns (the sign
// gives the sense); null after a message.
SmartPtr<RR_Image> TurnedCopy(RR_Image& source, int turns) {
  SmartPtr<RR_Image> copy = source.Copy(nullptr, nullptr);
  if (copy == nullptr) {
    Ovk_Message("failed duplicating RR_Image !");
    return copy;
  }
  const int direction = turns > 0 ? 1 : -1;
  for (int k = 0; k < std::abs(turns); ++k)
    if (!copy->Rotate90(direction)) return SmartPtr<RR_Image>();
  return copy;
}

// The forward mapping of every source pixel by an angle strictly between
// -pi/2 and pi/2, into an image of class T that holds the whole turned
// picture (its size truncated, so that pixels mapped to its last column
// or row may fall outside).
template <class T, int Samples>
SmartPtr<RR_Image> RotateByMapping(RR_Image& source, double a, const RotateTexts& texts) {
  const int W = source.GetWidth(), H = source.GetHeight();
  const double c = std::cos(a), s = std::sin(a);
  const double width = std::trunc(W * c + H * std::fabs(s)), height = std::trunc(H * c + W * std::fabs(s));
  if (!(width >= 1 && width <= INT_MAX && height >= 1 && height <= INT_MAX)) {
    Ovk_Message("%s", texts.notCreated);
    return SmartPtr<RR_Image>();
  }
  const int newWidth = static_cast<int>(width), newHeight = static_cast<int>(height);
  SmartPtr<RR_Image> result(
      Make<T>(newWidth, newHeight, source.GetXResolution(), source.GetYResolution(), nullptr));
  if (result == nullptr) {
    Ovk_Message("%s", texts.notCreated);
    return result;
  }
  // An in-memory image's row 0 starts its whole buffer.
  unsigned char* pixels = result->GetOutputRowPointer(0);
  if (pixels == nullptr) {
    Ovk_Message(texts.outputRow, 0);
    return SmartPtr<RR_Image>();
  }
  const size_t rowBytes = static_cast<size_t>(newWidth) * Samples;
  std::memset(pixels, 0, rowBytes * static_cast<size_t>(newHeight));
  // Each source pixel is written at (Y, X), (Y, X + 1) and (Y + 1, X),
  // closing the holes a forward mapping leaves; a later pixel overwrites
  // an earlier one, and positions outside are skipped. The bytes are those
  // the class's SetPixelColor stores for the pixel's packed colour (the
  // samples themselves; for grey, the luminance of three equal samples,
  // the sample), written straight into the fresh buffer.
  auto put = [&](unsigned int row, unsigned int col, const unsigned char* pixel) {
    if (row < static_cast<unsigned int>(newHeight) && col < static_cast<unsigned int>(newWidth))
      std::memcpy(pixels + row * rowBytes + static_cast<size_t>(col) * Samples, pixel, Samples);
  };
  for (int y = 0; y < H; ++y) {
    const unsigned char* row = source.GetInputRowPointer(y);
    if (row == nullptr) {
      Ovk_Message(texts.inputRow, y);
      return SmartPtr<RR_Image>();
    }
    for (int x = 0; x < W; ++x, row += Samples) {
      double X, Y;
      if (a >= 0) {
        X = x * c - y * s + H * s + 0.5;
        Y = x * s + y * c + 0.5;
      } else {
        X = x * c - y * s + 0.5;
        Y = x * s + y * c - W * s + 0.5;
      }
      const unsigned int col = static_cast<unsigned int>(static_cast<int>(X));
      const unsigned int line = static_cast<unsigned int>(static_cast<int>(Y));
      put(line, col, row);
      put(line, col + 1, row);
      put(line + 1, col, row);
    }
  }
  return result;
}

// Reduces the angle to -pi .. pi and picks exact turns near quarter and
// half turns; an angle that is not a finite number has no rotation.
template <class T, int Samples>
SmartPtr<RR_Image> RotateImage(RR_Image& source, double angle, const RotateTexts& texts) {
  if (!std::isfinite(angle)) {
    Ovk_Message("%s", texts.notFinite);
    return SmartPtr<RR_Image>();
  }
  if (angle == 0) return source.Copy(nullptr, nullptr);
  // One exact reduction instead of subtracting whole turns one by one,
  // which never ends for huge angles.
  const double a = std::remainder(angle, 2 * kPi);
  const double sense = a >= 0 ? 1 : -1, size = std::fabs(a);
  if (std::fabs(size - kHalfPi) < kTurnTolerance) return TurnedCopy(source, static_cast<int>(sense));
  if (std::fabs(size - kPi) < kTurnTolerance) return TurnedCopy(source, 2 * static_cast<int>(sense));
  if (size > kHalfPi) {
    SmartPtr<RR_Image> turned = TurnedCopy(source, static_cast<int>(sense));
    if (turned == nullptr) return turned;
    return turned->Rotate(a - sense * kHalfPi);
  }
  return RotateByMapping<T, Samples>(source, a, texts);
}

} // namespace

SmartPtr<RR_Image> RR_RGBImage::Rotate(double angle) {
  return RotateImage<RR_RGBImage, 3>(*this, angle, kRgbTexts);
}

SmartPtr<RR_Image> RR_GRAYImage::Rotate(double angle) {
  return RotateImage<RR_GRAYImage, 1>(*this, angle, kGrayTexts);
}

int RR_Image::Rotate90(int direction) {
  if (m_data == nullptr) {
    Ovk_Message("tried to rotate a non-exist RR_Image!");
    return 0;
  }
  if (direction == 0) return 1;
  if (!m_data->Rotate90(direction)) return 0;
  std::swap(m_width, m_height);
  return 1;
}

int RAMImageData::Rotate90(int direction) {
  if (direction == 0) return 1;
  if (data == nullptr) return 0;
  // The turned rows are as long as the buffer is high.
  if (static_cast<size_t>(m_bHeight) * static_cast<size_t>(m_samplesPerPixel) > INT32_MAX) {
    Ovk_Message("RAMImageData::Rotate90>> rows of %d pixels would be too long", m_bHeight);
    return 0;
  }
  const size_t workBytes = common::QuarterTurnWorkBytes(m_bWidth, m_bHeight, m_samplesPerPixel);
  unsigned char* work = nullptr;
  if (workBytes > 0) {
    work = static_cast<unsigned char*>(std::malloc(workBytes));
    if (work == nullptr) {
      Ovk_Message("RAMImageData::Rotate90>> failed allocating working memory of %zu bytes", workBytes);
      return 0;
    }
  }
  common::TurnQuarter(data, m_bWidth, m_bHeight, m_samplesPerPixel, direction > 0, work);
  std::free(work);
  std::swap(m_bWidth, m_bHeight);
  m_bytesPerLine = m_bWidth * m_samplesPerPixel;
  return 1;
}

int DiskReadImageData::Rotate90(int) {
  Ovk_Message("Cannot rotate a read-only RR_Image data!");
  return 0;
}

int DiskWriteImageData::Rotate90(int) {
  Ovk_Message("Cannot rotate a RR_Image directed to a file!");
  return 0;
}

} // namespace redeyeimage
} // namespace tessal
