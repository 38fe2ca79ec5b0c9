// Allocation and release of the image records: pixel blocks and their row
// tables, the byte and float single-channel records, colour and band images
// over blocks of their own or of the caller's, the packed images of the
// three-plane RGB and YUV records; the type-code helpers, rounding, and the
// rectangular region-of-interest mask over a pyramid of byte images.
#include "superresolution/image_alloc.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "superresolution/g_alloc_img.h"
#include "superresolution/memory.h"

namespace tessal {
namespace superresolution {

namespace {

// Lays an image out as one pixel block plus a separate table of row pointers, shifted so that
// ptr[0] is row 0 and negative indices reach the border. ShapeOf computes the sizes, FillTable
// writes the row addresses, and the record allocators build on both. Releases that also free
// pixels recompute the block's start from border_size and the pixel size, so those members must
// stay unchanged while the image lives. The record's free hook decides whether the pixels go too
// or only the table, and a set userdata holds a live image back from release.
struct BlockShape {
  size_t rowBytes;   // (width + 2·border) · pixsize
  size_t rows;       // height + 2·border
  size_t leadBytes;  // border · pixsize: from a row's start to its column 0
  size_t blockBytes; // rows · rowBytes
};

// False for negative arguments or a block that no pointer could span.
bool ShapeOf(int width, int height, int border, int pixsize, BlockShape* shape) {
  if (width < 0 || height < 0 || border < 0 || pixsize < 0) return false;
  const size_t b2 = 2 * static_cast<size_t>(border);
  shape->rows = static_cast<size_t>(height) + b2;
  shape->leadBytes = static_cast<size_t>(border) * static_cast<size_t>(pixsize);
  // Both products are overflow-checked before use. Width 4, height 2, border 1 and 4-byte pixels
  // give rowBytes 24, rows 4, leadBytes 4 and blockBytes 96.
  return SizeProduct(static_cast<size_t>(width) + b2, static_cast<size_t>(pixsize), &shape->rowBytes) &&
         SizeProduct(shape->rowBytes, shape->rows, &shape->blockBytes) &&
         shape->blockBytes <= static_cast<size_t>(PTRDIFF_MAX);
}

// Entry i is column 0 of row i - border, not the row's first byte. With rowBytes 24 and leadBytes
// 4 the entries are area + 4, + 28, + 52 and so on.
void FillTable(void** table, const BlockShape& shape, void* area) {
  unsigned char* row = static_cast<unsigned char*>(area) + shape.leadBytes;
  for (size_t i = 0; i < shape.rows; ++i, row += shape.rowBytes) table[i] = row;
}

} // namespace

// Returns the address of row 0's table entry, or null on a bad shape or failed allocation. The
// caller then owns two allocations, block and table, and must release both.
void** vp_alloc_img(int width, int height, int border, int pixsize) {
  BlockShape shape;
  if (!ShapeOf(width, height, border, pixsize, &shape)) return nullptr;
  void* block = MemAlloc(shape.blockBytes);
  if (block == nullptr) return nullptr;
  void** ptr = vp_alloc_img_ptrs(width, height, border, pixsize, block);
  if (ptr == nullptr) MemFree(block);
  return ptr;
}

// Allocates only the table; area stays the caller's and must start at the top left corner of the
// border, not at pixel (0, 0). Its size cannot be checked here.
void** vp_alloc_img_ptrs(int width, int height, int border, int pixsize, void* area) {
  BlockShape shape;
  size_t tableBytes = 0;
  if (!ShapeOf(width, height, border, pixsize, &shape) ||
      !SizeProduct(shape.rows != 0 ? shape.rows : 1, sizeof(void*), &tableBytes))
    return nullptr;
  void** table = static_cast<void**>(MemAlloc(tableBytes));
  if (table == nullptr) return nullptr;
  // An image without rows keeps the block's start in its one entry, where
  // the release looks for row -border.
  table[0] = area;
  FillTable(table, shape, area);
  // Shifting by border makes ptr[-border] the first entry, so a release has to free ptr - border.
  return table + border;
}

// Here ptr is the unshifted start of a table with room for height + 2·border entries. A shape that
// ShapeOf rejects leaves the table untouched, with no error reported.
void vp_init_img_ptrs(void** ptr, int width, int height, int border, int pixsize, void* area) {
  BlockShape shape;
  if (ShapeOf(width, height, border, pixsize, &shape)) FillTable(ptr, shape, area);
}

VP_ERROR* vp_alloc_bimg(VP_STRUCT_BIMG* img, int width, int height, int border) {
  return g_alloc_img<VP_STRUCT_BIMG, VP_IMGTYPE_UINT8>(img, width, height, border);
}

// The table-only release becomes the record's free, so vp_free_bimg on this record also leaves the
// caller's area alone.
VP_ERROR* vp_alloc_bimg_ptrs(VP_STRUCT_BIMG* img, int width, int height, int border, void* area) {
  return g_alloc_img_ptrs<VP_STRUCT_BIMG, VP_IMGTYPE_UINT8>(img, width, height, border, area,
                                                            &vp_free_bimg_ptrs);
}

// A null record or null ptr counts as already released. Without a free hook both allocations go
// and the whole record is reset.
VP_ERROR* vp_free_bimg(VP_STRUCT_BIMG* img) { return g_free_img(img); }

VP_ERROR* vp_free_bimg_ptrs(VP_STRUCT_BIMG* img) { return g_free_img_ptrs(img); }

VP_ERROR* vp_alloc_fimg(VP_STRUCT_FIMG* img, int width, int height, int border) {
  return g_alloc_img<VP_STRUCT_FIMG, VP_IMGTYPE_FLOAT>(img, width, height, border);
}

VP_ERROR* vp_alloc_fimg_ptrs(VP_STRUCT_FIMG* img, int width, int height, int border, void* area) {
  return g_alloc_img_ptrs<VP_STRUCT_FIMG, VP_IMGTYPE_FLOAT>(img, width, height, border, area,
                                                            &vp_free_fimg_ptrs);
}

VP_ERROR* vp_free_fimg(VP_STRUCT_FIMG* img) { return g_free_img(img); }

VP_ERROR* vp_free_fimg_ptrs(VP_STRUCT_FIMG* img) { return g_free_img_ptrs(img); }

namespace {

VP_ERROR* AllocPacked(VP_STRUCT_IMG* img, int width, int height, int border, VP_IMGTYPE type) {
  if (VP_ERROR* err = CheckImageShape(width, height, border)) return err;
  img->w = width;
  img->h = height;
  img->border_size = border;
  img->type = type;
  img->contiguous = 1;
  ClearBorderBookkeeping(img);
  // The hook is set before the allocation; should that fail, ptr is null and vp_free_bandimg has
  // nothing to free.
  img->free = &vp_free_bandimg;
  img->userdata = nullptr;
  img->ptr = vp_alloc_img(width, height, border, vp_imgtype_sizeofpel(type));
  if (img->ptr == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  return nullptr;
}

} // namespace

VP_ERROR* vp_alloc_colorimg(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type) {
  if (img == nullptr) return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (IsBanded(type)) {
    // Each band gets a block of its own with one sample per pixel, because BandType clears the
    // layout and the banded flag.
    const auto allocBand = [=](VP_STRUCT_IMG* band, int) {
      return AllocPacked(band, width, height, border, BandType(type));
    };
    return AllocBanded(img, type, allocBand, &vp_free_bandimg, &vp_free_colorimg);
  }
  return AllocPacked(AsBandRecord(img), width, height, border, type);
}

VP_ERROR* vp_free_bandimg(VP_STRUCT_IMG* img) {
  if (img == nullptr) return nullptr;
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  if (img->ptr != nullptr) {
    const size_t lead =
        static_cast<size_t>(img->border_size) * static_cast<size_t>(vp_imgtype_sizeofpel(img->type));
    // The block's address is reachable only through the table, so the pixels must be freed before
    // the table.
    MemFree(static_cast<unsigned char*>(img->ptr[-img->border_size]) - lead);
    MemFree(img->ptr - img->border_size);
  }
  img->ptr = nullptr;
  img->free = nullptr;
  return nullptr;
}

// A packed image goes through its own free hook, so one built over a caller's area loses only its
// table. The header's free is not called for a banded image, where it may be this very function.
VP_ERROR* vp_free_colorimg(VP_STRUCT_COLORIMG* img) {
  if (img == nullptr) return nullptr;
  if (!IsBanded(img->type)) {
    VP_STRUCT_IMG* packed = AsBandRecord(img);
    return packed->free != nullptr ? packed->free(packed) : vp_free_bandimg(packed);
  }
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  const int n = vp_imgtype_numberofcolors(img->type);
  for (int i = 0; i < n; ++i) {
    VP_STRUCT_IMG* band = &img->band[i];
    if (band->free == nullptr) {
      // A band without a hook is either released already, which makes this a no-op, or owns its
      // pixels.
      vp_free_errstack(vp_free_bandimg(band));
      continue;
    }
    // A band that refuses its release (userdata set) stays as it is, so its
    // pixels are not lost.
    VP_ERROR* err = band->free(band);
    if (err == nullptr) *band = VP_STRUCT_IMG{};
    // A band's error is dropped here so that the remaining bands are still released.
    vp_free_errstack(err);
  }
  // The header shares band 0's row table.
  img->ptr = img->band[0].ptr;
  return nullptr;
}

namespace {

VP_ERROR* AllocPackedPtrs(VP_STRUCT_IMG* img, int width, int height, int border, VP_IMGTYPE type,
                          void* area) {
  if (area == nullptr) return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (VP_ERROR* err = CheckImageShape(width, height, border)) return err;
  img->w = width;
  img->h = height;
  img->border_size = border;
  img->type = type;
  img->free = &vp_free_bandimg_ptrs;
  img->userdata = nullptr;
  img->ptr = vp_alloc_img_ptrs(width, height, border, vp_imgtype_sizeofpel(type), area);
  if (img->ptr == nullptr) {
    // Withdraws the hook set above, since no table exists for it to release.
    img->free = nullptr;
    return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  }
  return nullptr;
}

} // namespace

// A banded type reads one area pointer per colour, a packed type only area[0]. A null entry for a
// later band fails the call, and the tables of the bands before it are released.
VP_ERROR* vp_alloc_colorimg_ptrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type,
                                 void** area) {
  if (img == nullptr || area == nullptr)
    return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (IsBanded(type)) {
    const auto allocBand = [=](VP_STRUCT_IMG* band, int i) {
      return AllocPackedPtrs(band, width, height, border, BandType(type), area[i]);
    };
    return AllocBanded(img, type, allocBand, &vp_free_bandimg_ptrs, &vp_free_colorimg_ptrs);
  }
  return AllocPackedPtrs(AsBandRecord(img), width, height, border, type, area[0]);
}

VP_ERROR* vp_free_bandimg_ptrs(VP_STRUCT_IMG* img) { return g_free_img_ptrs(img); }

// Frees the row tables only and ignores the bands' hooks, so it suits images whose pixels belong
// to the caller.
VP_ERROR* vp_free_colorimg_ptrs(VP_STRUCT_COLORIMG* img) {
  if (img == nullptr) return nullptr;
  if (!IsBanded(img->type)) return vp_free_bandimg_ptrs(AsBandRecord(img));
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  const int n = vp_imgtype_numberofcolors(img->type);
  for (int i = 0; i < n; ++i) vp_free_errstack(vp_free_bandimg_ptrs(&img->band[i]));
  img->ptr = img->band[0].ptr;
  return nullptr;
}

// No banded flag is passed, so the three samples of a pixel lie side by side in one block, 3 bytes
// per pixel.
VP_ERROR* vp_alloc_rgbimg(VP_STRUCT_RGBIMG* img, int width, int height, int border) {
  return vp_alloc_colorimg(AsColorRecord(img), width, height, border, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
}

VP_ERROR* vp_free_rgbimg(VP_STRUCT_RGBIMG* img) { return vp_free_colorimg(AsColorRecord(img)); }

VP_ERROR* vp_free_rgbimg_ptrs(VP_STRUCT_RGBIMG* img) { return vp_free_colorimg_ptrs(AsColorRecord(img)); }

VP_ERROR* vp_alloc_yuvimg(VP_STRUCT_YUVIMG* img, int width, int height, int border) {
  return vp_alloc_colorimg(AsColorRecord(img), width, height, border, VP_IMGTYPE_YUV | VP_IMGTYPE_UINT8);
}

VP_ERROR* vp_free_yuvimg(VP_STRUCT_YUVIMG* img) { return vp_free_colorimg(AsColorRecord(img)); }

// Unlike vp_alloc_yuvimg this form is banded: area must hold three pointers, one per plane of
// 1-byte samples.
VP_ERROR* vp_alloc_yuvimg_ptrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, void** area) {
  return vp_alloc_colorimg_ptrs(img, width, height, border,
                                VP_IMGTYPE_YUV | VP_IMGTYPE_UINT8 | VP_IMGTYPE_BANDED, area);
}

VP_ERROR* vp_free_yuvimg_ptrs(VP_STRUCT_YUVIMG* img) { return vp_free_colorimg_ptrs(AsColorRecord(img)); }

namespace {

int SampleSize(VP_IMGTYPE type) {
  switch (type & kImgTypeSampleMask) {
  case VP_IMGTYPE_INT8:
  case VP_IMGTYPE_UINT8: return 1;
  case VP_IMGTYPE_INT16:
  case VP_IMGTYPE_UINT16: return 2;
  case VP_IMGTYPE_INT32:
  case VP_IMGTYPE_FLOAT: return 4;
  case VP_IMGTYPE_FLOAT64: return 8;
  default: return 0;
  }
}

} // namespace

int vp_imgtype_numberofcolors(VP_IMGTYPE type) {
  switch (type & kImgTypeLayoutMask) {
  case VP_IMGTYPE_ABGR: return 4;
  case VP_IMGTYPE_RGB:
  case VP_IMGTYPE_BGR:
  case VP_IMGTYPE_YUV: return 3;
  case VP_IMGTYPE_YC: return 2;
  default: return 1;
  }
}

// Bytes from one pixel to the next within a block: packed RGB floats take 4 · 3 = 12, while banded
// ones take 4 because each band has its own block.
int vp_imgtype_sizeofpel(VP_IMGTYPE type) {
  if ((type & VP_IMGTYPE_BANDED) != 0) return SampleSize(type);
  return SampleSize(type) * vp_imgtype_numberofcolors(type);
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int vp_nint(double x) {
  const double r = x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  // The limits are tested before the cast, which is undefined for values outside int. The negated
  // comparison also sends NaN to INT_MIN.
  if (!(r > static_cast<double>(INT_MIN))) return INT_MIN;
  if (r >= 2147483648.0) return INT_MAX;
  return static_cast<int>(r);
}

namespace {

// Interior of `mask`: 255 on columns x..x2 of rows y..y2 (inclusive), else 0.
void PaintRectangle(VP_STRUCT_BIMG* mask, int x, int y, int x2, int y2) {
  const int first = x > 0 ? x : 0;
  const int last = x2 < mask->w - 1 ? x2 : mask->w - 1;
  for (int row = 0; row < mask->h; ++row) {
    unsigned char* p = mask->ptr[row];
    std::memset(p, 0, static_cast<size_t>(mask->w));
    // The test first <= last skips an empty span, whose negative length would turn into a huge
    // size_t.
    if (row >= y && row <= y2 && first <= last)
      std::memset(p + first, 255, static_cast<size_t>(last - first + 1));
  }
}

} // namespace

// The rectangle is given in botlev's pixels and halved once per level. Levels below finlev are not
// painted but still take part in the halving.
void vp_getrectroimask(VP_STRUCT_BIMG* pyr, int botlev, int finlev, int toplev, int x, int y, int w, int h) {
  // Corners are inclusive, so a width of 0 puts x2 left of x and paints nothing.
  int x2 = x + w - 1;
  int y2 = y + h - 1;
  for (int lev = botlev; lev <= toplev; ++lev) {
    if (lev >= finlev) PaintRectangle(&pyr[lev], x, y, x2, y2);
    // The first edge rounds up and the last one down, so the mask never grows past the scaled
    // rectangle. Columns 3..8 become 2..4, then 1..2, then 1..1, then 1..0, which is empty.
    // Dividing by 2.0 keeps the rounding direction right for negative coordinates too.
    x = vp_nint(std::ceil(x / 2.0));
    x2 = vp_nint(std::floor(x2 / 2.0));
    y = vp_nint(std::ceil(y / 2.0));
    y2 = vp_nint(std::floor(y2 / 2.0));
  }
}

} // namespace superresolution
} // namespace tessal
