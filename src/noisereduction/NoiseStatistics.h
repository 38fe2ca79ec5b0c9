// Statistics and small linear algebra of the noise estimators. These live
// in our namespace on purpose: `round`, `select` and `mean` in the global
// namespace would take the place of the C library's for the host.
#pragma once

namespace tessal {
namespace noisereduction {

// Quickselect with a median-of-three pivot: rearranges arr[0..n-1] so that
// the k smallest come first, the k-th smallest at place k-1, and returns it.
// Needs 1 <= k <= n.
float select(int k, int n, float* arr);
// Ascending order.
void shellSort(float* numbers, int array_size);
// The float sum of arr[0..n-1] divided by n; 0 for n <= 0.
float mean(const float* arr, int n);
// in truncated toward zero, plus 1 when the fraction is above 0.5: halves
// and all negative values go toward zero.
float round(float in);
// How many of arr[0..n-1] are below Thres.
int numBelowThres(int n, const float* arr, float Thres);
// Largest and smallest of im[0..pixCount-1]; both 0 when there are none.
void minMaxCompute(const float* im, long pixCount, float* maxVal, float* minVal);

// Least squares y ~ a + b*x1 + g*x2 over NZ samples, by the normal
// equations in float; xhat receives (a, b, g).
void curveFit3(float* xhat, const float* y, const float* x1, const float* x2, int NZ);
// Crout decomposition with partial pivoting and implicit row scaling, in
// place; a zero pivot is replaced by 1e-12. indx receives the row order.
void ludcmp3by3(float a[3][3], int indx[3]);
// Forward and back substitution with the decomposition; b becomes the
// solution.
void lubksb3by3(const float a[3][3], const int indx[3], float b[3]);

// Mean of the values whose partner deviation is at most maxStatStd; 0 when
// none is.
float meanStatLum(const float* im_meanLumMasked, const float* im_stdMasked, float maxStatStd,
                  int numMask);
float dotProduct(const float* vec1, const float* vec2, int n);
float vecSum(const float* vec1, int n);

} // namespace noisereduction
} // namespace tessal
