// The colour classes: duplicates, pixel descriptions, conversions between
// the colour types, the copy-converting assignments and saving.
#include <cstdio>
#include <new>

#include "common/LHCModel.h"
#include "dustremoval/ColorRules.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

// A const array at namespace scope is private to its source file unless an extern declaration
// comes first; the one in ColorImages.h lets DefectDetection.cpp use kGRAYDescription.
const char kRGBDescription[] = "24-bit RGB color";
const char kGRAYDescription[] = "8-bit Gray level";
const char kCMYKDescription[] = "32-bit CMYK color";
const char kLHCDescription[] = "24-bit LHC color";

namespace {

// The levels-table gamma of the linearising table, 1 / 2.2 as a double.
constexpr double kLinearisingGamma = 0.45454545454545453;

// Truncated toward zero, low eight bits kept.
void StoreCodes(double L, double H, double C, unsigned char* codes) {
  // Lightness 100 becomes 254, and lightness 60 gives 152.4, stored as 152.
  codes[0] = static_cast<unsigned char>(static_cast<int>(2.54 * L));
  // The offset is slightly larger than pi, so a hue of -pi still gives code 0 and not a negative
  // number; hue 0 gives 127.49, stored as 127, and +pi gives 254.
  codes[1] = static_cast<unsigned char>(static_cast<int>((H + 3.1416) * 40.58));
  // The code fits a byte while the chroma is below about 134.3; a chroma of 135 would give 257 and
  // wrap to 1.
  codes[2] = static_cast<unsigned char>(static_cast<int>(1.9057 * C));
}

// r, g and b must already be linear: callers pass them through the linearising table first.
void StoreCodesOfLinear(int r, int g, int b, unsigned char* codes) {
  double L, H, C;
  common::RGB2LHC<int, double>(r, g, b, L, H, C);
  StoreCodes(L, H, C, codes);
}

// The caller's buffer must have room for kPixelInfoSize bytes, because that is the bound given to
// snprintf.
void Describe3(char* info, const char* format, const unsigned char* p) {
  std::snprintf(info, kPixelInfoSize, format, p[0], p[1], p[2]);
}

// The pixel at (row, col), or null (with an empty description) outside.
const unsigned char* PixelFor(const ImageData* store, unsigned int row, unsigned int col,
                              char* info) {
  info[0] = '\0';
  // The coordinates are unsigned, so a negative value passed by a caller arrives as a very large
  // one and is rejected by the same upper-bound test.
  if (store == nullptr || store->data == nullptr || row >= static_cast<unsigned>(store->m_height) ||
      col >= static_cast<unsigned>(store->m_width))
    return nullptr;
  // With a width of 100 and 3 samples a pixel, row 2, column 5 starts at byte (2 * 100 + 5) * 3 =
  // 615. The cast comes first so that the product is formed in size_t and not in int.
  return store->data + (static_cast<size_t>(row) * store->m_width + col) * store->m_samplesPerPixel;
}

// The store an assignment writes: this image's own when it has the
// source's size and `samples` a pixel (a store of fewer samples would be
// written past its end), else a new one; null when memory is short
// (nothing changes then).
ImageData* StoreForAssignment(common::SP<ImageData>& own, const ImageData* source, int samples) {
  // An empty source gives null, so assigning from an image without data leaves the destination as
  // it was.
  if (source == nullptr || source->data == nullptr) return nullptr;
  ImageData* store = own;
  if (store != nullptr && store->data != nullptr && store->m_width == source->m_width &&
      store->m_height == source->m_height && store->m_samplesPerPixel == samples)
    return store;
  ImageData* fresh = new (std::nothrow) ImageData;
  if (fresh == nullptr) return nullptr;
  // Until it is handed to `own`, the new store belongs to this function alone and has to be
  // deleted here on failure.
  if (!fresh->AllocMemory(samples, source->m_width, source->m_height)) {
    delete fresh;
    return nullptr;
  }
  // The destination's pointer is replaced only after the allocation has succeeded; the samples are
  // still to be filled in by the caller.
  own = fresh;
  return fresh;
}

// Applies `convert(in, out)` to every pixel of `source` into `target`.
template <class Convert>
void ConvertPixels(const ImageData* source, ImageData* target, Convert convert) {
  // The loop bounds come from the source alone, so the target must have the same width and height,
  // which StoreForAssignment ensures.
  const size_t pixels = static_cast<size_t>(source->m_width) * static_cast<size_t>(source->m_height);
  const size_t from = static_cast<size_t>(source->m_samplesPerPixel),
               to = static_cast<size_t>(target->m_samplesPerPixel);
  for (size_t i = 0; i < pixels; ++i) convert(source->data + i * from, target->data + i * to);
}

} // namespace

// A growing conversion resizes first and runs back to front; a shrinking
// one runs front to back and shrinks afterwards (keeping the larger buffer
// if it cannot be shrunk). `convert` reads a whole pixel before writing.
template <class Target, class Convert>
Target* Image::ConvertInto(int toSamples, const char* description, Convert convert) {
  // When this allocation fails, null is returned and the image stays with the caller, unconverted.
  Target* target = new (std::nothrow) Target;
  if (target == nullptr) return nullptr;
  ImageData* store = imdata;
  // Both images hold the same store from here on, which keeps the samples alive when this object
  // is deleted below.
  target->imdata = store;
  // An image without samples is still consumed: the caller gets an empty image of the target type.
  if (store == nullptr || store->data == nullptr) {
    delete this;
    return target;
  }
  const int fromSamples = store->m_samplesPerPixel;
  const size_t pixels = static_cast<size_t>(store->m_width) * static_cast<size_t>(store->m_height);
  const size_t from = static_cast<size_t>(fromSamples), to = static_cast<size_t>(toSamples);
  if (toSamples > fromSamples) {
    // The loops below read store->data afresh for each pixel, so no pointer from before the
    // reallocation is used.
    if (!store->ReAllocMemory(toSamples)) {
      delete target;
      return nullptr;
    }
    // Going from 1 to 3 samples, pixel 1 moves from byte 1 to bytes 3..5 before pixel 0 fills
    // bytes 0..2. In forward order pixel 0 would overwrite byte 1 while it was still unread.
    for (size_t i = pixels; i-- > 0;) convert(store->data + i * from, store->data + i * to);
  } else {
    // Going from 4 to 3 samples, pixel 1 is read from bytes 4..7 and written to 3..5, so the
    // writes never reach a pixel still to be read.
    for (size_t i = 0; i < pixels; ++i) convert(store->data + i * from, store->data + i * to);
    if (toSamples < fromSamples) store->ShrinkTo(toSamples, store->m_width, store->m_height);
  }
  // The image must have been created with new, and the caller must go on with the returned
  // pointer. The deletion waits until the loops are done because the LHCImage conversions read
  // tables held in this object; after it only locals and parameters may be used.
  delete this;
  target->SetImageDescription(description);
  return target;
}

// ---- RGBImage ----

RGBImage::RGBImage() { SetImageDescription(kRGBDescription); }

Image* RGBImage::Duplicate(common::tagRECT* pRect) {
  return GiveDuplicateTo(new (std::nothrow) RGBImage, pRect);
}

void RGBImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  if (const unsigned char* p = PixelFor(imdata, row, col, info))
    Describe3(info, "R: %d, G: %d, B: %d", p);
}

// An image already of the wanted type is returned itself and nothing is deleted, so a caller must
// not free the old pointer after a conversion.
RGBImage* RGBImage::convert_to_RGB() { return this; }

GRAYImage* RGBImage::convert_to_GRAY() {
  return ConvertInto<GRAYImage>(1, kGRAYDescription, [](const unsigned char* in, unsigned char* out) {
    // The weights add up to 256, so white stays 255; pure red gives 77 * 255 >> 8 = 76.
    out[0] = GreyOf(in[0], in[1], in[2]);
  });
}

CMYKImage* RGBImage::convert_to_CMYK() {
  return ConvertInto<CMYKImage>(4, kCMYKDescription, [](const unsigned char* in, unsigned char* out) {
    // For example (200, 100, 50) has K = 55 and becomes C 0, M 100, Y 150, K 55.
    RgbToCmyk(in[0], in[1], in[2], out);
  });
}

LHCImage* RGBImage::convert_to_LHC() {
  int lin[256];
  // A levels gamma of 1 / 2.2 raises values to the power 2.2, so 128 becomes 56. The table is a
  // local captured by reference, which is sound because the lambda is used only during the
  // ConvertInto call.
  MakeLevelsLUT(lin, kLinearisingGamma, 1.0, 0, 255);
  return ConvertInto<LHCImage>(3, kLHCDescription, [&lin](const unsigned char* in, unsigned char* out) {
    StoreCodesOfLinear(lin[in[0]], lin[in[1]], lin[in[2]], out);
  });
}

int RGBImage::FSErrorDiffusion() { return DoFSErrorDiffusion(); }

int RGBImage::SaveImage(ImageWriter* writer, const char* namePath) {
  return SaveWithColorSpace(writer, namePath, RGB);
}

RGBImage& RGBImage::operator=(const GRAYImage& grayimg) {
  const ImageData* source = StoreOf(grayimg);
  // A null target skips the copy, and the image is returned unchanged.
  if (ImageData* target = StoreForAssignment(imdata, source, 3))
    ConvertPixels(source, target, [](const unsigned char* in, unsigned char* out) {
      out[0] = out[1] = out[2] = in[0];
    });
  return *this;
}

RGBImage& RGBImage::operator=(const CMYKImage& cmykimg) {
  const ImageData* source = StoreOf(cmykimg);
  if (ImageData* target = StoreForAssignment(imdata, source, 3))
    ConvertPixels(source, target, [](const unsigned char* in, unsigned char* out) {
      int r, g, b;
      // Each result is within 0..255, as ink sums above 255 give 0: C = 100 with K = 200 gives R =
      // 0. The casts below therefore lose nothing.
      CmykToRgb(in, r, g, b);
      out[0] = static_cast<unsigned char>(r);
      out[1] = static_cast<unsigned char>(g);
      out[2] = static_cast<unsigned char>(b);
    });
  return *this;
}

// ---- GRAYImage ----

GRAYImage::GRAYImage() { SetImageDescription(kGRAYDescription); }

Image* GRAYImage::Duplicate(common::tagRECT* pRect) {
  return GiveDuplicateTo(new (std::nothrow) GRAYImage, pRect);
}

void GRAYImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  if (const unsigned char* p = PixelFor(imdata, row, col, info))
    std::snprintf(info, kPixelInfoSize, "I: %d", p[0]);
}

RGBImage* GRAYImage::convert_to_RGB() {
  return ConvertInto<RGBImage>(3, kRGBDescription, [](const unsigned char* in, unsigned char* out) {
    const unsigned char v = in[0];
    out[0] = out[1] = out[2] = v;
  });
}

GRAYImage* GRAYImage::convert_to_GRAY() { return this; }

CMYKImage* GRAYImage::convert_to_CMYK() {
  return ConvertInto<CMYKImage>(4, kCMYKDescription, [](const unsigned char* in, unsigned char* out) {
    // The grey is read before out is written, because for the first pixel in and out are the same
    // byte. Grey 200 becomes 0, 0, 0, 55.
    const unsigned char k = static_cast<unsigned char>(255 - in[0]);
    out[0] = out[1] = out[2] = 0;
    out[3] = k;
  });
}

LHCImage* GRAYImage::convert_to_LHC() {
  // 256 possible inputs: the codes of each are computed once.
  int lin[256];
  MakeLevelsLUT(lin, kLinearisingGamma, 1.0, 0, 255);
  unsigned char codes[256][3];
  for (int i = 0; i < 256; ++i) {
    // The table entries lie in 0..255, so the narrowing keeps their value.
    const unsigned char v = static_cast<unsigned char>(lin[i]);
    double L, H, C;
    common::RGB2LHC<unsigned char, double>(v, v, v, L, H, C);
    StoreCodes(L, H, C, codes[i]);
  }
  return ConvertInto<LHCImage>(3, kLHCDescription, [&codes](const unsigned char* in, unsigned char* out) {
    // The pointer refers to the table and not to the pixel, so overwriting in[0] through out[0]
    // does not disturb the other two codes.
    const unsigned char* c = codes[in[0]];
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
  });
}

int GRAYImage::FSErrorDiffusion() { return DoFSErrorDiffusion(); }

int GRAYImage::SaveImage(ImageWriter* writer, const char* namePath) {
  return SaveWithColorSpace(writer, namePath, GRAY);
}

GRAYImage& GRAYImage::operator=(const RGBImage& rgbimg) {
  const ImageData* source = StoreOf(rgbimg);
  if (ImageData* target = StoreForAssignment(imdata, source, 1))
    ConvertPixels(source, target, [](const unsigned char* in, unsigned char* out) {
      out[0] = GreyOf(in[0], in[1], in[2]);
    });
  return *this;
}

GRAYImage& GRAYImage::operator=(const CMYKImage& cmykimg) {
  const ImageData* source = StoreOf(cmykimg);
  if (ImageData* target = StoreForAssignment(imdata, source, 1))
    ConvertPixels(source, target, [](const unsigned char* in, unsigned char* out) {
      int r, g, b;
      CmykToRgb(in, r, g, b);
      out[0] = GreyOf(r, g, b);
    });
  return *this;
}

// ---- CMYKImage ----

CMYKImage::CMYKImage() { SetImageDescription(kCMYKDescription); }

Image* CMYKImage::Duplicate(common::tagRECT* pRect) {
  return GiveDuplicateTo(new (std::nothrow) CMYKImage, pRect);
}

void CMYKImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  if (const unsigned char* p = PixelFor(imdata, row, col, info))
    std::snprintf(info, kPixelInfoSize, "C: %d, M: %d, Y: %d, K: %d", p[0], p[1], p[2], p[3]);
}

RGBImage* CMYKImage::convert_to_RGB() {
  return ConvertInto<RGBImage>(3, kRGBDescription, [](const unsigned char* in, unsigned char* out) {
    int r, g, b;
    CmykToRgb(in, r, g, b);
    out[0] = static_cast<unsigned char>(r);
    out[1] = static_cast<unsigned char>(g);
    out[2] = static_cast<unsigned char>(b);
  });
}

GRAYImage* CMYKImage::convert_to_GRAY() {
  return ConvertInto<GRAYImage>(1, kGRAYDescription, [](const unsigned char* in, unsigned char* out) {
    int r, g, b;
    CmykToRgb(in, r, g, b);
    out[0] = GreyOf(r, g, b);
  });
}

CMYKImage* CMYKImage::convert_to_CMYK() { return this; }

LHCImage* CMYKImage::convert_to_LHC() {
  int lin[256];
  MakeLevelsLUT(lin, kLinearisingGamma, 1.0, 0, 255);
  return ConvertInto<LHCImage>(3, kLHCDescription, [&lin](const unsigned char* in, unsigned char* out) {
    int r, g, b;
    CmykToRgb(in, r, g, b);
    // The results of CmykToRgb are within 0..255 and can index the table directly.
    StoreCodesOfLinear(lin[r], lin[g], lin[b], out);
  });
}

int CMYKImage::FSErrorDiffusion() { return DoFSErrorDiffusion(); }

int CMYKImage::SaveImage(ImageWriter* writer, const char* namePath) {
  return SaveWithColorSpace(writer, namePath, CMYK);
}

CMYKImage& CMYKImage::operator=(const RGBImage& rgbimg) {
  const ImageData* source = StoreOf(rgbimg);
  // Asking for 4 samples means that a 3-sample store of the same size is replaced, not reused.
  if (ImageData* target = StoreForAssignment(imdata, source, 4))
    ConvertPixels(source, target, [](const unsigned char* in, unsigned char* out) {
      RgbToCmyk(in[0], in[1], in[2], out);
    });
  return *this;
}

// ---- LHCImage ----

LHCImage::LHCImage() {
  SetImageDescription(kLHCDescription);
  // These tables undo the scaling of StoreCodes but not its truncation: lightness 60 is stored as
  // 152 and reads back as about 59.84, and hue 0 is stored as 127 and reads back as about -0.012.
  for (int i = 0; i < 256; ++i) {
    L_lut[i] = i / 2.54;
    H_lut[i] = i / 40.58 - 3.1416;
    C_lut[i] = i / 1.9057;
  }
  // This runs opposite to the linearising table of the conversions into LHC: linear 56 goes back
  // to 128.
  MakeLevelsLUT(gamma_lut, 2.2, 1.0, 0, 255);
}

Image* LHCImage::Duplicate(common::tagRECT* pRect) {
  return GiveDuplicateTo(new (std::nothrow) LHCImage, pRect);
}

void LHCImage::GetPixelInfo(unsigned int row, unsigned int col, char* info) {
  // The hue is shown in whole degrees, truncated toward zero: code 0 shows as -180 and code 255 as
  // 180.
  if (const unsigned char* p = PixelFor(imdata, row, col, info))
    std::snprintf(info, kPixelInfoSize, "L: %d, H: %d, C: %d", static_cast<int>(L_lut[p[0]]),
                  static_cast<int>(180 * H_lut[p[1]] / 3.141592653589793),
                  static_cast<int>(C_lut[p[2]]));
}

// The results are linear and are not clamped here; they have to go through Encode before being
// stored as bytes.
void LHCImage::DecodePixel(const unsigned char* codes, int& r, int& g, int& b) const {
  common::LHC2RGB<double, int>(L_lut[codes[0]], H_lut[codes[1]], C_lut[codes[2]], r, g, b);
}

unsigned char LHCImage::Encode(int linear) const {
  // The clamp also keeps the index inside the 256 entries: -3 reads entry 0 and 300 reads entry
  // 255.
  return static_cast<unsigned char>(gamma_lut[linear < 0 ? 0 : linear > 255 ? 255 : linear]);
}

RGBImage* LHCImage::convert_to_RGB() {
  return ConvertInto<RGBImage>(3, kRGBDescription, [this](const unsigned char* in, unsigned char* out) {
    int r, g, b;
    // With 3 samples on both sides every pixel is rewritten in place, so all three codes are
    // decoded before the first output byte is stored.
    DecodePixel(in, r, g, b);
    out[0] = Encode(r);
    out[1] = Encode(g);
    out[2] = Encode(b);
  });
}

GRAYImage* LHCImage::convert_to_GRAY() {
  return ConvertInto<GRAYImage>(1, kGRAYDescription, [this](const unsigned char* in, unsigned char* out) {
    int r, g, b;
    DecodePixel(in, r, g, b);
    // The grey weights are applied to gamma-encoded values, as in the conversion from RGB, not to
    // the linear ones.
    out[0] = GreyOf(Encode(r), Encode(g), Encode(b));
  });
}

CMYKImage* LHCImage::convert_to_CMYK() {
  return ConvertInto<CMYKImage>(4, kCMYKDescription, [this](const unsigned char* in, unsigned char* out) {
    int r, g, b;
    DecodePixel(in, r, g, b);
    RgbToCmyk(Encode(r), Encode(g), Encode(b), out);
  });
}

LHCImage* LHCImage::convert_to_LHC() { return this; }

int LHCImage::FSErrorDiffusion() { return 0; }

// The LHC tag is refused by the colour-space test of BMPWriter, which takes only RGB and GRAY.
int LHCImage::SaveImage(ImageWriter* writer, const char* namePath) {
  return SaveWithColorSpace(writer, namePath, LHC);
}

} // namespace dustremoval
} // namespace tessal
