/*
 * Provides the order statistics, sums and three-term least-squares fit used for noise estimation.
 * The functions keep no state and work on the caller's arrays, some of them in place. curveFit3
 * builds the normal equations, has ludcmp3by3 factor them and passes the factors and row order to
 * lubksb3by3, so those two must run in that sequence on the same matrix.
 */
#include "noisereduction/NoiseStatistics.h"

#include <cmath>
#include <utility>

namespace tessal {
namespace noisereduction {

float select(int k, int n, float* arr) {
  // Indices are 1-based inside, as in the classic formulation: a(i) is
  // arr[i - 1].
  auto a = [arr](int i) -> float& { return arr[i - 1]; };
  int l = 1, ir = n;
  for (;;) {
    // With one or two elements left, a single swap orders them and place k is final.
    if (ir <= l + 1) {
      if (ir == l + 1 && a(ir) < a(l)) std::swap(a(l), a(ir));
      return a(k);
    }
    const int mid = (l + ir) >> 1;
    std::swap(a(mid), a(l + 1));
    // These three swaps leave a(l) <= a(l+1) <= a(ir) with the median as pivot. The outer two then
    // stop the scans below, which have no bounds check of their own.
    if (a(l) > a(ir)) std::swap(a(l), a(ir));
    if (a(l + 1) > a(ir)) std::swap(a(l + 1), a(ir));
    if (a(l) > a(l + 1)) std::swap(a(l), a(l + 1));
    int i = l + 1, j = ir;
    const float pivot = a(l + 1);
    for (;;) {
      do ++i;
      while (a(i) < pivot);
      do --j;
      while (a(j) > pivot);
      if (j < i) break;
      std::swap(a(i), a(j));
    }
    a(l + 1) = a(j);
    a(j) = pivot;
    // The pivot is now at its final place j, so only the side holding k is kept. When j equals k
    // both bounds move past each other and the next pass returns.
    if (j >= k) ir = j - 1;
    if (j <= k) l = j + 1;
  }
}

void shellSort(float* numbers, int array_size) {
  // Ten elements are sorted with gaps 5, 2 and 1; the last pass is a plain insertion sort, which
  // guarantees the order.
  for (int gap = array_size / 2; gap > 0; gap /= 2)
    for (int i = gap; i < array_size; ++i) {
      const float v = numbers[i];
      int j = i;
      for (; j >= gap && numbers[j - gap] > v; j -= gap) numbers[j] = numbers[j - gap];
      numbers[j] = v;
    }
}

float mean(const float* arr, int n) {
  if (n <= 0) return 0.0f;
  return vecSum(arr, n) / static_cast<float>(n);
}

float round(float in) {
  const float t = std::trunc(in);
  // 2.5 gives 2 and 2.6 gives 3. For -2.7 the difference is -0.7, never above 0.5, so the result
  // is -2.
  return in - t > 0.5f ? t + 1.0f : t;
}

int numBelowThres(int n, const float* arr, float Thres) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += arr[i] < Thres;
  return count;
}

void minMaxCompute(const float* im, long pixCount, float* maxVal, float* minVal) {
  if (pixCount <= 0) {
    *maxVal = *minVal = 0.0f;
    return;
  }
  float hi = im[0], lo = im[0];
  for (long i = 0; i < pixCount; ++i) {
    if (im[i] > hi) hi = im[i];
    if (im[i] < lo) lo = im[i];
  }
  *maxVal = hi;
  *minVal = lo;
}

void curveFit3(float* xhat, const float* y, const float* x1, const float* x2, int NZ) {
  float s1 = 0, s2 = 0, s11 = 0, s12 = 0, s22 = 0, sy = 0, s1y = 0, s2y = 0;
  for (int i = 0; i < NZ; ++i) {
    s1 += x1[i];
    s2 += x2[i];
    s11 += x1[i] * x1[i];
    s12 += x1[i] * x2[i];
    s22 += x2[i] * x2[i];
    sy += y[i];
    s1y += x1[i] * y[i];
    s2y += x2[i] * y[i];
  }
  float a[3][3] = {{static_cast<float>(NZ), s1, s2}, {s1, s11, s12}, {s2, s12, s22}};
  // xhat carries the right-hand side into the substitution and comes back as the solution.
  xhat[0] = sy, xhat[1] = s1y, xhat[2] = s2y;
  int indx[3];
  ludcmp3by3(a, indx);
  lubksb3by3(a, indx, xhat);
}

void ludcmp3by3(float a[3][3], int indx[3]) {
  constexpr int n = 3;
  float vv[n];
  for (int i = 0; i < n; ++i) {
    float big = 0.0f;
    for (int j = 0; j < n; ++j) big = std::fabs(a[i][j]) > big ? std::fabs(a[i][j]) : big;
    // A row of zeros has no scale; 1 keeps it from poisoning the others.
    vv[i] = big == 0.0f ? 1.0f : static_cast<float>(1.0 / big);
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    int imax = j;
    for (int i = j; i < n; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const float dum = vv[i] * std::fabs(sum);
      // With >= a tie goes to the later row, so a column of zeros picks the last one.
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 0; k < n; ++k) std::swap(a[imax][k], a[j][k]);
      // Row j is finished, so only the scale of the row moved down to imax is still needed.
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    // Keeps the divisions here and in lubksb3by3 from dividing by zero when the matrix is
    // singular.
    if (a[j][j] == 0.0f) a[j][j] = 1.0e-12f;
    if (j != n - 1) {
      const float dum = static_cast<float>(1.0 / a[j][j]);
      for (int i = j + 1; i < n; ++i) a[i][j] *= dum;
    }
  }
}

void lubksb3by3(const float a[3][3], const int indx[3], float b[3]) {
  constexpr int n = 3;
  // Marks the first non-zero entry of the right-hand side; before it there is nothing to subtract.
  // For (0, 0, 5) without row exchanges, the forward pass subtracts nothing.
  int ii = -1;
  for (int i = 0; i < n; ++i) {
    const int ip = indx[i];
    float sum = b[ip];
    // Replays the row exchanges of the decomposition one at a time, in the order they were made.
    b[ip] = b[i];
    if (ii >= 0)
      for (int j = ii; j < i; ++j) sum -= a[i][j] * b[j];
    else if (sum != 0.0f)
      ii = i;
    b[i] = sum;
  }
  // Runs from the last unknown upwards, since each one needs those after it. Only this pass
  // divides, because the lower factor has an implied diagonal of ones.
  for (int i = n - 1; i >= 0; --i) {
    float sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

float meanStatLum(const float* im_meanLumMasked, const float* im_stdMasked, float maxStatStd,
                  int numMask) {
  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i < numMask; ++i)
    if (im_stdMasked[i] <= maxStatStd) {
      sum += im_meanLumMasked[i];
      ++count;
    }
  // The count is tested first because no deviation may have passed the limit.
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

float dotProduct(const float* vec1, const float* vec2, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += vec1[i] * vec2[i];
  return sum;
}

float vecSum(const float* vec1, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += vec1[i];
  return sum;
}

} // namespace noisereduction
} // namespace tessal
