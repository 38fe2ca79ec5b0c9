// Allocation and release of single-channel images, written once for every
// record type (instantiated in image_alloc.cpp).
#pragma once

#include <type_traits>

#include "superresolution/error_list.h"
#include "superresolution/image_alloc.h"
#include "superresolution/memory.h"

namespace tessal {
namespace superresolution {

template <class Record>
using PelOf = typename std::remove_pointer<typename std::remove_pointer<decltype(Record::ptr)>::type>::type;

template <class Record>
void ClearBorderBookkeeping(Record* img) {
  img->border_init_hor = img->border_init_vert = img->border_init_cor = 0;
  img->border_type_hor = img->border_type_vert = img->border_type_cor = 0;
}

// Dimensions first, then the border (compared unsigned, so negative fails).
inline VP_ERROR* CheckImageShape(int width, int height, int border) {
  if (width < 0 || height < 0) return vp_make_error(VP_ERR_OTHER, "Invalid image dimensions.");
  if (static_cast<unsigned>(border) > static_cast<unsigned>(kMaxBorder))
    return vp_make_error(VP_ERR_OTHER, "Invalid border size.");
  return nullptr;
}

inline bool IsBanded(VP_IMGTYPE type) { return (type & VP_IMGTYPE_BANDED) != 0; }

// The type of one band: layout and banded flag cleared.
inline VP_IMGTYPE BandType(VP_IMGTYPE type) { return type & ~(kImgTypeLayoutMask | VP_IMGTYPE_BANDED); }

// Every band of a banded image by allocBand(band record, band index), all or
// nothing: a failing band releases the ones before it with releaseBand and
// returns its own error. The header then repeats band 0, and `release`
// becomes the record's free.
template <class AllocBand>
VP_ERROR* AllocBanded(VP_STRUCT_COLORIMG* img, VP_IMGTYPE type, AllocBand allocBand,
                         VP_ERROR* (*releaseBand)(VP_STRUCT_IMG*),
                         VP_ERROR* (*release)(VP_STRUCT_COLORIMG*)) {
  const int n = vp_imgtype_numberofcolors(type);
  for (int i = 0; i < n; ++i) {
    if (VP_ERROR* err = allocBand(&img->band[i], i)) {
      while (i-- > 0) vp_free_errstack(releaseBand(&img->band[i]));
      return err;
    }
  }
  img->ptr = img->band[0].ptr;
  img->w = img->band[0].w;
  img->h = img->band[0].h;
  img->type = type;
  img->contiguous = 0;
  img->free = release;
  img->userdata = nullptr;
  return nullptr;
}

template <class Record>
VP_ERROR* g_free_img_ptrs(Record* img) {
  if (img == nullptr || img->ptr == nullptr) return nullptr;
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  MemFree(img->ptr - img->border_size);
  img->ptr = nullptr;
  img->free = nullptr;
  return nullptr;
}

template <class Record, VP_IMGTYPE kType>
VP_ERROR* g_alloc_img(Record* img, int width, int height, int border) {
  if (img == nullptr) return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (VP_ERROR* err = CheckImageShape(width, height, border)) return err;
  img->w = width;
  img->h = height;
  img->border_size = border;
  img->contiguous = 1;
  ClearBorderBookkeeping(img);
  img->type = kType;
  img->ptr = reinterpret_cast<PelOf<Record>**>(vp_alloc_img(width, height, border, sizeof(PelOf<Record>)));
  if (img->ptr == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  img->free = nullptr;
  img->userdata = nullptr;
  return nullptr;
}

// `release` becomes the record's `free`: the table-only release.
template <class Record, VP_IMGTYPE kType>
VP_ERROR* g_alloc_img_ptrs(Record* img, int width, int height, int border, void* area,
                           VP_ERROR* (*release)(Record*)) {
  if (img == nullptr || area == nullptr)
    return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (VP_ERROR* err = CheckImageShape(width, height, border)) return err;
  img->w = width;
  img->h = height;
  img->border_size = border;
  img->type = kType;
  img->ptr = reinterpret_cast<PelOf<Record>**>(
      vp_alloc_img_ptrs(width, height, border, sizeof(PelOf<Record>), area));
  if (img->ptr == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Could not initialize pointers");
  img->free = release;
  img->userdata = nullptr;
  return nullptr;
}

template <class Record>
VP_ERROR* g_free_img(Record* img) {
  if (img == nullptr || img->ptr == nullptr) return nullptr;
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  if (img->free != nullptr) return img->free(img);
  const int b = img->border_size;
  MemFree(reinterpret_cast<unsigned char*>(img->ptr[-b]) - static_cast<size_t>(b) * sizeof(PelOf<Record>));
  MemFree(img->ptr - b);
  *img = Record{};
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
