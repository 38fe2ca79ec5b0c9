// The general conversion between image types: a dispatch on the pair of
// types, the colour-space formulas and the split and join loops.
//
// The formulas are evaluated in double precision and truncated toward zero;
// the 8-bit paths read the products from tables built per call, which hold
// exactly the products the formulas compute.
#include "superresolution/convert.h"
#include "superresolution/error_list.h"
#include "superresolution/g_alloc_img.h"
#include "superresolution/image_alloc.h"

namespace tessal {
namespace superresolution {
namespace {

// Converts one image record into another according to the pair of their types. vp_convert_img
// checks the records, deals with the flipped flag by swapping dst's row pointers around the work,
// and sends equal types to vp_copy_img and differing ones to ConvertPair. ConvertPair runs a
// direct loop where one exists; for many other pairs it uses ConvertVia, which fills a temporary
// image and re-enters vp_convert_img for the second leg. The pixel loops here check no sizes or
// types themselves, so they depend on the entry check and on the type field describing the real
// memory layout.
constexpr VP_IMGTYPE kGrey8 = VP_IMGTYPE_UINT8;
constexpr VP_IMGTYPE kRgb8 = VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8;                         // 0x42
constexpr VP_IMGTYPE kBgr8 = VP_IMGTYPE_BGR | VP_IMGTYPE_UINT8;                         // 0x62
constexpr VP_IMGTYPE kAbgr8 = VP_IMGTYPE_ABGR | VP_IMGTYPE_UINT8;                       // 0x22
constexpr VP_IMGTYPE kYuv8 = VP_IMGTYPE_YUV | VP_IMGTYPE_UINT8;                         // 0x82
constexpr VP_IMGTYPE kBandedRgb8 = kRgb8 | VP_IMGTYPE_BANDED;                           // 0x242
constexpr VP_IMGTYPE kBandedYuv8 = kYuv8 | VP_IMGTYPE_BANDED;                           // 0x282
constexpr VP_IMGTYPE kBandedYc8 = VP_IMGTYPE_YC | VP_IMGTYPE_UINT8 | VP_IMGTYPE_BANDED; // 0x2A2
constexpr VP_IMGTYPE kRgb16 = VP_IMGTYPE_RGB | VP_IMGTYPE_UINT16;                       // 0x44
constexpr VP_IMGTYPE kYuv16 = VP_IMGTYPE_YUV | VP_IMGTYPE_UINT16;                       // 0x84
constexpr VP_IMGTYPE kBandedRgb16 = kRgb16 | VP_IMGTYPE_BANDED;                         // 0x244
constexpr VP_IMGTYPE kBandedYuv16 = kYuv16 | VP_IMGTYPE_BANDED;                         // 0x284

// The formulas give chroma as a signed value around zero; adding 128 lets it be stored in an
// unsigned byte, so a stored 128 means no colour.
constexpr int kOffset8 = 128;
// Added to U and V by BandedRgbToYuv16 and subtracted by BandedYuvToRgb16. Both directions must
// use the same value, or greys would come back tinted.
constexpr int kOffset16 = 37678;

// Any record is reached through its header; the bands of a banded record
// are VP_STRUCT_IMG records.
template <class T>
T* Row(const ImageHeader* img, int y) {
  // T is the caller's choice and is not compared with img->type. Access goes through the row
  // pointer table, which is what lets FlipImage turn an image over without moving a pixel.
  return static_cast<T*>(img->ptr[y]);
}
const ImageHeader* Band(const VP_STRUCT_COLORIMG* img, int i) { return HeaderOf(&img->band[i]); }
ImageHeader* Band(VP_STRUCT_COLORIMG* img, int i) { return HeaderOf(&img->band[i]); }

// A single-channel record laid over a packed record or a band.
template <class Record, class Any>
Record* As(Any* img) {
  // Only the view changes, not the data: Record must be the one whose sample type matches the
  // image type, since the vp_convert functions take their pixel type from it.
  return reinterpret_cast<Record*>(img);
}
template <class Record, class Any>
const Record* As(const Any* img) {
  return reinterpret_cast<const Record*>(img);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
unsigned char Clamp8(int v) { return static_cast<unsigned char>(Clamp(v, 0, 255)); }
unsigned short Clamp16(int v) { return static_cast<unsigned short>(Clamp(v, 0, 65535)); }

// The truncation T of the colour formulas. Every sum the formulas form lies
// well inside the int range.
int T(double v) { return static_cast<int>(v); }

// The types appear in decimal, so kRgb8 (0x42) is printed as 66.
VP_ERROR* Unsupported(VP_IMGTYPE from, VP_IMGTYPE to) {
  return vp_make_error(VP_ERR_OTHER, "conversion %d->%d not supported", static_cast<int>(from),
                       static_cast<int>(to));
}

// ---- Colour formulas -------------------------------------------------------

struct Yuv {
  int y, u, v;
};

// Y, U and V before the offset, as the formulas write them.
Yuv RgbToYuv(double r, double g, double b) {
  // Truncation happens before any offset is added, and the order matters: a chroma of -0.6 becomes
  // 0 and is stored as 128, whereas truncating 127.4 would store 127.
  return {T(0.301794 * r + 0.592521 * g + 0.105685 * b), T(-0.136657 * r - 0.268303 * g + 0.404961 * b),
          T(0.6123 * r - 0.519618 * g - 0.092681 * b)};
}

struct Rgb {
  int r, g, b;
};

// uc and vc are U and V with the offset removed.
Rgb YuvToRgb(double y, double uc, double vc) {
  // The results can leave the sample range, so callers clamp them. For 8-bit input, y = 255 with
  // vc = 127 gives a red of 399.
  return {T(y + 1.1403 * vc), T(y - 0.3939 * uc - 0.5808 * vc), T(y + 2.2084 * uc)};
}

// The products of the 8-bit formulas, for every sample value (RGB sources)
// or every offset-free chroma value (YUV sources, index chroma + 128).
struct Rgb8ToYuvTables {
  // Nine tables of 256 doubles take 18432 bytes with 8-byte doubles. They live on the stack of the
  // function that converts one image.
  double yr[256], yg[256], yb[256];
  double ur[256], ug[256], ub[256];
  double vr[256], vg[256], vb[256];
  Rgb8ToYuvTables() {
    for (int i = 0; i < 256; ++i) {
      const double s = i;
      yr[i] = 0.301794 * s, yg[i] = 0.592521 * s, yb[i] = 0.105685 * s;
      // The green term of U and the green and blue terms of V are stored without their minus sign;
      // Convert subtracts them. Changing a sign here means changing it there too.
      ur[i] = -0.136657 * s, ug[i] = 0.268303 * s, ub[i] = 0.404961 * s;
      vr[i] = 0.6123 * s, vg[i] = 0.519618 * s, vb[i] = 0.092681 * s;
    }
  }
  // The same sums, in the same order, as RgbToYuv, plus the offset. From
  // 8-bit samples Y stays within 0..255 (its weights sum to 1) and U within
  // 25..231, so only V can need its clamp.
  void Convert(int r, int g, int b, unsigned char* y, unsigned char* u, unsigned char* v) const {
    *y = static_cast<unsigned char>(T(yr[r] + yg[g] + yb[b]));
    *u = static_cast<unsigned char>(T(ur[r] - ug[g] + ub[b]) + kOffset8);
    *v = Clamp8(T(vr[r] - vg[g] - vb[b]) + kOffset8);
  }
};

struct Yuv8ToRgbTables {
  double rv[256], gu[256], gv[256], bu[256];
  Yuv8ToRgbTables() {
    for (int i = 0; i < 256; ++i) {
      // The index is the stored byte and the product uses the signed value, so Convert can look up
      // a sample directly. Entry 128 holds 0 in all four tables.
      const double c = i - kOffset8;
      rv[i] = 1.1403 * c, gu[i] = 0.3939 * c, gv[i] = 0.5808 * c, bu[i] = 2.2084 * c;
    }
  }
  // As YuvToRgb with y as a double and U, V offset by 128.
  void Convert(int y, int u, int v, unsigned char* r, unsigned char* g, unsigned char* b) const {
    // The luminance joins the sum before truncation: y = 10 with a chroma of -1 gives blue T(10 -
    // 2.2084) = 7. BandedYcToRgb truncates the chroma part first and gets 8 from the same values.
    const double yd = y;
    *r = Clamp8(T(yd + rv[v]));
    *g = Clamp8(T(yd - gu[u] - gv[v]));
    *b = Clamp8(T(yd + bu[u]));
  }
};

// ---- Packed 8-bit layouts --------------------------------------------------

// Over the source's size.
void RgbToGray(ImageHeader* dst, const ImageHeader* src) {
  for (int y = 0; y < src->h; ++y) {
    const unsigned char* s = Row<unsigned char>(src, y);
    unsigned char* d = Row<unsigned char>(dst, y);
    // The weights add up to 10, so the quotient cannot exceed 255 and needs no clamp. The samples
    // (200, 100, 50) give 1250 / 10 = 125, while the Y formula gives 124 for them; the two greys
    // are not interchangeable.
    for (int x = 0; x < src->w; ++x, s += 3)
      d[x] = static_cast<unsigned char>((3 * s[0] + 6 * s[1] + s[2]) / 10);
  }
}

// All three samples are equal, so the same loop serves RGB and BGR. The rows must not overlap: d
// advances three bytes per pixel and would overwrite grey samples not yet read.
void GrayToThreeSamples(ImageHeader* dst, const ImageHeader* src) {
  for (int y = 0; y < dst->h; ++y) {
    const unsigned char* s = Row<unsigned char>(src, y);
    unsigned char* d = Row<unsigned char>(dst, y);
    for (int x = 0; x < dst->w; ++x, d += 3) d[0] = d[1] = d[2] = s[x];
  }
}

void AbgrToRgb(ImageHeader* dst, const ImageHeader* src) {
  for (int y = 0; y < dst->h; ++y) {
    const unsigned char* s = Row<unsigned char>(src, y);
    unsigned char* d = Row<unsigned char>(dst, y);
    for (int x = 0; x < dst->w; ++x, s += 4, d += 3) {
      // The first source sample is not read, so whatever it held is lost, also when RGB is merely
      // a step on the way to another type.
      d[0] = s[3];
      d[1] = s[2];
      d[2] = s[1];
    }
  }
}

void RgbToAbgr(ImageHeader* dst, const ImageHeader* src) {
  for (int y = 0; y < dst->h; ++y) {
    const unsigned char* s = Row<unsigned char>(src, y);
    unsigned char* d = Row<unsigned char>(dst, y);
    for (int x = 0; x < dst->w; ++x, s += 3, d += 4) {
      // RGB has nothing to fill this sample from, so each pixel gets the constant 255.
      d[0] = 255;
      d[1] = s[2];
      d[2] = s[1];
      d[3] = s[0];
    }
  }
}

// Swapping the outer samples is its own inverse, so this one loop turns RGB into BGR and BGR into
// RGB.
void ReverseSamples(ImageHeader* dst, const ImageHeader* src) {
  for (int y = 0; y < dst->h; ++y) {
    const unsigned char* s = Row<unsigned char>(src, y);
    unsigned char* d = Row<unsigned char>(dst, y);
    for (int x = 0; x < dst->w; ++x, s += 3, d += 3) {
      // Kept aside because the write to d[0] would destroy it if both records shared the same
      // rows.
      const unsigned char first = s[0];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = first;
    }
  }
}

void RgbToYuvPacked(ImageHeader* dst, const ImageHeader* src) {
  // Built once per image, before the row loop; for a very small image, filling the tables costs
  // more than the pixels do.
  const Rgb8ToYuvTables t;
  for (int y = 0; y < dst->h; ++y) {
    const unsigned char* s = Row<unsigned char>(src, y);
    unsigned char* d = Row<unsigned char>(dst, y);
    for (int x = 0; x < dst->w; ++x, s += 3, d += 3) t.Convert(s[0], s[1], s[2], d, d + 1, d + 2);
  }
}

void YuvToRgbPacked(ImageHeader* dst, const ImageHeader* src) {
  const Yuv8ToRgbTables t;
  for (int y = 0; y < dst->h; ++y) {
    const unsigned char* s = Row<unsigned char>(src, y);
    unsigned char* d = Row<unsigned char>(dst, y);
    for (int x = 0; x < dst->w; ++x, s += 3, d += 3) t.Convert(s[0], s[1], s[2], d, d + 1, d + 2);
  }
}

// ---- Split and join of three interleaved samples ---------------------------

template <class Sample>
void PackedToBanded(VP_STRUCT_COLORIMG* dst, const ImageHeader* src) {
  // Sample must match the depth of both images: unsigned char for 8 bits, unsigned short for 16.
  // Values are moved unchanged, so the same split serves RGB and YUV; s advances by three samples,
  // not three bytes.
  for (int y = 0; y < dst->h; ++y) {
    const Sample* s = Row<Sample>(src, y);
    Sample* b0 = Row<Sample>(Band(dst, 0), y);
    Sample* b1 = Row<Sample>(Band(dst, 1), y);
    Sample* b2 = Row<Sample>(Band(dst, 2), y);
    for (int x = 0; x < dst->w; ++x, s += 3) {
      b0[x] = s[0];
      b1[x] = s[1];
      b2[x] = s[2];
    }
  }
}

// The inverse of PackedToBanded: the band number becomes the position within the pixel.
template <class Sample>
void BandedToPacked(ImageHeader* dst, const VP_STRUCT_COLORIMG* src) {
  for (int y = 0; y < dst->h; ++y) {
    const Sample* b0 = Row<Sample>(Band(src, 0), y);
    const Sample* b1 = Row<Sample>(Band(src, 1), y);
    const Sample* b2 = Row<Sample>(Band(src, 2), y);
    Sample* d = Row<Sample>(dst, y);
    for (int x = 0; x < dst->w; ++x, d += 3) {
      d[0] = b0[x];
      d[1] = b1[x];
      d[2] = b2[x];
    }
  }
}

// ---- Banded colour spaces --------------------------------------------------

// Three bands in, three bands out, pixel by pixel.
template <class Sample, class PixelFn>
void MapBands(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, PixelFn fn) {
  // The samples reach fn converted to its parameter types, so a lambda picks int or double
  // arithmetic just by its signature. The lambdas here take them by value, so their writes cannot
  // disturb inputs of the same pixel.
  for (int y = 0; y < dst->h; ++y) {
    const Sample* s0 = Row<Sample>(Band(src, 0), y);
    const Sample* s1 = Row<Sample>(Band(src, 1), y);
    const Sample* s2 = Row<Sample>(Band(src, 2), y);
    Sample* d0 = Row<Sample>(Band(dst, 0), y);
    Sample* d1 = Row<Sample>(Band(dst, 1), y);
    Sample* d2 = Row<Sample>(Band(dst, 2), y);
    for (int x = 0; x < dst->w; ++x) fn(s0[x], s1[x], s2[x], &d0[x], &d1[x], &d2[x]);
  }
}

void BandedRgbToYuv8(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src) {
  const Rgb8ToYuvTables t;
  MapBands<unsigned char>(dst, src,
                          [&t](int r, int g, int b, unsigned char* y, unsigned char* u, unsigned char* v) {
                            t.Convert(r, g, b, y, u, v);
                          });
}

void BandedYuvToRgb8(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src) {
  const Yuv8ToRgbTables t;
  MapBands<unsigned char>(dst, src,
                          [&t](int y, int u, int v, unsigned char* r, unsigned char* g, unsigned char* b) {
                            t.Convert(y, u, v, r, g, b);
                          });
}

void BandedRgbToYuv16(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src) {
  // The formula is evaluated for each pixel; product tables for 16-bit samples would need 65536
  // entries each.
  MapBands<unsigned short>(
      dst, src, [](double r, double g, double b, unsigned short* y, unsigned short* u, unsigned short* v) {
        // U stays between 11139 and 64217 once the offset is added, but V can overflow at both
        // ends: full red gives 40127 + 37678 = 77805, clamped to 65535, and full cyan falls below
        // 0.
        const Yuv c = RgbToYuv(r, g, b);
        *y = Clamp16(c.y);
        *u = Clamp16(c.u + kOffset16);
        *v = Clamp16(c.v + kOffset16);
      });
}

void BandedYuvToRgb16(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src) {
  MapBands<unsigned short>(dst, src,
                           [](int y, int u, int v, unsigned short* r, unsigned short* g, unsigned short* b) {
                             // The subtraction is done in int, so chroma below the offset turns
                             // negative as the formula needs. Stored U and V of 37678 both become
                             // 0 and give r = g = b = y.
                             const Rgb c = YuvToRgb(y, u - kOffset16, v - kOffset16);
                             *r = Clamp16(c.r);
                             *g = Clamp16(c.g);
                             *b = Clamp16(c.b);
                           });
}

// A YC image shares one U (even column) and one V (odd column) between two
// neighbouring pixels. At an odd width the last pixel has a U of its own and
// takes the V of the pair before it (none for a one-pixel row), so nothing
// beyond the last column is read or written.
void BandedYcToRgb(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src) {
  // The chroma band is indexed with the same columns as the luminance band, so it must be just as
  // wide.
  const int w = dst->w;
  for (int y = 0; y < dst->h; ++y) {
    const unsigned char* lum = Row<unsigned char>(Band(src, 0), y);
    const unsigned char* chroma = Row<unsigned char>(Band(src, 1), y);
    unsigned char* r = Row<unsigned char>(Band(dst, 0), y);
    unsigned char* g = Row<unsigned char>(Band(dst, 1), y);
    unsigned char* b = Row<unsigned char>(Band(dst, 2), y);
    for (int x = 0; x < w; x += 2) {
      const int uc = chroma[x] - kOffset8;
      // With w = 5 the pairs start at columns 0, 2 and 4; column 4 has its own U in chroma[4] and
      // borrows V from chroma[3]. With w = 1 there is no V at all, and 0 leaves that part of the
      // colour neutral.
      const int vc = x + 1 < w ? chroma[x + 1] - kOffset8 : x > 0 ? chroma[x - 1] - kOffset8 : 0;
      // Computed once per pair and added to each pixel's own luminance, so two neighbours differ
      // only in brightness until a clamp acts.
      const int dr = T(1.1403 * vc);
      const int dg = T(-0.3939 * uc - 0.5808 * vc);
      const int db = T(2.2084 * uc);
      // Equal to x for the last column of an odd width, which makes the loop below handle a single
      // pixel.
      const int last = x + 1 < w ? x + 1 : x;
      for (int i = x; i <= last; ++i) {
        r[i] = Clamp8(lum[i] + dr);
        g[i] = Clamp8(lum[i] + dg);
        b[i] = Clamp8(lum[i] + db);
      }
    }
  }
}

// Luminance of a banded 16-bit RGB image into an unsigned 16-bit grey image,
// or, offset by -32768, into a signed one.
void Rgb48ToGray16(ImageHeader* dst, const VP_STRUCT_COLORIMG* src, bool toSigned) {
  for (int y = 0; y < dst->h; ++y) {
    const unsigned short* r = Row<unsigned short>(Band(src, 0), y);
    const unsigned short* g = Row<unsigned short>(Band(src, 1), y);
    const unsigned short* b = Row<unsigned short>(Band(src, 2), y);
    for (int x = 0; x < dst->w; ++x) {
      // Only the Y part is used. Its weights sum to 1, so the result stays within the unsigned
      // 16-bit range.
      const int lum = RgbToYuv(r[x], g[x], b[x]).y;
      if (toSigned) {
        // Shifts the unsigned range onto the signed one: 0 becomes -32768, 32768 becomes 0 and
        // 40000 becomes 7232.
        Row<short>(dst, y)[x] = static_cast<short>(Clamp(lum - 32768, -32768, 32767));
      } else {
        Row<unsigned short>(dst, y)[x] = Clamp16(lum);
      }
    }
  }
}

// ---- Dispatch ----------------------------------------------------------------

VP_ERROR* ConvertPair(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE from, VP_IMGTYPE to);

// Through a work image of type `via` (source size, border 0).
VP_ERROR* ConvertVia(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE via, VP_IMGTYPE from,
                     VP_IMGTYPE to) {
  VP_STRUCT_COLORIMG work{};
  // When allocation fails there is nothing to convert or release, so dst stays unwritten and that
  // error is returned as it is.
  if (VP_ERROR* err = vp_alloc_colorimg(&work, src->w, src->h, 0, via)) return err;
  // The first leg can call ConvertPair directly, because from and via carry no flipped flag and
  // the work image has src's size.
  VP_ERROR* err = ConvertPair(&work, src, from, via);
  if (err != nullptr) {
    err = SR_CALLED_FROM(err);
  } else {
    // The row order was already reversed, if at all, by the outer call.
    const VP_IMGTYPE kept = dst->type;
    // The work image has no flipped flag. If dst kept its own, vp_convert_img would see the two
    // types differ and reverse the rows once more.
    dst->type = kept & ~VP_IMGTYPE_FLIPPED;
    // This leg may need a work image of its own: ABGR to INT16 runs ABGR to RGB here, then RGB to
    // grey in a nested ConvertVia, then grey to INT16. The outer work image stays allocated until
    // the nested calls return.
    VP_ERROR* second = vp_convert_img(dst, &work);
    dst->type = kept;
    if (second != nullptr) {
      // The inner error would name the intermediate type, which the caller never asked for, so it
      // is released and replaced by one naming the requested pair.
      vp_free_errstack(second);
      err = Unsupported(from, to);
    }
  }
  // Reached whether the legs succeeded or not. An error from the release itself is dropped, so the
  // caller sees the outcome of the conversion.
  vp_free_errstack(vp_free_colorimg(&work));
  return err;
}

// True for plain single-channel targets such as VP_IMGTYPE_INT16. FromRgb8 uses it to decide
// whether a target can be reached through grey.
bool HasNoColourLayout(VP_IMGTYPE type) { return (type & (kImgTypeLayoutMask | VP_IMGTYPE_BANDED)) == 0; }

VP_ERROR* FromGrey8(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE to) {
  const VP_STRUCT_BIMG* grey = As<VP_STRUCT_BIMG>(src);
  switch (to) {
  case VP_IMGTYPE_INT16: return vp_convert_bs(As<VP_STRUCT_SIMG>(dst), grey);
  case VP_IMGTYPE_INT32: return vp_convert_bl(As<VP_STRUCT_LIMG>(dst), grey);
  case VP_IMGTYPE_FLOAT: return vp_convert_bf(As<VP_STRUCT_FIMG>(dst), grey);
  case kRgb8:
  case kBgr8: GrayToThreeSamples(HeaderOf(dst), HeaderOf(src)); return nullptr;
  case kAbgr8: return ConvertVia(dst, src, kRgb8, kGrey8, to);
  case kBandedRgb8:
    // Equal red, green and blue bands show as grey, so the source is copied three times without
    // any arithmetic.
    for (int i = 0; i < 3; ++i) vp_free_errstack(vp_copy_img(AsColorRecord(&dst->band[i]), src));
    return nullptr;
  case kBandedYuv8:
    vp_free_errstack(vp_copy_img(AsColorRecord(&dst->band[0]), src));
    // Grey becomes the Y band as it is; 128 in both chroma bands stands for zero colour.
    vp_set_b(As<VP_STRUCT_BIMG>(&dst->band[1]), kOffset8);
    vp_set_b(As<VP_STRUCT_BIMG>(&dst->band[2]), kOffset8);
    return nullptr;
  default: return Unsupported(kGrey8, to);
  }
}

// Only wider single-channel types are reachable; even unsigned 8-bit ends in the default case.
VP_ERROR* FromInt8(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE to) {
  const VP_STRUCT_CIMG* in = As<VP_STRUCT_CIMG>(src);
  switch (to) {
  case VP_IMGTYPE_INT16: return vp_convert_cs(As<VP_STRUCT_SIMG>(dst), in);
  case VP_IMGTYPE_INT32: return vp_convert_cl(As<VP_STRUCT_LIMG>(dst), in);
  case VP_IMGTYPE_FLOAT: return vp_convert_cf(As<VP_STRUCT_FIMG>(dst), in);
  default: return Unsupported(VP_IMGTYPE_INT8, to);
  }
}

// No colour type is reachable from here, although the opposite way works: RGB to INT16 goes
// through grey in FromRgb8, while INT16 to RGB is refused. FromInt32 and FromFloat behave the
// same.
VP_ERROR* FromInt16(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE to) {
  const VP_STRUCT_SIMG* in = As<VP_STRUCT_SIMG>(src);
  switch (to) {
  case VP_IMGTYPE_UINT8: return vp_convert_sb(As<VP_STRUCT_BIMG>(dst), in);
  case VP_IMGTYPE_INT8: return vp_convert_sc(As<VP_STRUCT_CIMG>(dst), in);
  case VP_IMGTYPE_INT32: return vp_convert_sl(As<VP_STRUCT_LIMG>(dst), in);
  case VP_IMGTYPE_FLOAT: return vp_convert_sf(As<VP_STRUCT_FIMG>(dst), in);
  default: return Unsupported(VP_IMGTYPE_INT16, to);
  }
}

VP_ERROR* FromInt32(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE to) {
  const VP_STRUCT_LIMG* in = As<VP_STRUCT_LIMG>(src);
  switch (to) {
  case VP_IMGTYPE_UINT8: return vp_convert_lb(As<VP_STRUCT_BIMG>(dst), in);
  case VP_IMGTYPE_INT8: return vp_convert_lc(As<VP_STRUCT_CIMG>(dst), in);
  case VP_IMGTYPE_INT16: return vp_convert_ls(As<VP_STRUCT_SIMG>(dst), in);
  case VP_IMGTYPE_FLOAT: return vp_convert_lf(As<VP_STRUCT_FIMG>(dst), in);
  default: return Unsupported(VP_IMGTYPE_INT32, to);
  }
}

VP_ERROR* FromFloat(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE to) {
  const VP_STRUCT_FIMG* in = As<VP_STRUCT_FIMG>(src);
  switch (to) {
  case VP_IMGTYPE_UINT8: return vp_convert_fb(As<VP_STRUCT_BIMG>(dst), in);
  case VP_IMGTYPE_INT8: return vp_convert_fc(As<VP_STRUCT_CIMG>(dst), in);
  case VP_IMGTYPE_INT16: return vp_convert_fs(As<VP_STRUCT_SIMG>(dst), in);
  case VP_IMGTYPE_INT32: return vp_convert_fl(As<VP_STRUCT_LIMG>(dst), in);
  default: return Unsupported(VP_IMGTYPE_FLOAT, to);
  }
}

VP_ERROR* FromRgb8(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE to) {
  switch (to) {
  case kGrey8: RgbToGray(HeaderOf(dst), HeaderOf(src)); return nullptr;
  case kAbgr8: RgbToAbgr(HeaderOf(dst), HeaderOf(src)); return nullptr;
  case kBgr8: ReverseSamples(HeaderOf(dst), HeaderOf(src)); return nullptr;
  case kYuv8: RgbToYuvPacked(HeaderOf(dst), HeaderOf(src)); return nullptr;
  case kBandedRgb8: PackedToBanded<unsigned char>(dst, HeaderOf(src)); return nullptr;
  // Done in two steps, colour conversion in a packed work image and then the split, because there
  // is no loop that does both. Only the allocation can report an error.
  case kBandedYuv8: {
    VP_STRUCT_COLORIMG work{};
    if (VP_ERROR* err = vp_alloc_colorimg(&work, src->w, src->h, 0, kYuv8)) return err;
    RgbToYuvPacked(HeaderOf(&work), HeaderOf(src));
    PackedToBanded<unsigned char>(dst, HeaderOf(&work));
    vp_free_errstack(vp_free_colorimg(&work));
    return nullptr;
  }
  default:
    // An RGB pixel (200, 100, 50) headed for FLOAT first becomes grey 125 and then 125.0. Targets
    // that FromGrey8 refuses, such as INT8, are reported as a failed conversion from kRgb8.
    if (HasNoColourLayout(to)) return ConvertVia(dst, src, kGrey8, kRgb8, to);
    return Unsupported(kRgb8, to);
  }
}

// Both types must arrive without the flipped flag, since the cases compare whole values; a flagged
// type would match none of them.
VP_ERROR* ConvertPair(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src, VP_IMGTYPE from,
                      VP_IMGTYPE to) {
  switch (from) {
  case kGrey8: return FromGrey8(dst, src, to);
  case VP_IMGTYPE_INT8: return FromInt8(dst, src, to);
  case VP_IMGTYPE_INT16: return FromInt16(dst, src, to);
  case VP_IMGTYPE_INT32: return FromInt32(dst, src, to);
  case VP_IMGTYPE_FLOAT: return FromFloat(dst, src, to);
  case kRgb8: return FromRgb8(dst, src, to);
  case kAbgr8:
    // Packed RGB is the hub for the packed 8-bit formats: each needs just its own loop to RGB, and
    // FromRgb8 covers the rest.
    if (to != kRgb8) return ConvertVia(dst, src, kRgb8, from, to);
    AbgrToRgb(HeaderOf(dst), HeaderOf(src));
    return nullptr;
  case kBgr8:
    if (to != kRgb8) return ConvertVia(dst, src, kRgb8, from, to);
    ReverseSamples(HeaderOf(dst), HeaderOf(src));
    return nullptr;
  case kBandedRgb8:
    if (to == kRgb8) {
      BandedToPacked<unsigned char>(HeaderOf(dst), src);
    } else if (to == kBandedYuv8) {
      BandedRgbToYuv8(dst, src);
    } else {
      return ConvertVia(dst, src, kRgb8, from, to);
    }
    return nullptr;
  case kYuv8:
    if (to == kRgb8) {
      YuvToRgbPacked(HeaderOf(dst), HeaderOf(src));
    } else if (to == kBandedYuv8) {
      PackedToBanded<unsigned char>(dst, HeaderOf(src));
    } else {
      // Grey made from packed YUV therefore comes from RgbToGray's 3-6-1 weights, not from the
      // stored Y sample.
      return ConvertVia(dst, src, kRgb8, from, to);
    }
    return nullptr;
  case kBandedYuv8:
    if (to == kYuv8) {
      BandedToPacked<unsigned char>(HeaderOf(dst), src);
      return nullptr;
    }
    if (to == kBandedRgb8) {
      BandedYuvToRgb8(dst, src);
      return nullptr;
    }
    // Here the Y band already is the grey image and is copied directly, so the result can differ
    // from that of the same picture stored as kYuv8.
    if (to == kGrey8) return vp_copy_img(dst, AsColorRecord(&src->band[0]));
    // Banded RGB is the first stop, and packed RGB often the second: a kBgr8 target passes through
    // both before its samples are reversed.
    return ConvertVia(dst, src, kBandedRgb8, from, to);
  case kBandedYc8:
    if (to == kGrey8) return vp_copy_img(dst, AsColorRecord(&src->band[0]));
    if (to == kBandedRgb8) {
      BandedYcToRgb(dst, src);
      return nullptr;
    }
    return ConvertVia(dst, src, kBandedRgb8, from, to);
  case kRgb16:
  case kYuv16:
    // Packed 16-bit images can only be split into bands of their own colour space (0x44 becomes
    // 0x244). There is no detour through a work image, so a caller wanting grey must split first
    // and convert the banded result.
    if (to != (from | VP_IMGTYPE_BANDED)) return Unsupported(from, to);
    PackedToBanded<unsigned short>(dst, HeaderOf(src));
    return nullptr;
  case kBandedRgb16:
    // Both grey targets share one loop, and the flag tells it whether to shift the values into the
    // signed range.
    if (to == VP_IMGTYPE_UINT16 || to == VP_IMGTYPE_INT16) {
      Rgb48ToGray16(HeaderOf(dst), src, to == VP_IMGTYPE_INT16);
    } else if (to == kRgb16) {
      BandedToPacked<unsigned short>(HeaderOf(dst), src);
    } else if (to == kBandedYuv16) {
      BandedRgbToYuv16(dst, src);
    } else {
      return Unsupported(from, to);
    }
    return nullptr;
  case kBandedYuv16:
    if (to == kYuv16) {
      BandedToPacked<unsigned short>(HeaderOf(dst), src);
    } else if (to == kBandedRgb16) {
      BandedYuvToRgb16(dst, src);
    } else {
      return Unsupported(from, to);
    }
    return nullptr;
  default: return Unsupported(from, to);
  }
}

// Exchanges the row pointers of interior rows y and h-1-y (in every band of
// a banded record); border rows stay.
void FlipRows(ImageHeader* img) {
  // At h = 5 rows 0 and 4 and rows 1 and 3 change places and row 2 stays; a height of 0 or 1 does
  // nothing. A second call restores the original order, which vp_convert_img relies on.
  for (int y = 0, z = img->h - 1; y < z; ++y, --z) {
    void* row = img->ptr[y];
    img->ptr[y] = img->ptr[z];
    img->ptr[z] = row;
  }
}

void FlipImage(VP_STRUCT_COLORIMG* img) {
  if ((img->type & VP_IMGTYPE_BANDED) == 0) {
    FlipRows(HeaderOf(img));
    return;
  }
  // Each band has its own row pointer table, so all of them must be turned or the colours would
  // come from different rows.
  const int n = vp_imgtype_numberofcolors(img->type);
  for (int i = 0; i < n; ++i) FlipRows(Band(img, i));
}

} // namespace

VP_ERROR* vp_convert_img(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src) {
  if (dst == nullptr || src == nullptr) return vp_make_error(VP_ERR_NULL_POINTER, "Null pointer specified");
  if (dst->w != src->w || dst->h != src->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Sizes must be the same");
  // Only a difference matters: when both images are flipped, or neither is, their rows already
  // correspond.
  const bool flip = ((dst->type ^ src->type) & VP_IMGTYPE_FLIPPED) != 0;
  const VP_IMGTYPE from = src->type & ~VP_IMGTYPE_FLIPPED;
  const VP_IMGTYPE to = dst->type & ~VP_IMGTYPE_FLIPPED;
  // Turning dst's row table first lets each loop write upside down without knowing it: at h = 3,
  // output row 0 lands in the memory of row 2.
  if (flip) FlipImage(dst);
  VP_ERROR* err = from == to ? vp_copy_img(dst, src) : ConvertPair(dst, src, from, to);
  // Undone after a failure as well, so dst's row table leaves with the order it came in; only the
  // pixel contents stay reversed.
  if (flip) FlipImage(dst);
  return err;
}

} // namespace superresolution
} // namespace tessal
