// Scope guards for the library's records. Work that may unwind through a
// FatalError holds every record it allocates in a guard from the start: a
// zero-initialised record releases as a no-op, so the guard can be set up
// before the allocation and released records are never released twice.
#pragma once

#include "superresolution/error_list.h"
#include "superresolution/image_alloc.h"

namespace tessal {
namespace superresolution {

// The generic release of each record type. A three-plane record releases
// its planes as well as its packed image.
inline VP_ERROR* ReleaseRecord(VP_STRUCT_FIMG* img) { return vp_free_fimg(img); }
inline VP_ERROR* ReleaseRecord(VP_STRUCT_BIMG* img) { return vp_free_bimg(img); }
inline VP_ERROR* ReleaseRecord(VP_STRUCT_COLORIMG* img) { return vp_free_colorimg(img); }
VP_ERROR* ReleaseRecord(VP_STRUCT_RGBIMG* img);
VP_ERROR* ReleaseRecord(VP_STRUCT_YUVIMG* img);

// Owns an error list until it is handed on.
class ScopedErrors {
public:
  explicit ScopedErrors(VP_ERROR* errors = nullptr) : errors_(errors) {}
  ScopedErrors(const ScopedErrors&) = delete;
  ScopedErrors& operator=(const ScopedErrors&) = delete;
  ~ScopedErrors() { vp_free_errstack(errors_); }
  VP_ERROR* get() const { return errors_; }
  VP_ERROR* release() {
    VP_ERROR* errors = errors_;
    errors_ = nullptr;
    return errors;
  }

private:
  VP_ERROR* errors_;
};

// Releases one record when the scope ends; errors of that release (a record
// whose userdata is still set) are dropped.
template <class Record>
class ScopedImage {
public:
  explicit ScopedImage(Record* img) : img_(img) {}
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  ~ScopedImage() { vp_free_errstack(ReleaseRecord(img_)); }

private:
  Record* img_;
};

// Releases levels startlev..stoplev of a pyramid; levels never allocated
// are skipped.
template <class Record>
class ScopedPyramid {
public:
  ScopedPyramid(Record* pyr, int startlev, int stoplev) : pyr_(pyr), startlev_(startlev), stoplev_(stoplev) {}
  ScopedPyramid(const ScopedPyramid&) = delete;
  ScopedPyramid& operator=(const ScopedPyramid&) = delete;
  ~ScopedPyramid() {
    for (int l = startlev_; l <= stoplev_; ++l) vp_free_errstack(ReleaseRecord(&pyr_[l]));
  }

private:
  Record* pyr_;
  int startlev_;
  int stoplev_;
};

} // namespace superresolution
} // namespace tessal
