// Records of the super-resolution image library: image type codes, image
// records with row tables and borders, lists and error entries.
//
// Every image record starts with the same seven header fields, so an
// operation that needs only the header accepts any record. Some operations
// read one record through another record type (a band through the
// single-channel record of its sample type, a three-plane record as a packed
// colour image); the layout those overlays rely on is pinned by the
// static_asserts at the end, and the library is built with
// -fno-strict-aliasing so the overlays are well defined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tessal {
namespace superresolution {

// Image type code: sample type (low 4 bits), colour layout (bits 5-8) and
// the two flags.
typedef int32_t VP_IMGTYPE;
enum : int32_t {
  VP_IMGTYPE_VOID = 0,
  VP_IMGTYPE_INT8 = 1,
  VP_IMGTYPE_UINT8 = 2,
  VP_IMGTYPE_INT16 = 3,
  VP_IMGTYPE_UINT16 = 4,
  VP_IMGTYPE_INT32 = 5,
  VP_IMGTYPE_FLOAT = 6,
  VP_IMGTYPE_FLOAT64 = 7,
  kImgTypeSampleMask = 0xF,

  VP_IMGTYPE_ABGR = 32,
  VP_IMGTYPE_RGB = 64,
  VP_IMGTYPE_BGR = 96,
  VP_IMGTYPE_YUV = 128,
  VP_IMGTYPE_YC = 160,
  kImgTypeLayoutMask = 0x1E0,

  VP_IMGTYPE_BANDED = 0x200,
  VP_IMGTYPE_FLIPPED = 0x400,
};

enum VP_ERRCODE : int32_t {
  VP_ERR_MALLOC_FAILED = 0,
  VP_ERR_LIMIT_REACHED = 1,
  VP_ERR_SIZES_NOT_IDENTICAL = 2,
  VP_ERR_INSUFFICIENT_BORDER = 3,
  VP_ERR_BADFILEREAD = 4,
  VP_ERR_BADFILETYPE = 5,
  VP_ERR_BADFILEWRITE = 6,
  VP_ERR_BADFILEOPENREAD = 7,
  VP_ERR_BADFILEOPENWRITE = 8,
  VP_ERR_BADFILECLOSE = 9,
  VP_ERR_SINGULAR_XFORM = 10,
  VP_ERR_BADMOTION_MODEL = 11,
  VP_ERR_NULL_POINTER = 12,
  VP_ERR_INCOMPATIBLE_SIZES = 13,
  VP_ERR_UNSUPPORTED = 14,
  VP_ERR_INSUFFICIENT_PTS = 15,
  VP_ERR_INSUFFICIENT_MOTS = 16,
  VP_ERR_OTHER = 99,
};

enum VP_ERROR_BEHAVIOR : int32_t {
  VP_SILENT_ERRORS = 0,
  VP_REPORT_ALL_ERRORS = 1,
  VP_ALL_ERRORS_FATAL = 2,
};

enum VP_STORAGE_METHOD : int32_t {
  VP_STORAGE_CLIP = 0,
  VP_STORAGE_SHIFT = 1,
  VP_STORAGE_CLIPSHIFT = 2,
};

enum VP_BORDERTYPE : int32_t {
  VP_BORDER_UNINIT = 0,
  VP_BORDER_REFLECTODD = 1,
  VP_BORDER_WRAPAROUNDTAPER = 2,
  VP_BORDER_REPEAT = 3,
  VP_BORDER_ODDDIFF = 4,
  VP_BORDER_ZERO = 5,
  VP_BORDER_WRAPAROUND = 6,
  VP_BORDER_REFLECTEVEN = 7,
  VP_BORDER_MIRROR = 8,
  VP_BORDER_REPEATST = 9,
};

// Doubly linked list node; a list is a pointer to its first node, null the
// empty list. Error lists chain VP_ERRITEM entries through `next`, newest
// first.
struct vp_list {
  void* item;
  vp_list* next;
  vp_list* prev;
};
typedef vp_list VP_LIST;
typedef vp_list VP_ERROR;

struct VP_ERRITEM {
  VP_ERRCODE code;
  char* errstr; // 128 bytes owned by the entry
};

enum : int { kErrorTextSize = 128, kMaxBorder = 64 };

// The seven header fields every record starts with, as seen by operations
// that accept any record. `free` holds a releaser of the record's own type;
// it is only ever called through the record's own type.
struct ImageHeader {
  void** ptr;
  int w;
  int h;
  VP_IMGTYPE type;
  unsigned char contiguous;
  void (*free)();
  void* userdata;
};

// Single-channel records, one per sample type: the header, then the border
// bookkeeping. ptr[y][x] is pixel (x, y) for -border_size <= x < w +
// border_size, likewise y.
template <class Pel>
struct SingleChannelRecord {
  Pel** ptr;
  int w;
  int h;
  VP_IMGTYPE type;
  unsigned char contiguous;
  VP_ERROR* (*free)(SingleChannelRecord*);
  void* userdata;
  int border_size;
  int border_init_hor;  // width of the border last filled beside the rows, 0 if none
  int border_init_vert; // above and below
  int border_init_cor;  // in the corners
  int border_type_hor;  // the VP_BORDERTYPE of those fills
  int border_type_vert;
  int border_type_cor;
};

typedef SingleChannelRecord<float> VP_STRUCT_FIMG;
typedef SingleChannelRecord<unsigned char> VP_STRUCT_BIMG;
typedef SingleChannelRecord<short> VP_STRUCT_SIMG;
typedef SingleChannelRecord<int> VP_STRUCT_LIMG;
typedef SingleChannelRecord<signed char> VP_STRUCT_CIMG;
typedef SingleChannelRecord<unsigned short> VP_STRUCT_USIMG;
typedef VP_STRUCT_FIMG VP_FIMG;
typedef VP_STRUCT_BIMG VP_BIMG;
typedef VP_STRUCT_SIMG VP_SIMG;
typedef VP_STRUCT_LIMG VP_LIMG;
typedef VP_STRUCT_CIMG VP_CIMG;
typedef VP_STRUCT_USIMG VP_USIMG;

// One band of a banded colour image, or a whole packed image of any type.
struct VP_STRUCT_IMG {
  void** ptr;
  int w;
  int h;
  VP_IMGTYPE type;
  unsigned char contiguous;
  VP_ERROR* (*free)(VP_STRUCT_IMG*);
  void* userdata;
  char buffer_overflow_protector[512]; // where single-channel views write their bookkeeping
  int border_size;
  int border_init_hor;
  int border_init_vert;
  int border_init_cor;
  int border_type_hor;
  int border_type_vert;
  int border_type_cor;
};
typedef VP_STRUCT_IMG VP_IMG;

// A banded image uses band[0 .. colours-1]; a packed one is handled as a
// VP_STRUCT_IMG whose reserve and bookkeeping lie where the bands are.
struct VP_STRUCT_COLORIMG {
  void** ptr;
  int w;
  int h;
  VP_IMGTYPE type;
  unsigned char contiguous;
  VP_ERROR* (*free)(VP_STRUCT_COLORIMG*);
  void* userdata;
  VP_STRUCT_IMG band[4];
};
typedef VP_STRUCT_COLORIMG VP_COLORIMG;

// Packed 8-bit RGB (0x42) or YUV (0x82) image plus three independent planes
// that the caller allocates and releases. The colour operations see only the
// header and the VP_STRUCT_IMG bookkeeping, which lies inside dummy2.
struct VP_STRUCT_RGBIMG {
  unsigned char** ptr;
  int w;
  int h;
  VP_IMGTYPE type;
  unsigned char contiguous;
  VP_ERROR* (*free)(VP_STRUCT_IMG*);
  void* userdata;
  VP_STRUCT_BIMG r, g, b;
  VP_STRUCT_IMG dummy2[1];
};
typedef VP_STRUCT_RGBIMG VP_RGBIMG;

struct VP_STRUCT_YUVIMG {
  unsigned char** ptr;
  int w;
  int h;
  VP_IMGTYPE type;
  unsigned char contiguous;
  VP_ERROR* (*free)(VP_STRUCT_IMG*);
  void* userdata;
  VP_STRUCT_BIMG y, u, v;
  VP_STRUCT_IMG dummy2[1];
};
typedef VP_STRUCT_YUVIMG VP_YUVIMG;

// Views of one record as another, for the overlays listed at the top.
template <class Record>
ImageHeader* HeaderOf(Record* record) {
  return reinterpret_cast<ImageHeader*>(record);
}
template <class Record>
const ImageHeader* HeaderOf(const Record* record) {
  return reinterpret_cast<const ImageHeader*>(record);
}
inline VP_STRUCT_COLORIMG* AsColorRecord(VP_STRUCT_RGBIMG* record) {
  return reinterpret_cast<VP_STRUCT_COLORIMG*>(record);
}
inline VP_STRUCT_COLORIMG* AsColorRecord(VP_STRUCT_YUVIMG* record) {
  return reinterpret_cast<VP_STRUCT_COLORIMG*>(record);
}
inline VP_STRUCT_COLORIMG* AsColorRecord(VP_STRUCT_IMG* record) {
  return reinterpret_cast<VP_STRUCT_COLORIMG*>(record);
}
inline const VP_STRUCT_COLORIMG* AsColorRecord(const VP_STRUCT_IMG* record) {
  return reinterpret_cast<const VP_STRUCT_COLORIMG*>(record);
}
// Only the header of a single-channel record may be read through this view.
inline VP_STRUCT_COLORIMG* AsColorRecord(VP_STRUCT_FIMG* record) {
  return reinterpret_cast<VP_STRUCT_COLORIMG*>(record);
}
inline VP_STRUCT_COLORIMG* AsColorRecord(VP_STRUCT_BIMG* record) {
  return reinterpret_cast<VP_STRUCT_COLORIMG*>(record);
}
inline const VP_STRUCT_COLORIMG* AsColorRecord(const VP_STRUCT_FIMG* record) {
  return reinterpret_cast<const VP_STRUCT_COLORIMG*>(record);
}
inline const VP_STRUCT_COLORIMG* AsColorRecord(const VP_STRUCT_BIMG* record) {
  return reinterpret_cast<const VP_STRUCT_COLORIMG*>(record);
}
inline VP_STRUCT_IMG* AsBandRecord(VP_STRUCT_COLORIMG* record) {
  return reinterpret_cast<VP_STRUCT_IMG*>(record);
}
inline const VP_STRUCT_IMG* AsBandRecord(const VP_STRUCT_COLORIMG* record) {
  return reinterpret_cast<const VP_STRUCT_IMG*>(record);
}

namespace layout {

template <class R>
constexpr bool HasCommonHeader() {
  return std::is_standard_layout<R>::value && std::is_trivially_copyable<R>::value &&
         offsetof(R, ptr) == offsetof(ImageHeader, ptr) && offsetof(R, w) == offsetof(ImageHeader, w) &&
         offsetof(R, h) == offsetof(ImageHeader, h) && offsetof(R, type) == offsetof(ImageHeader, type) &&
         offsetof(R, contiguous) == offsetof(ImageHeader, contiguous) &&
         offsetof(R, free) == offsetof(ImageHeader, free) &&
         offsetof(R, userdata) == offsetof(ImageHeader, userdata) && sizeof(R) >= sizeof(ImageHeader);
}

// A single-channel record laid over a VP_STRUCT_IMG keeps its bookkeeping
// inside the band's reserve.
template <class R>
constexpr bool IsSingleChannelView() {
  return HasCommonHeader<R>() && sizeof(R) == sizeof(VP_STRUCT_FIMG) &&
         offsetof(R, border_size) == offsetof(VP_STRUCT_FIMG, border_size) &&
         offsetof(R, border_type_cor) == offsetof(VP_STRUCT_FIMG, border_type_cor) &&
         offsetof(R, border_size) >= offsetof(VP_STRUCT_IMG, buffer_overflow_protector) &&
         sizeof(R) <= offsetof(VP_STRUCT_IMG, buffer_overflow_protector) + 512;
}

// A three-plane record read as a packed VP_STRUCT_IMG: the bookkeeping lies
// past the planes, inside the record.
template <class R>
constexpr bool IsPackedColourView() {
  return HasCommonHeader<R>() && offsetof(VP_STRUCT_IMG, border_size) >= offsetof(R, dummy2) &&
         sizeof(VP_STRUCT_IMG) <= sizeof(R);
}

static_assert(sizeof(float*) == sizeof(void*) && sizeof(unsigned char*) == sizeof(void*),
              "row tables of every element type share one representation");
static_assert(HasCommonHeader<VP_STRUCT_IMG>(), "band record header");
static_assert(HasCommonHeader<VP_STRUCT_COLORIMG>(), "colour record header");
static_assert(IsSingleChannelView<VP_STRUCT_FIMG>() && IsSingleChannelView<VP_STRUCT_BIMG>() &&
                  IsSingleChannelView<VP_STRUCT_SIMG>() && IsSingleChannelView<VP_STRUCT_LIMG>() &&
                  IsSingleChannelView<VP_STRUCT_CIMG>() && IsSingleChannelView<VP_STRUCT_USIMG>(),
              "single-channel records laid over a band");
static_assert(offsetof(VP_STRUCT_COLORIMG, band) == offsetof(VP_STRUCT_IMG, buffer_overflow_protector) &&
                  sizeof(VP_STRUCT_IMG) <= sizeof(VP_STRUCT_COLORIMG),
              "a packed colour record is a VP_STRUCT_IMG");
static_assert(IsPackedColourView<VP_STRUCT_RGBIMG>() && IsPackedColourView<VP_STRUCT_YUVIMG>(),
              "three-plane records read as packed colour images");

} // namespace layout

} // namespace superresolution
} // namespace tessal
