// Correlation-weighted fusion of the frames warped onto the reference, and
// the selection between the fused bands and the reference's.
#include "superresolution/fusion.h"

#include <cmath>
#include <cstdint>

#include "superresolution/error_list.h"
#include "superresolution/simd.h"

namespace tessal {
namespace superresolution {

namespace {

// The working values of one pixel are held per frame, in arrays of this
// many.
constexpr int kMaxFrames = 15;

float Weight(const FusionSettings& s, float c) {
  if (!s.use_correlation) return 1.0f;
  if (s.minimum_choose) return c <= s.fthresh ? static_cast<float>(3.0 - c) : 0.0f;
  if (c >= s.fthresh) return s.uni_weights ? 1.0f : c;
  return 0.0f;
}

struct PixelValues {
  float y[kMaxFrames], c[kMaxFrames], u[kMaxFrames], v[kMaxFrames];
};

// Largest Y first, by selection; a tie keeps the earlier frame in front.
// Mask, U and V move with their Y.
void OrderByLuminance(PixelValues* p, int n) {
  for (int pos = 0; pos < n; ++pos) {
    int largest = pos;
    for (int q = pos + 1; q < n; ++q)
      if (p->y[q] > p->y[largest]) largest = q;
    if (largest == pos) continue;
    float* columns[] = {p->y, p->c, p->u, p->v};
    for (float* col : columns) {
      const float t = col[pos];
      col[pos] = col[largest];
      col[largest] = t;
    }
  }
}

bool SameSize(const VP_STRUCT_FIMG& a, const VP_STRUCT_FIMG& b) { return a.w == b.w && a.h == b.h; }
bool Covers(const VP_STRUCT_FIMG& a, const VP_STRUCT_FIMG& b) { return a.w >= b.w && a.h >= b.h; }

void CheckSizes(const ENHState* s, const VP_STRUCT_FIMG* masks, const VP_STRUCT_FIMG& outY,
                const VP_STRUCT_FIMG& outU, const VP_STRUCT_FIMG& outV) {
  bool fits = Covers(outU, outY) && Covers(outV, outY);
  for (int i = 0; i < s->N; ++i)
    fits = fits && SameSize(s->ywarped[i], outY) && SameSize(masks[i], outY) && Covers(s->uwarped[i], outY) &&
           Covers(s->vwarped[i], outY);
  if (!fits) SR_FATAL_TEXT("Images must be the same size.");
}

// To the nearest byte, halves up: truncating would take half a level off
// every fused value on average, and a different fraction off each of Y, U
// and V, which the return to RGB turns into a colour cast.
unsigned char ToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 254.5f) return 255;
  return static_cast<unsigned char>(v + 0.5f);
}

bool Covers(const VP_STRUCT_FIMG& img, int w, int h) { return img.w >= w && img.h >= h; }

// The masks judge luminance only: a frame whose colour at a pixel lies far
// from the reference's (an object of another colour at the same lightness,
// a misregistered edge) is left out there. The limit is about four times the
// chroma noise between two frames with noise of sigma 10 per channel. A
// chroma of exactly 0 is missing, not different.
constexpr float kChromaLimit = 32.0f;
bool NearChroma(float value, float reference) {
  return value == 0.0f || std::fabs(value - reference) <= kChromaLimit;
}

// ---- Four pixels at a time, without the ordering --------------------------------
//
// Lane by lane the operations of the one-pixel fusion in their order and
// precision; a divisor a lane does not use is replaced by 1 first.

typedef int32_t Mask4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));

inline Float4 Abs4(Float4 v) { return reinterpret_cast<Float4>(reinterpret_cast<Mask4>(v) & 0x7FFFFFFF); }

// The largest float whose double is at most 0.0001: |w| <= 0.0001 compared
// in double is |w| <= this in float.
float AtMostOneTenThousandth() {
  float c = static_cast<float>(0.0001);
  if (static_cast<double>(c) > 0.0001) c = std::nextafter(c, 0.0f);
  return c;
}

Float4 Weight4(const FusionSettings& s, Float4 c) {
  const Float4 one = Splat4(1.0f), zero = {};
  if (!s.use_correlation) return one;
  const Float4 limit = Splat4(s.fthresh);
  if (s.minimum_choose) {
    const Double2 low = 3.0 - Double2{c[0], c[1]}, high = 3.0 - Double2{c[2], c[3]};
    const Float4 bad = {static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(high[0]),
                        static_cast<float>(high[1])};
    return c <= limit ? bad : zero;
  }
  return c >= limit ? (s.uni_weights ? one : c) : zero;
}

Mask4 NearChroma4(Float4 value, Float4 reference) {
  return (value == 0.0f) | (Abs4(value - reference) <= kChromaLimit);
}

struct FusionRows {
  const float* const* y;
  const float* const* c;
  const float* const* u;
  const float* const* v;
  float *outY, *outU, *outV;
};

void FuseFour(const FusionRows& r, int n, int reference, const FusionSettings& settings, int x) {
  static const float missingLimit = AtMostOneTenThousandth();
  const Float4 zero = {}, one = Splat4(1.0f);
  const Float4 referenceU = Load4(r.u[reference] + x), referenceV = Load4(r.v[reference] + x);
  Float4 sy = zero, su = zero, sv = zero, wy = zero, wu = zero, wv = zero;
  for (int i = 0; i < n; ++i) {
    const Float4 y = Load4(r.y[i] + x), u = Load4(r.u[i] + x), v = Load4(r.v[i] + x);
    const Mask4 agrees = NearChroma4(u, referenceU) & NearChroma4(v, referenceV);
    const Float4 w = agrees ? Weight4(settings, Load4(r.c[i] + x)) : zero;
    sy = sy + w * y;
    su = su + w * u;
    sv = sv + w * v;
    wy = y != 0.0f ? wy + w : wy;
    wu = u != 0.0f ? wu + w : wu;
    wv = v != 0.0f ? wv + w : wv;
  }
  const Mask4 missing = (Abs4(wy) <= missingLimit) | (Abs4(wu) <= missingLimit) | (Abs4(wv) <= missingLimit);
  Store4(r.outY + x, missing ? Load4(r.y[reference] + x) : sy / (missing ? one : wy));
  Store4(r.outU + x, missing ? referenceU : su / (missing ? one : wu));
  Store4(r.outV + x, missing ? referenceV : sv / (missing ? one : wv));
}

} // namespace

const FusionSettings kFusionSettings = {0, 0.75f, true, false, false, 0.618f};

void CorrTrimmeanWith(ENHState* state, const VP_STRUCT_FIMG* masks, const FusionSettings& settings,
                           VP_STRUCT_FIMG out_yimg, VP_STRUCT_FIMG out_uimg, VP_STRUCT_FIMG out_vimg) {
  const int n = state->N;
  if (n < 1 || n > kMaxFrames) SR_FATAL_TEXT("At most 15 frames can be fused");
  if (masks == nullptr) SR_FATAL_TEXT("Null parameter(s) passed to function\n");
  if (settings.intfrac < 0 || 2 * settings.intfrac >= n) SR_FATAL_TEXT("Too many frames dropped from the fusion");
  CheckSizes(state, masks, out_yimg, out_uimg, out_vimg);
  const int reference = n / 2;
  const int first = settings.intfrac;
  const int last = n - 1 - settings.intfrac;
  PixelValues p;
  const float* rowY[kMaxFrames];
  const float* rowC[kMaxFrames];
  float* rowU[kMaxFrames];
  float* rowV[kMaxFrames];
  const float* const* constU = rowU;
  const float* const* constV = rowV;
  for (int y = 0; y < out_yimg.h; ++y) {
    for (int i = 0; i < n; ++i) {
      rowY[i] = state->ywarped[i].ptr[y];
      rowC[i] = masks[i].ptr[y];
      rowU[i] = state->uwarped[i].ptr[y];
      rowV[i] = state->vwarped[i].ptr[y];
    }
    int x = 0;
    if (settings.intfrac == 0) {
      const FusionRows rows{rowY, rowC, constU, constV, out_yimg.ptr[y], out_uimg.ptr[y], out_vimg.ptr[y]};
      for (; x + 4 <= out_yimg.w; x += 4) FuseFour(rows, n, reference, settings, x);
    }
    for (; x < out_yimg.w; ++x) {
      for (int i = 0; i < n; ++i) {
        p.y[i] = rowY[i][x];
        p.c[i] = rowC[i][x];
        p.u[i] = rowU[i][x];
        p.v[i] = rowV[i][x];
      }
      // Taken before the ordering, which may move the reference's values.
      const float referenceU = p.u[reference], referenceV = p.v[reference];
      if (settings.intfrac != 0) {
        OrderByLuminance(&p, n);
        // The ordering exchanges U and V inside the state as well.
        for (int i = 0; i < n; ++i) {
          rowU[i][x] = p.u[i];
          rowV[i][x] = p.v[i];
        }
      }
      float sy = 0.0f, su = 0.0f, sv = 0.0f, wy = 0.0f, wu = 0.0f, wv = 0.0f;
      for (int i = first; i <= last; ++i) {
        const bool chromaAgrees = NearChroma(p.u[i], referenceU) && NearChroma(p.v[i], referenceV);
        const float w = chromaAgrees ? Weight(settings, p.c[i]) : 0.0f;
        sy = sy + w * p.y[i];
        su = su + w * p.u[i];
        sv = sv + w * p.v[i];
        // A value of exactly 0 is what the warps give outside a frame: it
        // counts as missing.
        if (p.y[i] != 0.0f) wy = wy + w;
        if (p.u[i] != 0.0f) wu = wu + w;
        if (p.v[i] != 0.0f) wv = wv + w;
      }
      if (std::fabs(wy) <= 0.0001 || std::fabs(wu) <= 0.0001 || std::fabs(wv) <= 0.0001) {
        out_yimg.ptr[y][x] = p.y[reference];
        out_uimg.ptr[y][x] = p.u[reference];
        out_vimg.ptr[y][x] = p.v[reference];
      } else {
        out_yimg.ptr[y][x] = sy / wy;
        out_uimg.ptr[y][x] = su / wu;
        out_vimg.ptr[y][x] = sv / wv;
      }
    }
  }
}

void vp_corr_trimmean(ENHState* state, VP_STRUCT_FIMG out_yimg, VP_STRUCT_FIMG out_uimg, VP_STRUCT_FIMG out_vimg,
                      int) {
  CorrTrimmeanWith(state, state->corrfwarp, kFusionSettings, out_yimg, out_uimg, out_vimg);
}

void vp_corr_trimmean_project(ENHState* state, VP_STRUCT_FIMG out_yimg, VP_STRUCT_FIMG out_uimg,
                              VP_STRUCT_FIMG out_vimg, int) {
  CorrTrimmeanWith(state, state->project_corrfwarp, kFusionSettings, out_yimg, out_uimg, out_vimg);
}

void vp_corr_select(ENHState* state, VP_STRUCT_FIMG in_yimg, VP_STRUCT_FIMG in_uimg, VP_STRUCT_FIMG in_vimg,
                    VP_STRUCT_FIMG corr, VP_STRUCT_YUVIMG out_yuvimg, int index, float thresh) {
  const int w = out_yuvimg.y.w;
  const int h = out_yuvimg.y.h;
  const VP_STRUCT_FIMG& refY = state->ywarped[index];
  const VP_STRUCT_FIMG& refU = state->uwarped[index];
  const VP_STRUCT_FIMG& refV = state->vwarped[index];
  const bool fits = Covers(in_yimg, w, h) && Covers(in_uimg, w, h) && Covers(in_vimg, w, h) &&
                    Covers(corr, w, h) && Covers(refY, w, h) && Covers(refU, w, h) && Covers(refV, w, h) &&
                    out_yuvimg.u.w >= w && out_yuvimg.u.h >= h && out_yuvimg.v.w >= w && out_yuvimg.v.h >= h;
  if (!fits) SR_FATAL_TEXT("Images must be the same size.");
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // NaN fails the comparison and falls back to the reference.
      const bool fused = corr.ptr[y][x] >= thresh;
      out_yuvimg.y.ptr[y][x] = ToByte(fused ? in_yimg.ptr[y][x] : refY.ptr[y][x]);
      out_yuvimg.u.ptr[y][x] = ToByte(fused ? in_uimg.ptr[y][x] : refU.ptr[y][x]);
      out_yuvimg.v.ptr[y][x] = ToByte(fused ? in_vimg.ptr[y][x] : refV.ptr[y][x]);
    }
  }
}

} // namespace superresolution
} // namespace tessal
