/*
 * Implements the image class for four-byte CMYK pixels. Storage, copying and writing are done by
 * shared RR_Image routines, to which this code passes its colour, its message tables and a factory
 * for new images. Operations that have no CMYK version print a message and do no image work.
 */
#include <cstdio>
#include <new>

#include "redeyeimage/ColorImages.h"
#include "redeyeimage/UnsupportedTexts.h"

namespace tessal {
namespace redeyeimage {
namespace {

const char kDescription[] = "32-bit CMYK color";
const RR_Image::StoreTexts kStoreTexts = {
    "RR_CMYKImage constructor: failed creating RAMImageData object!",
    "RR_CMYKImage constructor: failed allocating RAMBuffer for RAMImageData object!"};
// The texts are matched by position, so their order must follow the fields of CopyTexts. The first
// takes four numbers and each row text takes one.
const RR_Image::CopyTexts kCopyTexts = {"RR_CMYKImage::Copy>> Invalid rectangle spec: (%d,%d,%d,%d)",
                                        "RR_CMYKImage::Copy>> failed creating RR_CMYKImage",
                                        "RR_CMYKImage::Copy>> failed GetInputRowPointer at row %d",
                                        "RR_CMYKImage::Copy>> failed GetInputRowPointer at row %d",
                                        "RR_CMYKImage::Copy>> failed GetOutputRowPointer at row %d"};
const RR_Image::WriteTexts kWriteTexts = {
    "a NULL RR_ImageWriter was passed to operator >>!",
    "RR_CMYKImage operator>> cannot open output RR_Image file <%s>",
    "RR_CMYKImage operator>> failed GetInputRowPointer at row %d",
    "RR_CMYKImage operator>> error writing output row %d"};

// Passed to CopyRows so that the shared copy code can create an image of this class. It yields
// null rather than throwing when the object itself cannot be allocated.
RR_Image* MakeCMYK(int width, int height, float xres, float yres, RR_ImageWriter* writer) {
  return new (std::nothrow) RR_CMYKImage(width, height, xres, yres, writer);
}

} // namespace

// The sized constructor delegates to this one, so the class and description are set before its
// store is built.
RR_CMYKImage::RR_CMYKImage() { SetClass(Ovk_CMYK, kDescription); }

// A size of 0 or less leaves the image without a buffer (the allocation
// message is printed): rows of it are never available.
RR_CMYKImage::RR_CMYKImage(int width, int height, float xres, float yres, RR_ImageWriter* writer)
    : RR_CMYKImage() {
  BuildStore(width, height, xres, yres, writer, Ovk_CMYK, kStoreTexts);
}

void RR_CMYKImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  const unsigned char* pixel = PixelAt(row, col);
  char text[kPixelInfoBytes];
  // Without a pixel at that position the text keeps its layout and shows question marks. Bytes 0,
  // 128, 255 and 10 give "C: 0, M: 128, Y: 255, K: 10".
  if (pixel == nullptr) {
    std::snprintf(text, sizeof text, "C: ?, M: ?, Y: ?, K: ?");
  } else {
    std::snprintf(text, sizeof text, "C: %d, M: %d, Y: %d, K: %d", pixel[0], pixel[1], pixel[2],
                  pixel[3]);
  }
  PutPixelInfo(info, text);
}

// The pixels are CMYK already, so this is a copy without a rectangle and no colour is converted.
SmartPtr<RR_Image> RR_CMYKImage::ToCMYK(RR_ImageWriter* writer) { return Copy(nullptr, writer); }

SmartPtr<RR_Image> RR_CMYKImage::Copy(tagRECT* pRect, RR_ImageWriter* writer) {
  return CopyRows(pRect, writer, kCopyTexts, MakeCMYK);
}

int RR_CMYKImage::operator>>(RR_ImageWriter* writer) { return WriteRows(writer, kWriteTexts); }

// The parameters are unnamed because this and the following operations ignore them.
SmartPtr<RR_Image> RR_CMYKImage::KIThresholding(int, RR_ImageWriter*) {
  return Unsupported(kNoKIThresholdingOnCMYK);
}

SmartPtr<RR_Image> RR_CMYKImage::HistogramEq(RR_ImageWriter*) {
  return Unsupported(kNoHistogramEqOnCMYK);
}

SmartPtr<RR_Image> RR_CMYKImage::EdgeDetect(RR_ImageWriter*) {
  return Unsupported(kNoEdgeDetectOnCMYK);
}

SmartPtr<RR_Image> RR_CMYKImage::TextEnhBackgndRmv(int, int, int, RR_ImageWriter*) {
  return Unsupported(kNoTextEnhOnCMYK);
}

int RR_CMYKImage::PageAnalProc(int, int, int, int, int, int, SmartPtr<RR_Image>&,
                               SmartPtr<RR_Image>&, RR_ImageWriter*, RR_ImageWriter*) {
  // The result is an int here, so the message is printed directly instead of through Unsupported.
  // Both output images are left as the caller passed them.
  Ovk_Message("%s", kNoPageAnalOnCMYK);
  return 0;
}

SmartPtr<RR_Image> RR_CMYKImage::AutoContrastAdj(RR_ImageWriter*) {
  return Unsupported(kNotDefinedOnFormat);
}

SmartPtr<RR_Image> RR_CMYKImage::AutoLevelAdj(RR_ImageWriter*, int) {
  return Unsupported(kNotDefinedOnFormat);
}

} // namespace redeyeimage
} // namespace tessal
