/*
 * Implements an image that stores lightness, hue and chroma as one byte each, in that order.
 * Lookup tables filled at construction turn those bytes into physical values for the pixel
 * readout. Copying and writing run through the shared row routines, which receive this class's
 * message texts and, for copies, a factory for the result. Operations that make no sense on this
 * colour space report a message instead of producing an image.
 */
#include <cmath>
#include <cstdio>
#include <new>

#include "redeyeimage/ColorImages.h"
#include "redeyeimage/ToneTables.h"
#include "redeyeimage/UnsupportedTexts.h"

namespace tessal {
namespace redeyeimage {
namespace {

const char kDescription[] = "24-bit LHC color";
const RR_Image::StoreTexts kStoreTexts = {
    "RR_LHCImage constructor: failed creating RAMImageData object!",
    "RR_LHCImage constructor: failed allocating RAMBuffer for RAMImageData object!"};
const RR_Image::CopyTexts kCopyTexts = {"RR_LHCImage::Copy>> Invalid rectangle spec: (%d,%d,%d,%d)",
                                        "RR_LHCImage::Copy>> failed creating RR_LHCImage",
                                        "RR_LHCImage::Copy>> failed GetInputRowPointer at row %d",
                                        "RR_LHCImage::Copy>> failed GetInputRowPointer at row %d",
                                        "RR_LHCImage::Copy>> failed GetOutputRowPointer at row %d"};
const RR_Image::WriteTexts kWriteTexts = {
    "a NULL RR_ImageWriter was passed to operator >>!",
    "RR_LHCImage operator>> cannot open output RR_Image file <%s>",
    "RR_LHCImage operator>> failed GetInputRowPointer at row %d",
    "RR_LHCImage operator>> error writing output row %d"};

// Passed to CopyRows as the factory for the destination image; it gives null instead of throwing
// when memory is short.
RR_Image* MakeLHC(int width, int height, float xres, float yres, RR_ImageWriter* writer) {
  return new (std::nothrow) RR_LHCImage(width, height, xres, yres, writer);
}

} // namespace

RR_LHCImage::RR_LHCImage() {
  SetClass(Ovk_LHC, kDescription);
  FillTables();
}

// A size of 0 or less leaves the image without a buffer (the allocation
// message is printed): rows of it are never available.
RR_LHCImage::RR_LHCImage(int width, int height, float xres, float yres, RR_ImageWriter* writer)
    : RR_LHCImage() {
  // The delegated default constructor has already set the class and filled the tables, so only the
  // pixel store remains to be built.
  BuildStore(width, height, xres, yres, writer, Ovk_LHC, kStoreTexts);
}

void RR_LHCImage::FillTables() {
  for (int i = 0; i < 256; ++i) {
    // Byte 255 gives a lightness of about 100.4.
    L_lut[i] = i / 2.54;
    // Hue is in radians: byte 0 gives -3.1416 and byte 255 about 3.1423, so the byte range spans
    // one full turn.
    H_lut[i] = i / 40.58 - 3.1416;
    // Byte 255 gives a chroma of about 133.8.
    C_lut[i] = i / 1.9057;
  }
  MakeToneLUT(gamma_lut, 2.2, 1.0, 0, 255);
}

void RR_LHCImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  const unsigned char* pixel = PixelAt(row, col);
  char text[kPixelInfoBytes];
  if (pixel == nullptr) {
    std::snprintf(text, sizeof text, "L: ?, H: ?, C: ?");
  } else {
    // The casts cut towards zero: lightness byte 255 shows as 100, and hue byte 128, about 0.7
    // degrees, shows as 0.
    const int lightness = static_cast<int>(L_lut[pixel[0]]);
    const int degrees = static_cast<int>(180.0 * H_lut[pixel[1]] / 3.14159265359);
    const int chroma = static_cast<int>(C_lut[pixel[2]]);
    std::snprintf(text, sizeof text, "L: %d, H: %d, C: %d", lightness, degrees, chroma);
  }
  PutPixelInfo(info, text);
}

// The pixels are already LHC, so the conversion is a plain copy; the null rectangle sets no crop.
SmartPtr<RR_Image> RR_LHCImage::ToLHC(RR_ImageWriter* writer) { return Copy(nullptr, writer); }

SmartPtr<RR_Image> RR_LHCImage::Copy(tagRECT* pRect, RR_ImageWriter* writer) {
  return CopyRows(pRect, writer, kCopyTexts, MakeLHC);
}

int RR_LHCImage::operator>>(RR_ImageWriter* writer) { return WriteRows(writer, kWriteTexts); }

SmartPtr<RR_Image> RR_LHCImage::PartialDotErrorDiffusion(const char*, const char*, RR_ImageWriter*) {
  return Unsupported(kNoPartialDotOnLHC);
}

SmartPtr<RR_Image> RR_LHCImage::TextEnhBackgndRmv(int, int, int, RR_ImageWriter*) {
  return Unsupported(kNoTextEnhOnLHC);
}

int RR_LHCImage::PageAnalProc(int, int, int, int, int, int, SmartPtr<RR_Image>&, SmartPtr<RR_Image>&,
                              RR_ImageWriter*, RR_ImageWriter*) {
  // The output image references are left as the caller passed them.
  Ovk_Message("%s", kNoPageAnalOnLHC);
  return 0;
}

// The integer argument has no effect here; the work is that of AutoContrastAdj.
SmartPtr<RR_Image> RR_LHCImage::AutoLevelAdj(RR_ImageWriter* writer, int) {
  return AutoContrastAdj(writer);
}

} // namespace redeyeimage
} // namespace tessal
