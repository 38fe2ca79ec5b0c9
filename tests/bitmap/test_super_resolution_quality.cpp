// How much super resolution gains on frames that are exact sub-pixel shifts
// of one scene: a real photo, enlarged and blurred, sampled at 4x
// decimation with different integer offsets, with seeded noise. PSNR is
// measured over the interior against the noiseless reference frame (or the
// scene at 2x decimation for the doubled size).
//
// The thresholds are the values measured when the driver was written, less
// 0.5 dB (printed with each run).
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "bitmap/Tessal_Win32.h"
#include "support/ShiftedFrames.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::Photo;
using test::Scene;
using test::TestBitmap;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kDecimation = 4;
constexpr int kMaxOffset = 12;
constexpr int kMargin = 16;

typedef std::vector<std::pair<int, int>> Offsets;
// Offsets in scene pixels, the reference (the middle frame) in the middle;
// neighbouring frames lie up to two frame pixels apart.
const Offsets kThreeFrames = {{0, 2}, {4, 5}, {9, 1}};
const Offsets kFiveFrames = {{0, 2}, {7, 0}, {4, 5}, {1, 9}, {9, 8}};

const Scene& TheScene() {
  static const Scene scene =
      test::MakeScene(test::LoadPhoto("rocket.jpg"), kWidth, kHeight, kDecimation, kMaxOffset, 2.0);
  return scene;
}

struct Shot {
  std::vector<Photo> clean, noisy;
  int reference = 0;
};

Shot TakeFrames(const Offsets& offsets, double sigma) {
  Shot shot;
  shot.reference = static_cast<int>(offsets.size()) / 2;
  for (size_t f = 0; f < offsets.size(); ++f) {
    shot.clean.push_back(test::SampleFrame(TheScene(), kDecimation, offsets[f].first, offsets[f].second,
                                              kWidth, kHeight));
    shot.noisy.push_back(shot.clean.back());
    test::AddNoise(&shot.noisy.back(), sigma, static_cast<uint32_t>(1000 + f));
  }
  return shot;
}

Photo Fuse(const std::vector<Photo>& frames, int factor) {
  std::vector<TestBitmap> bitmaps;
  std::vector<BYTE*> buffers;
  for (const Photo& f : frames) bitmaps.push_back(TestBitmap::FromRgb(f.rgb, f.width, f.height, 3));
  for (TestBitmap& b : bitmaps) buffers.push_back(b.data());
  TestBitmap out(factor * frames[0].width, factor * frames[0].height, 3);
  BYTE* dst = out.data();
  EXPECT_TRUE(CWindowsTessal::ApplySuperResolution(static_cast<int>(frames.size()), buffers.data(),
                                                   bitmaps[0].info(), &dst, out.info()));
  Photo result;
  result.width = out.width();
  result.height = out.height();
  result.rgb.resize(static_cast<size_t>(result.width) * result.height * 3);
  for (int y = 0; y < result.height; ++y)
    for (int x = 0; x < result.width; ++x) {
      const test::Rgb c = out.Get(x, y);
      uint8_t* p = result.rgb.data() + (static_cast<size_t>(y) * result.width + x) * 3;
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  return result;
}

TEST(SuperResolutionQuality, FusionBeatsTheReferenceFrameAndThePlainAverage) {
  const struct {
    const Offsets* offsets;
    double overReference, overAverage; // dB, measured less 0.5
  } cases[] = {{&kThreeFrames, 4.99, 1.60}, {&kFiveFrames, 7.19, 1.90}};
  for (const auto& c : cases) {
    const Shot shot = TakeFrames(*c.offsets, 10.0);
    const Photo& truth = shot.clean[shot.reference];
    const double reference = test::PsnrInterior(shot.noisy[shot.reference], truth, kMargin);
    const double average = test::PsnrInterior(test::Average(shot.noisy), truth, kMargin);
    const double fused = test::PsnrInterior(Fuse(shot.noisy, 1), truth, kMargin);
    std::printf("%zu frames, sigma 10: reference %.2f dB, plain average %.2f dB, fused %.2f dB\n",
                c.offsets->size(), reference, average, fused);
    EXPECT_GE(fused - reference, c.overReference) << c.offsets->size() << " frames";
    EXPECT_GE(fused - average, c.overAverage) << c.offsets->size() << " frames";
  }
}

TEST(SuperResolutionQuality, AForeignPatchInOneFrameStaysOut) {
  Shot shot = TakeFrames(kThreeFrames, 10.0);
  // Another part of the same frame, pasted over a textured area.
  const int x = 260, y = 170, size = 64;
  test::PastePatch(&shot.noisy[0], shot.noisy[0], 480, 330, x, y, size);
  const Photo& truth = shot.clean[shot.reference];
  const double reference = test::Psnr(shot.noisy[shot.reference], truth, x, y, x + size, y + size);
  const double fused = test::Psnr(Fuse(shot.noisy, 1), truth, x, y, x + size, y + size);
  std::printf("foreign patch, 3 frames, sigma 10: reference %.2f dB, fused %.2f dB inside the patch\n", reference,
              fused);
  EXPECT_GE(fused - reference, 2.93); // measured less 0.5
}

TEST(SuperResolutionQuality, TheDoubledSizeBeatsBicubicEnlargement) {
  const struct {
    double sigma;
    double overBicubic; // dB, measured less 0.5
  } cases[] = {{5.0, 2.96}, {10.0, 3.75}};
  for (const auto& c : cases) {
    const Shot shot = TakeFrames(kThreeFrames, c.sigma);
    const std::pair<int, int> at = kThreeFrames[shot.reference];
    const Photo truth = test::SampleFrame(TheScene(), kDecimation / 2, at.first, at.second, 2 * kWidth,
                                             2 * kHeight);
    const double bicubic =
        test::PsnrInterior(test::Bicubic2x(shot.noisy[shot.reference]), truth, 2 * kMargin);
    const double fused = test::PsnrInterior(Fuse(shot.noisy, 2), truth, 2 * kMargin);
    std::printf("doubled, 3 frames, sigma %.0f: bicubic %.2f dB, fused %.2f dB\n", c.sigma, bicubic, fused);
    EXPECT_GE(fused - bicubic, c.overBicubic) << "sigma " << c.sigma;
  }
}

} // namespace
} // namespace bitmap
} // namespace tessal
