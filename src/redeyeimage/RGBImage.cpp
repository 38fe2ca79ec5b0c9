/*
 * Implements the image class that keeps three bytes a pixel, red first. Building the store,
 * copying and writing out are left to shared routines, which receive this class's message texts
 * and, for copies, a factory function. Single pixels are read and changed through row pointers,
 * with colours packed as 0xRRGGBB.
 */
#include <cstdio>
#include <new>

#include "redeyeimage/ColorImages.h"

namespace tessal {
namespace redeyeimage {
namespace {

const char kDescription[] = "24-bit RGB color";
const RR_Image::StoreTexts kStoreTexts = {
    "RR_RGBImage constructor: failed creating RAMImageData object!",
    "RR_RGBImage constructor: failed allocating RAMBuffer for RAMImageData object!"};
const RR_Image::CopyTexts kCopyTexts = {"RR_RGBImage::Copy>> Invalid rectangle spec: (%d,%d,%d,%d)",
                                        "RR_RGBImage::Copy>> failed creating RR_RGBImage",
                                        "RR_RGBImage::Copy>> failed GetInputRowPointer at row %d",
                                        "RR_RGBImage::Copy>> failed GetInputRowPointer at row %d",
                                        "RR_RGBImage::Copy>> failed GetOutputRowPointer at row %d"};
const RR_Image::WriteTexts kWriteTexts = {
    "a NULL RR_ImageWriter was passed to operator >>!",
    "RR_RGBImage operator>> cannot open output RR_Image file <%s>",
    "RR_RGBImage operator>> failed GetInputRowPointer at row %d",
    "RR_RGBImage operator>> error writing output row %d"};

// Passed to CopyRows as a function pointer, so that the shared copying code can create an image of
// this class. With nothrow, a failed allocation of the object gives null.
RR_Image* MakeRGB(int width, int height, float xres, float yres, RR_ImageWriter* writer) {
  return new (std::nothrow) RR_RGBImage(width, height, xres, yres, writer);
}

} // namespace

RR_RGBImage::RR_RGBImage() : m_edgeTH(0), m_whiteTH(0), m_grayTH(0), m_colorTH(0) {
  SetClass(Ovk_RGB, kDescription);
}

// The default constructor runs first, so the class and the zeroed thresholds are set before
// BuildStore runs. A constructor returns no status.
RR_RGBImage::RR_RGBImage(int width, int height, float xres, float yres, RR_ImageWriter* writer)
    : RR_RGBImage() {
  BuildStore(width, height, xres, yres, writer, Ovk_RGB, kStoreTexts);
}

void RR_RGBImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  const unsigned char* pixel = PixelAt(row, col);
  char text[kPixelInfoBytes];
  if (pixel == nullptr) {
    std::snprintf(text, sizeof text, "R: ?, G: ?, B: ?");
  } else {
    std::snprintf(text, sizeof text, "R: %d, G: %d, B: %d", pixel[0], pixel[1], pixel[2]);
  }
  PutPixelInfo(info, text);
}

SmartPtr<RR_Image> RR_RGBImage::ToRGB(RR_ImageWriter* writer) { return Copy(nullptr, writer); }

SmartPtr<RR_Image> RR_RGBImage::Copy(tagRECT* pRect, RR_ImageWriter* writer) {
  return CopyRows(pRect, writer, kCopyTexts, MakeRGB);
}

int RR_RGBImage::operator>>(RR_ImageWriter* writer) { return WriteRows(writer, kWriteTexts); }

// Returns 0 when stored, -1 for a position outside the image and -2 when the row cannot be had. A
// negative index converted to unsigned becomes huge and fails the range test.
int RR_RGBImage::SetPixelColor(unsigned int row, unsigned int col, unsigned int color) {
  if (row >= static_cast<unsigned>(m_height) || col >= static_cast<unsigned>(m_width)) return -1;
  unsigned char* line = GetInputRowPointer(static_cast<int>(row));
  if (line == nullptr) {
    Ovk_Message("RR_RGBImage::SetPixelColor>> failed GetInputRowPointer at row %d", static_cast<int>(row));
    return -2;
  }
  unsigned char* pixel = line + static_cast<size_t>(col) * 3;
  // The casts keep the low eight bits, so 0x00FF8040 is stored as 255, 128, 64 and the top byte of
  // the colour is dropped.
  pixel[0] = static_cast<unsigned char>(color >> 16);
  pixel[1] = static_cast<unsigned char>(color >> 8);
  pixel[2] = static_cast<unsigned char>(color);
  return 0;
}

// Failure gives 0xFFFFFFFF, which no pixel can produce: a packed colour leaves its top byte zero,
// so white is 0x00FFFFFF.
unsigned int RR_RGBImage::GetPixelColor(unsigned int row, unsigned int col) {
  if (row >= static_cast<unsigned>(m_height) || col >= static_cast<unsigned>(m_width)) return 0xFFFFFFFFu;
  const unsigned char* line = GetInputRowPointer(static_cast<int>(row));
  if (line == nullptr) {
    Ovk_Message("RR_RGBImage::GetPixelColor>> failed GetInputRowPointer at row %d", static_cast<int>(row));
    return 0xFFFFFFFFu;
  }
  const unsigned char* pixel = line + static_cast<size_t>(col) * 3;
  return static_cast<unsigned>(pixel[0]) << 16 | static_cast<unsigned>(pixel[1]) << 8 | pixel[2];
}

} // namespace redeyeimage
} // namespace tessal
