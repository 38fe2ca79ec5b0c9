/*
 * Implements the one-byte-per-pixel grey image on top of the shared image base. Construction sets
 * the class and hands the buffer set-up to BuildStore; copying and writing go to the base's row
 * loops, which get this class's message texts and, for copies, a factory. Pixel access checks the
 * coordinates, fetches the row and then indexes it by column. Colours are packed as 0xRRGGBB and
 * converted to or from a single grey level.
 */
#include <cstdio>
#include <new>

#include "redeyeimage/ColorImages.h"
#include "redeyeimage/UnsupportedTexts.h"

namespace tessal {
namespace redeyeimage {
namespace {

const char kDescription[] = "8-bit Gray level";
const RR_Image::StoreTexts kStoreTexts = {
    "RR_GRAYImage constructor>> failed creating RAMImageData object!",
    "RR_GRAYImage constructor>> failed allocating RAMBuffer for RAMImageData object!"};
const RR_Image::CopyTexts kCopyTexts = {"RR_GRAYImage::Copy>> invalid rectangle spec (%d,%d,%d,%d)",
                                        "Failed creating RR_GRAYImage",
                                        "GRAY::Copy>> Error GetInputRowPointer at row %d",
                                        "GRAY::Copy>> error GetInputRowPointer at row %d",
                                        "GRAY::Copy>> error GetOutputRowPointer at row %d"};
const RR_Image::WriteTexts kWriteTexts = {
    "a NULL RR_ImageWriter was passed to RR_GRAYImage operator >>!",
    "RR_GRAYImage operator>> Cannot open output RR_Image file <%s>",
    "RR_GRAYImage operator>> error GetInputRowPointer at row %d",
    "RR_GRAYImage operator>> error writing output row %d"};
const char kGetRowMessage[] = "RR_RGBImage::GetPixelColor>> failed GetInputRowPointer at row %d";
const char kSetRowMessage[] = "RR_RGBImage::SetPixelColor>> failed GetInputRowPointer at row %d";

// Passed to CopyRows so that the shared copy can create a grey result; nothrow makes a failed
// object allocation a null pointer instead of an exception.
RR_Image* MakeGRAY(int width, int height, float xres, float yres, RR_ImageWriter* writer) {
  return new (std::nothrow) RR_GRAYImage(width, height, xres, yres, writer);
}

} // namespace

RR_GRAYImage::RR_GRAYImage() : m_edgeTH(0), m_whiteTH(0), m_grayTH(0) {
  SetClass(Ovk_GRAY, kDescription);
}

// A size of 0 or less leaves the image without a buffer (the allocation
// message is printed): rows of it are never available.
RR_GRAYImage::RR_GRAYImage(int width, int height, float xres, float yres, RR_ImageWriter* writer)
    : RR_GRAYImage() {
  // No result is checked here, so a failed set-up shows later as null row pointers, which the
  // pixel methods test for.
  BuildStore(width, height, xres, yres, writer, Ovk_GRAY, kStoreTexts);
}

void RR_GRAYImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  const unsigned char* pixel = PixelAt(row, col);
  char text[kPixelInfoBytes];
  if (pixel == nullptr)
    std::snprintf(text, sizeof text, "I: ?");
  else
    std::snprintf(text, sizeof text, "I: %d", pixel[0]);
  PutPixelInfo(info, text);
}

SmartPtr<RR_Image> RR_GRAYImage::ToGRAY(RR_ImageWriter* writer) { return Copy(nullptr, writer); }

SmartPtr<RR_Image> RR_GRAYImage::Copy(tagRECT* pRect, RR_ImageWriter* writer) {
  return CopyRows(pRect, writer, kCopyTexts, MakeGRAY);
}

int RR_GRAYImage::operator>>(RR_ImageWriter* writer) { return WriteRows(writer, kWriteTexts); }

unsigned char RR_GRAYImage::GetPixelGrayscale(unsigned int row, unsigned int col) {
  // Coordinates are unsigned, so a negative argument wraps to a huge value and fails this test
  // too. The 255 returned on failure cannot be told from a white pixel.
  if (row >= static_cast<unsigned>(m_height) || col >= static_cast<unsigned>(m_width)) return 255;
  const unsigned char* line = GetInputRowPointer(static_cast<int>(row));
  if (line == nullptr) {
    Ovk_Message(kGetRowMessage, static_cast<int>(row));
    return 255;
  }
  return line[col];
}

int RR_GRAYImage::SetPixelGrayscale(unsigned int row, unsigned int col, unsigned char grayscale) {
  if (row >= static_cast<unsigned>(m_height) || col >= static_cast<unsigned>(m_width)) return 0;
  unsigned char* line = GetInputRowPointer(static_cast<int>(row));
  if (line == nullptr) {
    Ovk_Message(kSetRowMessage, static_cast<int>(row));
    return 0;
  }
  // Writes straight into the row obtained for input, so the change is made in place.
  line[col] = grayscale;
  return 1;
}

int RR_GRAYImage::SetPixelColor(unsigned int row, unsigned int col, unsigned int color) {
  const unsigned red = (color >> 16) & 0xFF, green = (color >> 8) & 0xFF, blue = color & 0xFF;
  // The weights add up to 256, so the shift keeps the result within 0 to 255: white gives 255,
  // pure red 77 * 255 >> 8 = 76. Equal channels keep their value, so a colour from GetPixelColor
  // is stored back unchanged.
  return SetPixelGrayscale(row, col, static_cast<unsigned char>((77 * red + 150 * green + 29 * blue) >> 8));
}

unsigned int RR_GRAYImage::GetPixelColor(unsigned int row, unsigned int col) {
  // Unlike the grey getter, failure is distinguishable here: real pixels have a zero top byte,
  // white being 0x00FFFFFF.
  if (row >= static_cast<unsigned>(m_height) || col >= static_cast<unsigned>(m_width)) return 0xFFFFFFFFu;
  const unsigned char* line = GetInputRowPointer(static_cast<int>(row));
  if (line == nullptr) {
    Ovk_Message(kGetRowMessage, static_cast<int>(row));
    return 0xFFFFFFFFu;
  }
  const unsigned v = line[col];
  return v << 16 | v << 8 | v;
}

SmartPtr<RR_Image> RR_GRAYImage::AutoContrastAdj(RR_ImageWriter*) {
  return Unsupported(kNotDefinedOnFormat);
}

SmartPtr<RR_Image> RR_GRAYImage::AutoLevelAdj(RR_ImageWriter*, int) {
  return Unsupported(kNotDefinedOnFormat);
}

} // namespace redeyeimage
} // namespace tessal
