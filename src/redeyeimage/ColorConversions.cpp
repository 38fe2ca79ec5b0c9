// The conversions between the four colour spaces, each streaming the
// source row by row into a new image of the target class.
#include <cstddef>

#include "common/ColorRules.h"
#include "common/LHCModel.h"
#include "common/ToneCurves.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RowRules.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {
namespace {

using common::CmykToRgb;
using common::GreyOf;
using common::RgbToCmyk;

// The gamma of the linearising table, 1 / 2.2 as a double.
constexpr double kLinearisingGamma = 0.45454545454545453;

// Codes of L*, hue and chroma. These conversions round (the dust library
// truncates its codes); the CMYK conversion truncates as well.
void StoreRoundedCodes(double L, double H, double C, unsigned char* codes) {
  // The hue is shifted by 3.1416 so that -pi..pi becomes a range starting at 0, and 40.58 spreads
  // it over the byte. L* 100 gives 254. A hue of pi gives 6.2832 x 40.58 = 254.97, which rounds to
  // 255.
  codes[0] = static_cast<unsigned char>(common::RoundToByte(2.54 * L));
  codes[1] = static_cast<unsigned char>(common::RoundToByte((H + 3.1416) * 40.58));
  codes[2] = static_cast<unsigned char>(common::RoundToByte(1.9057 * C));
}

// Truncated toward zero, kept to 0..255.
unsigned char TruncatedCode(double v) {
  // Written as a negated comparison so that a NaN is caught here as well as a negative value. Both
  // limits are tested before the cast, because converting a NaN or an out-of-range double to int
  // is undefined.
  if (!(v >= 0)) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(static_cast<int>(v));
}

// The scales are those of StoreRoundedCodes, so both kinds of code decode through the same tables,
// but the fraction is dropped: a hue of pi, 254.97 after scaling, is stored as 254 here and as 255
// there. A chroma above about 133.8 saturates at 255.
void StoreTruncatedCodes(double L, double H, double C, unsigned char* codes) {
  codes[0] = TruncatedCode(2.54 * L);
  codes[1] = TruncatedCode((H + 3.1416) * 40.58);
  codes[2] = TruncatedCode(1.9057 * C);
}

// The table is filled by the constructor, so a conversion creates one object before its first row
// and shares it among all pixels.
struct Linearising {
  Linearising() { MakeToneLUT(lin, kLinearisingGamma, 1.0, 0, 255); }
  unsigned char lin[256];
};

// The rounded codes of a gamma-encoded RGB pixel.
void RoundedCodesOf(const Linearising& t, int r, int g, int b, unsigned char* codes) {
  // The components index the table unchecked and must lie in 0..255. Callers pass source bytes or
  // a counter over that range.
  double L, H, C;
  common::RGB2LHC<int, double>(t.lin[r], t.lin[g], t.lin[b], L, H, C);
  StoreRoundedCodes(L, H, C, codes);
}

} // namespace

// The shared driver of the conversions: `make` creates the target with this image's size and
// resolution, and `convert` fills one target row from one source row. Rows go strictly from top to
// bottom, as a streaming target needs. Any failure gives up the whole result, so a caller gets
// either every row or null.
SmartPtr<RR_Image> RR_Image::ConvertRows(const char* operation, const char* targetClass,
                                         SizedFactory make, RR_ImageWriter* writer,
                                         const RowConversion& convert) {
  // Held as a raw pointer during the loop, so each early return below has to delete it. A new exit
  // added to the loop must do the same.
  RR_Image* result = make(m_width, m_height, m_xres, m_yres, writer);
  if (result == nullptr) {
    Ovk_Message("%s>> failed creating %s", operation, targetClass);
    return SmartPtr<RR_Image>();
  }
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* source = GetInputRowPointer(y);
    if (source == nullptr) {
      Ovk_Message("%s>> failed GetInputRowPointer at row %d", operation, y);
      delete result;
      return SmartPtr<RR_Image>();
    }
    unsigned char* target = result->GetOutputRowPointer(y);
    if (target == nullptr) {
      Ovk_Message("%s>> failed GetOutputRowPointer at row %d", operation, y);
      delete result;
      return SmartPtr<RR_Image>();
    }
    // One call covers a whole row; the pixel loop and the differing byte strides of source and
    // target live inside the conversion. The row must be filled before it is flushed below.
    convert(source, target, m_width);
    // A streamed row the writer did not take (or a file it could not
    // complete) makes no result.
    if (!result->m_data->FlashOutputRow()) {
      Ovk_Message("%s>> failed GetOutputRowPointer at row %d", operation, y);
      delete result;
      return SmartPtr<RR_Image>();
    }
  }
  // Ownership passes to the smart pointer only here, after the last row has been accepted.
  return SmartPtr<RR_Image>(result);
}

// From RGB.

SmartPtr<RR_Image> RR_RGBImage::ToGRAY(RR_ImageWriter* writer) {
  return ConvertRows("RR_RGBImage::ToGRAY", "RR_GRAYImage", Make<RR_GRAYImage>, writer,
                     [](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 3) out[x] = GreyOf(in[0], in[1], in[2]);
                     });
}

SmartPtr<RR_Image> RR_RGBImage::ToCMYK(RR_ImageWriter* writer) {
  return ConvertRows("RR_RGBImage::ToCMYK", "RR_CMYKImage", Make<RR_CMYKImage>, writer,
                     [](const unsigned char* in, unsigned char* out, int width) {
                       // The source advances by three bytes and the target by four, since
                       // RgbToCmyk fills all four inks of the pixel.
                       for (int x = 0; x < width; ++x, in += 3, out += 4) RgbToCmyk(in[0], in[1], in[2], out);
                     });
}

SmartPtr<RR_Image> RR_RGBImage::ToLHC(RR_ImageWriter* writer) {
  // Captured by reference below. That holds because ConvertRows makes its calls to the conversion
  // before it returns, while the table is still alive.
  const Linearising t;
  return ConvertRows("RR_RGBImage::ToLHC", "RR_LHCImage", Make<RR_LHCImage>, writer,
                     [&t](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 3, out += 3)
                         RoundedCodesOf(t, in[0], in[1], in[2], out);
                     });
}

// From grey.

SmartPtr<RR_Image> RR_GRAYImage::ToRGB(RR_ImageWriter* writer) {
  return ConvertRows("RR_GRAYImage::ToRGB", "RR_RGBImage", Make<RR_RGBImage>, writer,
                     [](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
                     });
}

SmartPtr<RR_Image> RR_GRAYImage::ToCMYK(RR_ImageWriter* writer) {
  return ConvertRows("RR_GRAYImage::ToCMYK", "RR_CMYKImage", Make<RR_CMYKImage>, writer,
                     [](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, out += 4) {
                         // Grey is carried by black alone: grey 200 gives inks 0, 0, 0, 55, and
                         // white 255 gives no ink at all.
                         out[0] = out[1] = out[2] = 0;
                         out[3] = static_cast<unsigned char>(255 - in[x]);
                       }
                     });
}

SmartPtr<RR_Image> RR_GRAYImage::ToLHC(RR_ImageWriter* writer) {
  // A grey image has 256 colours: their codes are worked out once.
  const Linearising t;
  unsigned char codes[256][3];
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Afterwards each pixel costs one lookup and three byte copies instead of a colour
  // computation.
  for (int v = 0; v < 256; ++v) RoundedCodesOf(t, v, v, v, codes[v]);
  return ConvertRows("RR_GRAYImage::ToLHC", "RR_LHCImage", Make<RR_LHCImage>, writer,
                     [&codes](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, out += 3) {
                         const unsigned char* c = codes[in[x]];
                         out[0] = c[0];
                         out[1] = c[1];
                         out[2] = c[2];
                       }
                     });
}

// From CMYK.

SmartPtr<RR_Image> RR_CMYKImage::ToGRAY(RR_ImageWriter* writer) {
  return ConvertRows("RR_CMYKImage::ToGRAY", "RR_GRAYImage", Make<RR_GRAYImage>, writer,
                     [](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 4) out[x] = common::GreyOfCmyk(in);
                     });
}

SmartPtr<RR_Image> RR_CMYKImage::ToRGB(RR_ImageWriter* writer) {
  return ConvertRows("RR_CMYKImage::ToRGB", "RR_RGBImage", Make<RR_RGBImage>, writer,
                     [](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 4, out += 3) {
                         int r, g, b;
                         CmykToRgb(in, r, g, b);
                         // The casts keep just the low eight bits, so these bytes are right only
                         // for components within 0..255.
                         out[0] = static_cast<unsigned char>(r);
                         out[1] = static_cast<unsigned char>(g);
                         out[2] = static_cast<unsigned char>(b);
                       }
                     });
}

SmartPtr<RR_Image> RR_CMYKImage::ToLHC(RR_ImageWriter* writer) {
  const Linearising t;
  return ConvertRows("RR_CMYKImage::ToLHC", "RR_LHCImage", Make<RR_LHCImage>, writer,
                     [&t](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 4, out += 3) {
                         int r, g, b;
                         CmykToRgb(in, r, g, b);
                         double L, H, C;
                         // The components index the table directly, so they too must lie within
                         // 0..255.
                         common::RGB2LHC<int, double>(t.lin[r], t.lin[g], t.lin[b], L, H, C);
                         // Truncation makes this path differ from RR_RGBImage::ToLHC: a colour
                         // taken through ToRGB first can get codes one higher than those stored
                         // here.
                         StoreTruncatedCodes(L, H, C, out);
                       }
                     });
}

// From lightness, hue and chroma.

void RR_LHCImage::DecodeToRGB(const unsigned char* codes, unsigned char* rgb) const {
  // The three tables turn codes back into L*, radians and chroma, so they must be filled before
  // any pixel is decoded. Hue 0 has no code of its own: 127 decodes to about -0.012 and 128 to
  // about 0.013.
  int r, g, b;
  common::LHC2RGB<double, int>(L_lut[codes[0]], H_lut[codes[1]], C_lut[codes[2]], r, g, b);
  // Codes can describe colours outside the RGB range, so a component may come back as -12 or 300.
  // Clamping to 0 or 255 also keeps the index inside the 256 entries of gamma_lut.
  rgb[0] = gamma_lut[r < 0 ? 0 : r > 255 ? 255 : r];
  rgb[1] = gamma_lut[g < 0 ? 0 : g > 255 ? 255 : g];
  rgb[2] = gamma_lut[b < 0 ? 0 : b > 255 ? 255 : b];
}

SmartPtr<RR_Image> RR_LHCImage::ToRGB(RR_ImageWriter* writer) {
  // The conversion captures `this` to reach the decoding tables, which are members of the source
  // image and not of the target.
  return ConvertRows("RR_LHCImage::ToRGB", "RR_RGBImage", Make<RR_RGBImage>, writer,
                     [this](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 3, out += 3) DecodeToRGB(in, out);
                     });
}

SmartPtr<RR_Image> RR_LHCImage::ToGRAY(RR_ImageWriter* writer) {
  return ConvertRows("RR_LHCImage::ToGRAY", "RR_GRAYImage", Make<RR_GRAYImage>, writer,
                     [this](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 3) {
                         unsigned char rgb[3];
                         DecodeToRGB(in, rgb);
                         // The grey is weighed from gamma-encoded components, not linear ones, so
                         // the result equals ToRGB followed by RR_RGBImage::ToGRAY, without the
                         // intermediate image.
                         out[x] = GreyOf(rgb[0], rgb[1], rgb[2]);
                       }
                     });
}

SmartPtr<RR_Image> RR_LHCImage::ToCMYK(RR_ImageWriter* writer) {
  return ConvertRows("RR_LHCImage::ToCMYK", "RR_CMYKImage", Make<RR_CMYKImage>, writer,
                     [this](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 3, out += 4) {
                         unsigned char rgb[3];
                         DecodeToRGB(in, rgb);
                         // Likewise equal to ToRGB followed by RR_RGBImage::ToCMYK, with three
                         // bytes on the stack in place of a whole image.
                         RgbToCmyk(rgb[0], rgb[1], rgb[2], out);
                       }
                     });
}

} // namespace redeyeimage
} // namespace tessal
