/*
 * Removes noise from float planes level by level, from the coarsest pyramid level to the full
 * size. The noise profile is estimated once on the untouched full-size plane; at each level a
 * fresh estimate, limited by a cap, rescales that profile for the filter. The filtered level and
 * its noisy counterpart then correct the next finer level, which becomes the input of the next
 * round. Work planes are sized for level 1 and reused by the coarser levels. The last pass writes
 * from row 0 while reading from row BDH, so it needs no second full-size plane.
 */
#include "noisereduction/DenoisePipeline.h"

#include <algorithm>
#include <cstring>

#include "noisereduction/BilateralFilters.h"
#include "noisereduction/FloatPlanes.h"
#include "noisereduction/MedianFilter.h"
#include "noisereduction/NoiseEstimation.h"
#include "noisereduction/Pyramid.h"

namespace tessal {
namespace noisereduction {

namespace {

size_t pixels(int width, int height) {
  return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
}

int levelsOf(int requested) { return std::min(std::max(requested, 0), kMaxLevels - 1); }

struct Taps {
  float centre, diagonal;
};

// The centre and four diagonal weights sum to 1, so flat areas keep their value; alpha 0.01 gives
// about 0.9615 and 0.0096.
Taps antiAliasTaps(const DNPara* DN) {
  return {1.0f / (1.0f + 4.0f * DN->alpha), DN->alpha / (1.0f + 4.0f * DN->alpha)};
}

// One plane's pyramid levels 1..L inside a shared allocation; level 0 is the
// input plane from row BDH.
struct Pyramid {
  float* level[kMaxLevels] = {};
};

// Levels lie back to back: for an 80x60 image level 1 (40x30) starts at 0 and level 2 (20x15) at
// 1200. The storage must hold the total that computeImageSize returns.
void placeLevels(Pyramid* p, float* levelZero, float* storage, const int* w, const int* h, int L) {
  p->level[0] = levelZero;
  size_t offset = 0;
  for (int k = 1; k <= L; ++k) {
    p->level[k] = storage + offset;
    offset += pixels(w[k], h[k]);
  }
}

void buildLevels(Pyramid* p, float sigma, const int* w, const int* h, int L) {
  for (int k = 1; k <= L; ++k) downSampleImage2(p->level[k], p->level[k - 1], sigma, w[k - 1], h[k - 1]);
}

// A first cap of 10 with decay 0.9 gives 10, 9, 8.1 and so on; a decay above 1 raises the cap
// instead.
void fillCaps(float* cap, float first, float decay, int L) {
  cap[0] = first;
  for (int k = 1; k <= L; ++k) cap[k] = cap[k - 1] * decay;
}

float luminanceStrength(const DNPara* DN, int k) {
  return k == 0 && DN->DNlevel0Bilat0th == 1 ? 1.8f * DN->SFlum[0] : DN->SFlum[k];
}

void pairFilter(float* out, const float* in, const noiPara* para, int width, int height,
                const imPara* im, const DNPara* DN) {
  if (DN->LUT != 0)
    bilatImageM5holeGaussMulti1st(out, in, para, width, height, im->maxY);
  else
    bilatImageM5holeGaussMulti1stNT(out, in, para, width, height, im->maxY);
}

void neighbourFilter(float* out, const float* in, const noiPara* para, int width, int height,
                     const imPara* im, const DNPara* DN) {
  if (DN->LUT != 0)
    bilatImageM5holeGaussMultiV5(out, in, para, width, height, im->maxY);
  else
    bilatImageM5holeGaussMultiV5NT(out, in, para, width, height, im->maxY);
}

void chromaFilter(float* out, const float* chroma, const float* guide, const noiPara* para,
                  float Tlum, int width, int height, const imPara* im, const DNPara* DN) {
  if (DN->LUT != 0)
    bilatImageM5holeGaussChromLumMulti1st(out, chroma, guide, para, Tlum, DN->lambda, width, height,
                                          im->maxY);
  else
    bilatImageM5holeGaussChromLumMulti1stNT(out, chroma, guide, para, Tlum, DN->lambda, width,
                                            height, im->maxY);
}

// Moves the image from row BDH to row 0; the areas overlap and the move
// runs from the first row onward.
void moveToTop(float* plane, const imPara* im, const DNPara* DN) {
  const size_t w = pixels(im->width, 1);
  std::memmove(plane, plane + static_cast<size_t>(DN->BDH) * w, sizeof(float) * pixels(im->width, im->height));
}

// The last luminance pass, from row BDH into row 0.
void finalLuminance(float* plane, const noiPara* level0, const imPara* im, const DNPara* DN) {
  if (DN->DNlevel0Lum == 0) {
    moveToTop(plane, im, DN);
    return;
  }
  // Output row r lands on image row r - BDH, so the filters must go from the top down and be done
  // with that row by then. With BDH 3, a window reaching two rows up still finds its input intact.
  const float* in = plane + static_cast<size_t>(DN->BDH) * pixels(im->width, 1);
  if (DN->DNlevel0Bilat0th != 0)
    neighbourFilter(plane, in, level0, im->width, im->height, im, DN);
  else
    pairFilter(plane, in, level0, im->width, im->height, im, DN);
}

} // namespace

size_t computeImageSize(int* w, int* h, int width, int height, int maxLevel) {
  w[0] = width;
  h[0] = height;
  size_t total = 0;
  // w and h need one entry more than the levels used. For 1920x1080 and two levels the total is
  // 960*540 + 480*270 = 648000.
  for (int k = 1; k <= levelsOf(maxLevel); ++k) {
    w[k] = w[k - 1] / 2;
    h[k] = h[k - 1] / 2;
    total += pixels(w[k], h[k]);
  }
  return total;
}

void denoiseYVer6(float* L0Y, const imPara* im, const DNPara* DN) {
  if (im->width <= 0 || im->height <= 0) return;
  const int L = levelsOf(DN->numLevelLum);
  int w[kMaxLevels], h[kMaxLevels];
  const size_t total = computeImageSize(w, h, im->width, im->height, L);
  FloatBuffer pyramid, A, B;
  // With no reduced levels the buffers stay empty and the loop below runs just once, for k = 0.
  if (L > 0) {
    pyramid = FloatBuffer(total);
    A = FloatBuffer(pixels(w[1], h[1]));
    B = FloatBuffer(pixels(w[1], h[1]));
  }
  Pyramid P;
  placeLevels(&P, L0Y + static_cast<size_t>(DN->BDH) * pixels(im->width, 1), pyramid.data(), w, h, L);
  const Taps taps = antiAliasTaps(DN);

  noiPara image, level;
  const float m0 = estNoiseProfileLum(&image, P.level[0], im, DN);
  float cap[kMaxLevels];
  fillCaps(cap, m0, DN->stdDecayLum, L);
  buildLevels(&P, DN->sigma, w, h, L);

  float* D[kMaxLevels] = {};
  D[L] = P.level[L];
  for (int k = L; k >= 0; --k) {
    const float E = std::min(noiseEstimatorV5(D[k], im->maxY, im->minY, w[k], h[k]), cap[k]);
    computeCurNoiParaV2(&level, &image, E, m0, luminanceStrength(DN, k));
    // The variable level now holds the full-size profile, which finalLuminance uses after the
    // loop.
    if (k == 0) break;
    // B can serve as both D[k] and D[k - 1], because D[k] has been filtered into A before the
    // correction overwrites it. The step at k = 1 writes straight into the full-size plane.
    D[k - 1] = k == 1 ? P.level[0] : B.data();
    pairFilter(A.data(), D[k], &level, w[k], h[k], im, DN);
    // Both planes get the same smoothing, so the difference between them reflects the filter
    // rather than the smoothing.
    antiAliasImageInPlace(A.data(), taps.centre, taps.diagonal, w[k], h[k]);
    antiAliasImageInPlace(P.level[k], taps.centre, taps.diagonal, w[k], h[k]);
    correctLargeImage5_2(D[k - 1], A.data(), P.level[k], P.level[k - 1], w[k - 1], h[k - 1]);
  }
  pyramid.reset();
  A.reset();
  B.reset();
  finalLuminance(L0Y, &level, im, DN);
}

void denoiseYCCVer6(float* L0Y, float* L0Cb, float* L0Cr, const imPara* im, const DNPara* DN) {
  if (im->width <= 0 || im->height <= 0) return;
  const int L = levelsOf(DN->numLevelChrom);
  int w[kMaxLevels], h[kMaxLevels];
  const size_t total = computeImageSize(w, h, im->width, im->height, L);
  const size_t workPixels = L > 0 ? pixels(w[1], h[1]) : 0;
  FloatBuffer pyramids, A, B, C, D;
  if (L > 0) {
    pyramids = FloatBuffer(3 * total);
    A = FloatBuffer(workPixels);
    B = FloatBuffer(workPixels);
    C = FloatBuffer(workPixels);
    D = FloatBuffer(workPixels);
  }
  const size_t spare = static_cast<size_t>(DN->BDH) * pixels(im->width, 1);
  Pyramid PY, PCb, PCr;
  placeLevels(&PY, L0Y + spare, pyramids.data(), w, h, L);
  placeLevels(&PCb, L0Cb + spare, pyramids.data() + total, w, h, L);
  placeLevels(&PCr, L0Cr + spare, pyramids.data() + 2 * total, w, h, L);
  const Taps taps = antiAliasTaps(DN);

  noiPara imageY, imageCb, imageCr, levelY, levelCb, levelCr;
  const float mY = estNoiseProfileLum(&imageY, PY.level[0], im, DN);
  // Both chroma profiles are measured against the noisy luminance, so this must precede any change
  // to PY.level[0].
  const float mCb = estNoiseProfileChrom(&imageCb, PCb.level[0], PY.level[0], im, DN);
  const float mCr = estNoiseProfileChrom(&imageCr, PCr.level[0], PY.level[0], im, DN);
  float capY[kMaxLevels], capCb[kMaxLevels], capCr[kMaxLevels];
  fillCaps(capY, mY, DN->stdDecayLum, L);
  fillCaps(capCb, mCb, DN->stdDecayChrom, L);
  fillCaps(capCr, mCr, DN->stdDecayChrom, L);
  buildLevels(&PY, DN->sigma, w, h, L);
  buildLevels(&PCb, DN->sigma, w, h, L);
  buildLevels(&PCr, DN->sigma, w, h, L);

  float* DY[kMaxLevels] = {};
  float* DCb[kMaxLevels] = {};
  float* DCr[kMaxLevels] = {};
  DY[L] = PY.level[L];
  DCb[L] = PCb.level[L];
  DCr[L] = PCr.level[L];
  // Declared outside the loop because the final chroma pass needs the level 0 estimate.
  float EY = 0.0f;
  for (int k = L; k >= 0; --k) {
    EY = std::min(noiseEstimatorVer6_1(DY[k], w[k], h[k]), capY[k]);
    const float ECb = std::min(noiseEstimatorVer6_1(DCb[k], w[k], h[k]), capCb[k]);
    const float ECr = std::min(noiseEstimatorVer6_1(DCr[k], w[k], h[k]), capCr[k]);
    computeCurNoiParaV2(&levelY, &imageY, EY, mY, luminanceStrength(DN, k));
    computeCurNoiParaV2(&levelCb, &imageCb, ECb, mCb, DN->SFlumchrom[k]);
    computeCurNoiParaV2(&levelCr, &imageCr, ECr, mCr, DN->SFlumchrom[k]);
    if (k == 0) break;
    DY[k - 1] = k == 1 ? PY.level[0] : B.data();
    DCb[k - 1] = k == 1 ? PCb.level[0] : C.data();
    DCr[k - 1] = k == 1 ? PCr.level[0] : D.data();

    pairFilter(A.data(), DY[k], &levelY, w[k], h[k], im, DN);
    antiAliasImageInPlace(A.data(), taps.centre, taps.diagonal, w[k], h[k]);
    // Luminance changes from the coarser levels stop here, and the finer level starts from its own
    // noisy plane. With 4 chroma and 2 luminance levels this happens at k = 3; A still guides the
    // chroma of that level.
    if (k == DN->numLevelLum + 1) {
      DY[k - 1] = PY.level[k - 1];
    } else {
      antiAliasImageInPlace(PY.level[k], taps.centre, taps.diagonal, w[k], h[k]);
      correctLargeImage5_2(DY[k - 1], A.data(), PY.level[k], PY.level[k - 1], w[k - 1], h[k - 1]);
    }

    // The luminance pyramid level is no longer needed: it holds each
    // filtered chroma plane until that has been carried down.
    float* scratch = PY.level[k];
    const float Tlum = EY * DN->SFlumchrom[k];
    const struct {
      float** start;
      Pyramid* noisy;
      const noiPara* profile;
    } chroma[2] = {{DCb, &PCb, &levelCb}, {DCr, &PCr, &levelCr}};
    for (const auto& c : chroma) {
      // The result goes to scratch first, as c.start[k] and c.start[k - 1] may be the same work
      // plane.
      chromaFilter(scratch, c.start[k], A.data(), c.profile, Tlum, w[k], h[k], im, DN);
      // When full-size chroma filtering is off, the noisy level 0 chroma is replaced from the
      // filtered level 1 instead of being corrected.
      if (k == 1 && DN->DNlevel0Chrom == 0)
        upSampleImage(c.start[0], scratch, w[0], h[0]);
      else
        correctLargeImage5_2(c.start[k - 1], scratch, c.noisy->level[k], c.noisy->level[k - 1],
                             w[k - 1], h[k - 1]);
    }
  }
  pyramids.reset();
  A.reset();
  B.reset();
  C.reset();
  D.reset();

  // Luminance comes first, because the chroma filter below takes its guide from row 0 of L0Y.
  finalLuminance(L0Y, &levelY, im, DN);
  if (DN->medPostProc != 0) {
    // The median reads neighbouring pixels of L0Y, so its output is collected apart and copied
    // back afterwards.
    FloatBuffer median(pixels(im->width, im->height));
    medianFilter3by3(median.data(), L0Y, im->width, im->height);
    std::memcpy(L0Y, median.data(), sizeof(float) * median.size());
  }
  const struct {
    float* plane;
    const noiPara* profile;
  } finalChroma[2] = {{L0Cb, &levelCb}, {L0Cr, &levelCr}};
  for (const auto& c : finalChroma) {
    if (DN->DNlevel0Chrom != 0) {
      chromaFilter(c.plane, c.plane + spare, L0Y, c.profile, EY * DN->SFlumchrom[0], im->width,
                   im->height, im, DN);
    } else {
      // Chroma that is not filtered at full size is still smoothed, in place at row BDH, before it
      // moves up.
      antiAliasImageInPlace(c.plane + spare, taps.centre, taps.diagonal, im->width, im->height);
      moveToTop(c.plane, im, DN);
    }
  }
}

} // namespace noisereduction
} // namespace tessal
