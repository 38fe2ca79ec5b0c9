// The built-in filter tables and filter allocation.
#include "superresolution/vp_error.h"
#include "superresolution/vp_filter.h"
#include "superresolution/vp_memory.h"

namespace tessal {
namespace superresolution {
namespace {

// Small constant kernels are kept here and looked up by an index from 0 to 2, which picks the same
// kernel in float or integer form. A successful lookup yields a pointer into static tables, so
// callers must not release it or its taps. Filters with taps of their own take the other path,
// from vp_alloc_ffil_sym to vp_free_ffil_sym.
float fsym_gaussian_binomial[] = {1, 4, 6, 4, 1};
int isym_gaussian_binomial[] = {1, 4, 6, 4, 1};
// The five binomial taps with a zero between neighbours: the reach grows from 2 to 4 samples,
// while the sum, and so the scale, stays 16.
float fsym_gaussian_st_binomial[] = {1, 0, 4, 0, 6, 0, 4, 0, 1};
int isym_gaussian_st_binomial[] = {1, 0, 4, 0, 6, 0, 4, 0, 1};
float f1d_centered_difference[] = {-1, 0, 1};
int i1d_centered_difference[] = {-1, 0, 1};

// Slot 1 is empty because the centred difference -1, 0, 1 changes sign about its centre and has no
// symmetric form; its null taps make LookUp refuse it.
const VP_FFILTER_SYM fsym_def_filter[3] = {
    {5, fsym_gaussian_binomial, 16.0f}, {0, nullptr, 0.0f}, {9, fsym_gaussian_st_binomial, 16.0f}};
const VP_IFILTER_SYM isym_def_filter[3] = {
    {5, isym_gaussian_binomial, 16}, {0, nullptr, 0}, {9, isym_gaussian_st_binomial, 16}};
// The first two numbers are the offsets of the first and last tap, so -2 to 2 spans five taps.
const VP_FFILTER_1D f1d_def_filter[3] = {{-2, 2, fsym_gaussian_binomial, 16.0f},
                                         {-1, 1, f1d_centered_difference, 1.0f},
                                         {-4, 4, fsym_gaussian_st_binomial, 16.0f}};
const VP_IFILTER_1D i1d_def_filter[3] = {{-2, 2, isym_gaussian_binomial, 16},
                                         {-1, 1, i1d_centered_difference, 1},
                                         {-4, 4, isym_gaussian_st_binomial, 16}};

template <class Filter>
VP_ERROR* LookUp(const Filter (&table)[3], int deffilter, const Filter** filter) {
  if (deffilter < 0 || deffilter > 2) return vp_make_error(VP_ERR_OTHER, "Invalid default filter.");
  if (table[deffilter].taps == nullptr)
    return vp_make_error(VP_ERR_OTHER, "Default filter not defined with this type.");
  *filter = &table[deffilter];
  return nullptr;
}

} // namespace

VP_ERROR* vp_fil_fsym_def(int deffilter, const VP_FFILTER_SYM** filter) {
  return LookUp(fsym_def_filter, deffilter, filter);
}

VP_ERROR* vp_fil_isym_def(int deffilter, const VP_IFILTER_SYM** filter) {
  return LookUp(isym_def_filter, deffilter, filter);
}

VP_ERROR* vp_fil_f1d_def(int deffilter, const VP_FFILTER_1D** filter) {
  return LookUp(f1d_def_filter, deffilter, filter);
}

VP_ERROR* vp_fil_i1d_def(int deffilter, const VP_IFILTER_1D** filter) {
  return LookUp(i1d_def_filter, deffilter, filter);
}

VP_ERROR* vp_alloc_ffil_sym(VP_FFILTER_SYM* filter, int num_taps) {
  // An odd count gives the filter a centre tap: 5 is accepted, 4 is refused.
  if (num_taps < 1 || num_taps % 2 == 0) return vp_make_error(VP_ERR_OTHER, "Invalid number of filter taps.");
  float* taps = static_cast<float*>(vp_calloc(static_cast<size_t>(num_taps), sizeof(float)));
  if (taps == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  // The record is changed only once the allocation has succeeded; scale is not set here and is
  // left to the caller.
  filter->num_taps = num_taps;
  filter->taps = taps;
  return nullptr;
}

VP_ERROR* vp_free_ffil_sym(VP_FFILTER_SYM* filter) {
  vp_mfree(filter->taps);
  filter->taps = nullptr;
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
