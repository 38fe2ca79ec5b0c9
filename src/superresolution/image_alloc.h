// Allocation and release of the library's images, type-code helpers, the
// rectangular region-of-interest mask and rounding.
//
// A record is empty while its `ptr` is null; the allocators fill it, the
// generic releases (vp_free_bimg, vp_free_fimg, vp_free_colorimg) empty it
// again, dispatching on the record's `free`. Releasing an empty record does
// nothing, so a zero-initialised record may always be released.
#pragma once

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// Pixel block of (width+2·border)·(height+2·border)·pixsize bytes plus its
// row table; returns the table advanced to row 0, or null when a size is
// negative, the size overflows or an allocation fails.
void** vp_alloc_img(int width, int height, int border, int pixsize);
// Only the row table (height+2·border entries) over the caller's block.
void** vp_alloc_img_ptrs(int width, int height, int border, int pixsize, void* area);
// Fills a caller's table: ptr[i] is row i-border of the block at `area`.
void vp_init_img_ptrs(void** ptr, int width, int height, int border, int pixsize, void* area);

// Own-block single-channel images (border 0 ... 64).
VP_ERROR* vp_alloc_bimg(VP_STRUCT_BIMG* img, int width, int height, int border);
VP_ERROR* vp_alloc_fimg(VP_STRUCT_FIMG* img, int width, int height, int border);
// Row table over the caller's block; the record's `free` then releases only
// the table.
VP_ERROR* vp_alloc_bimg_ptrs(VP_STRUCT_BIMG* img, int width, int height, int border, void* area);
VP_ERROR* vp_alloc_fimg_ptrs(VP_STRUCT_FIMG* img, int width, int height, int border, void* area);
// Generic release; refuses a record whose `userdata` is set.
VP_ERROR* vp_free_bimg(VP_STRUCT_BIMG* img);
VP_ERROR* vp_free_fimg(VP_STRUCT_FIMG* img);
VP_ERROR* vp_free_bimg_ptrs(VP_STRUCT_BIMG* img);
VP_ERROR* vp_free_fimg_ptrs(VP_STRUCT_FIMG* img);

// 4 for ABGR, 3 for RGB, BGR and YUV, 2 for YC, else 1.
int vp_imgtype_numberofcolors(VP_IMGTYPE type);
// Bytes per pixel of one band: the sample size when banded, else the sample
// size times the number of colours.
int vp_imgtype_sizeofpel(VP_IMGTYPE type);

// A packed image, or every band of a banded one (all or nothing).
VP_ERROR* vp_alloc_colorimg(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type);
// The same over caller blocks: area[0] for a packed image, area[i] for band i.
VP_ERROR* vp_alloc_colorimg_ptrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type,
                                 void** area);
VP_ERROR* vp_free_colorimg(VP_STRUCT_COLORIMG* img);
VP_ERROR* vp_free_colorimg_ptrs(VP_STRUCT_COLORIMG* img);
VP_ERROR* vp_free_bandimg(VP_STRUCT_IMG* img);
VP_ERROR* vp_free_bandimg_ptrs(VP_STRUCT_IMG* img);

// The packed image of a three-plane record (RGB 0x42, YUV 0x82); the planes
// are the caller's to allocate and release.
VP_ERROR* vp_alloc_rgbimg(VP_STRUCT_RGBIMG* img, int width, int height, int border);
VP_ERROR* vp_alloc_yuvimg(VP_STRUCT_YUVIMG* img, int width, int height, int border);
VP_ERROR* vp_free_rgbimg(VP_STRUCT_RGBIMG* img);
VP_ERROR* vp_free_yuvimg(VP_STRUCT_YUVIMG* img);
// A banded 8-bit YUV image (0x282) over three caller blocks. A three-plane
// record has no band array, so this takes a colour record.
VP_ERROR* vp_alloc_yuvimg_ptrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, void** area);
VP_ERROR* vp_free_rgbimg_ptrs(VP_STRUCT_RGBIMG* img);
VP_ERROR* vp_free_yuvimg_ptrs(VP_STRUCT_YUVIMG* img);

// Sets the interior of mask levels max(botlev, finlev) ... toplev of `pyr`
// to 255 inside the rectangle (x, y, w, h), scaled to each level, else 0.
void vp_getrectroimask(VP_STRUCT_BIMG* pyr, int botlev, int finlev, int toplev, int x, int y, int w, int h);

// x rounded half away from zero, clamped to the int range (NaN gives the
// lowest int).
int vp_nint(double x);

} // namespace superresolution
} // namespace tessal
