// How much super resolution gains on frames that are exact sub-pixel shifts
// of one scene: a real photo, enlarged and blurred, sampled at 4x
// decimation with different integer offsets, with seeded noise. PSNR is
// measured over the interior against the noiseless reference frame (or the
// scene at 2x decimation for the doubled size).
//
// The thresholds are the values measured when the driver was written, less
// 0.5 dB (printed with each run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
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

// ---- Real bursts ------------------------------------------------------------------
//
// Small frames of three sample photos made the ways real bursts differ:
// shifted, rotated and warped frames, an object that moves from frame to
// frame, neighbours too far off to register, and a near object whose
// parallax the registration cannot follow. The scene is held inside 16..239 so
// that the noise is not clipped and any mean offset is the fusion's own.

constexpr int kBurstWidth = 320;
constexpr int kBurstHeight = 240;
constexpr int kBurstMaxOffset = 176;
constexpr int kBlock = 32;
constexpr int kRing = 2; // the outermost rows and columns

Scene BurstScene(const char* photo) {
  Scene s = test::MakeScene(test::LoadPhoto(photo), kBurstWidth, kBurstHeight, kDecimation, kBurstMaxOffset, 2.0);
  for (float& v : s.rgb) v = 16.0f + v * (223.0f / 255.0f);
  return s;
}

// Maps a frame pixel to its scene position.
typedef std::function<void(double x, double y, double* sx, double* sy)> SceneMap;

// The scene sampled bilinearly through the map, rounded.
Photo SampleMapped(const Scene& scene, const SceneMap& map) {
  Photo out;
  out.width = kBurstWidth;
  out.height = kBurstHeight;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      double sx = 0.0, sy = 0.0;
      map(x, y, &sx, &sy);
      sx = std::min(scene.width - 1.001, std::max(0.0, sx));
      sy = std::min(scene.height - 1.001, std::max(0.0, sy));
      const int i = static_cast<int>(sx), j = static_cast<int>(sy);
      const double fx = sx - i, fy = sy - j;
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int u, int v) { return scene.rgb[(static_cast<size_t>(v) * scene.width + u) * 3 + c]; };
        const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * fx;
        const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fx;
        out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + c] =
            static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
      }
    }
  return out;
}

// Frame pixels at decimation 4 from scene offset (ox, oy), turned by `degrees`
// about the frame's centre and displaced by a smooth wave of `wave` frame
// pixels.
SceneMap Shot(double ox, double oy, double degrees, double wave) {
  return [=](double x, double y, double* sx, double* sy) {
    const double cx = kBurstWidth / 2.0, cy = kBurstHeight / 2.0;
    const double a = degrees * M_PI / 180.0;
    double u = cx + std::cos(a) * (x - cx) - std::sin(a) * (y - cy);
    double v = cy + std::sin(a) * (x - cx) + std::cos(a) * (y - cy);
    u += wave * std::sin(2.0 * M_PI * y / 97.0);
    v += wave * std::cos(2.0 * M_PI * x / 131.0);
    *sx = kDecimation * u + ox;
    *sy = kDecimation * v + oy;
  };
}

struct Rect {
  int x0, y0, x1, y1;
};

// Where the near object of the parallax case stands in the reference, and
// the part of the background, this far off, that it shows.
const Rect kNearObject{100, 70, 220, 170};
constexpr double kNearTextureDx = 60.0, kNearTextureDy = 40.0;

// A near object in front of the background, as between the views of a
// stereo rig: the background moves by the scene offset (ox, oy) while the
// object moves by `disparity` frame pixels, covering and uncovering the
// background beside it.
SceneMap NearObjectShot(double ox, double oy, int disparity) {
  const SceneMap background = Shot(ox, oy, 0, 0);
  return [=](double x, double y, double* sx, double* sy) {
    const double u = x - disparity;
    if (u >= kNearObject.x0 && u < kNearObject.x1 && y >= kNearObject.y0 && y < kNearObject.y1) {
      background(u + kNearTextureDx, y + kNearTextureDy, sx, sy);
    } else {
      background(x, y, sx, sy);
    }
  };
}

struct Burst {
  std::vector<Photo> clean, noisy;
  int reference = 0;
  Rect object{0, 0, 0, 0}; // where the moving object stands in the reference
};

Burst TakeBurst(const Scene& scene, const std::vector<SceneMap>& maps) {
  Burst burst;
  burst.reference = static_cast<int>(maps.size()) / 2;
  for (const SceneMap& map : maps) burst.clean.push_back(SampleMapped(scene, map));
  return burst;
}

void AddBurstNoise(Burst* burst, double sigma) {
  for (size_t f = 0; f < burst->clean.size(); ++f) {
    burst->noisy.push_back(burst->clean[f]);
    test::AddNoise(&burst->noisy.back(), sigma, static_cast<uint32_t>(2000 + f));
  }
}

// An inverted square of the scene pasted at a different place in each frame.
void PasteMovingObject(Burst* burst, const std::vector<std::pair<int, int>>& places, int size) {
  Photo object = burst->clean[burst->reference];
  for (uint8_t& v : object.rgb) v = static_cast<uint8_t>(255 - v);
  for (size_t f = 0; f < burst->clean.size(); ++f)
    test::PastePatch(&burst->clean[f], object, 200, 150, places[f].first, places[f].second, size);
  const std::pair<int, int> at = places[burst->reference];
  burst->object = Rect{at.first, at.second, at.first + size, at.second + size};
}

struct Quality {
  double bias[3];    // mean of output - truth per channel
  double whole;      // PSNR over the whole frame
  double interior;   // PSNR leaving out kMargin on every side
  double border;     // PSNR over the outermost kRing rows and columns
  double object;     // PSNR inside the moving object (0 without one)
  double worstBlock; // the 32 x 32 block where the output loses most to the reference frame, in dB
  double edgeOutliers; // share of the last column's and row's pixels off by more than 30 levels
};

double EdgeOutliers(const Photo& a, const Photo& b) {
  int bad = 0, n = 0;
  const auto check = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
    bool off = false;
    for (int c = 0; c < 3; ++c) off = off || std::abs(a.rgb[i + c] - b.rgb[i + c]) > 30;
    bad += off;
    ++n;
  };
  for (int x = 0; x < a.width; ++x) check(x, a.height - 1);
  for (int y = 0; y + 1 < a.height; ++y) check(a.width - 1, y);
  return static_cast<double>(bad) / n;
}

double BorderPsnr(const Photo& a, const Photo& b) {
  double se = 0.0;
  long n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (x >= kRing && x < a.width - kRing && y >= kRing && y < a.height - kRing) continue;
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * a.width + x) * 3 + c;
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        se += d * d;
        ++n;
      }
    }
  return 10.0 * std::log10(255.0 * 255.0 / std::max(se / n, 1e-12));
}

Quality Measure(const Photo& out, const Burst& burst) {
  const Photo& truth = burst.clean[burst.reference];
  const Photo& reference = burst.noisy[burst.reference];
  Quality q{};
  for (int c = 0; c < 3; ++c) {
    double s = 0.0;
    for (size_t i = c; i < out.rgb.size(); i += 3) s += static_cast<double>(out.rgb[i]) - truth.rgb[i];
    q.bias[c] = s / (out.rgb.size() / 3);
  }
  q.whole = test::Psnr(out, truth, 0, 0, out.width, out.height);
  q.interior = test::PsnrInterior(out, truth, kMargin);
  q.border = BorderPsnr(out, truth);
  const Rect& o = burst.object;
  q.object = o.x1 > o.x0 ? test::Psnr(out, truth, o.x0, o.y0, o.x1, o.y1) : 0.0;
  q.edgeOutliers = EdgeOutliers(out, truth);
  q.worstBlock = 1e9;
  for (int y = 0; y + kBlock <= out.height; y += kBlock)
    for (int x = 0; x + kBlock <= out.width; x += kBlock)
      q.worstBlock = std::min(q.worstBlock, test::Psnr(out, truth, x, y, x + kBlock, y + kBlock) -
                                                test::Psnr(reference, truth, x, y, x + kBlock, y + kBlock));
  return q;
}

void Print(const char* name, const char* what, const Quality& q) {
  std::printf("%-14s %-9s bias %+.2f %+.2f %+.2f  whole %.2f  interior %.2f  border %.2f  object %.2f  "
              "worst block %+.2f dB  edge outliers %.1f %%\n",
              name, what, q.bias[0], q.bias[1], q.bias[2], q.whole, q.interior, q.border, q.object, q.worstBlock,
              100.0 * q.edgeOutliers);
}

struct BurstCase {
  const char* name;
  Burst burst;
};

std::vector<BurstCase> BurstCases(const char* photo) {
  const Scene scene = BurstScene(photo);
  std::vector<BurstCase> cases;
  // Neighbouring frames up to two frame pixels apart.
  Burst shifted = TakeBurst(scene, {Shot(88, 42, 0, 0), Shot(92, 45, 0, 0), Shot(97, 41, 0, 0)});
  Burst rotated = TakeBurst(scene, {Shot(86, 40, -0.6, 0), Shot(92, 45, 0, 0), Shot(99, 43, 0.5, 0)});
  Burst warped = TakeBurst(scene, {Shot(89, 41, 0.2, 0.8), Shot(92, 45, 0, 0), Shot(95, 43, -0.2, -0.7)});
  Burst moving = TakeBurst(scene, {Shot(88, 42, 0, 0), Shot(92, 45, 0, 0), Shot(97, 41, 0, 0)});
  PasteMovingObject(&moving, {{100, 90}, {140, 90}, {180, 90}}, 40);
  // Neighbours 20 frame pixels to either side: beyond what the registration
  // can find.
  Burst far = TakeBurst(scene, {Shot(168, 48, 0, 0), Shot(88, 40, 0, 0), Shot(8, 32, 0, 0)});
  // A near object 10 frame pixels of disparity from frame to frame, the
  // background one pixel.
  Burst parallax =
      TakeBurst(scene, {NearObjectShot(88, 42, -10), NearObjectShot(92, 45, 0), NearObjectShot(97, 41, 10)});
  parallax.object = kNearObject;
  for (Burst* b : {&shifted, &rotated, &warped, &moving, &far, &parallax}) AddBurstNoise(b, 10.0);
  cases.push_back({"shifted", std::move(shifted)});
  cases.push_back({"rotated", std::move(rotated)});
  cases.push_back({"warped", std::move(warped)});
  cases.push_back({"moving object", std::move(moving)});
  cases.push_back({"large shift", std::move(far)});
  cases.push_back({"parallax", std::move(parallax)});
  return cases;
}

TEST(SuperResolutionQuality, RealBurstsKeepColourEdgesAndTheReferenceWhereFramesDiffer) {
  for (const char* photo : {"rocket.jpg", "coffee.png", "chelsea.png"}) {
    std::printf("%s\n", photo);
    for (const BurstCase& c : BurstCases(photo)) {
      const std::string where = std::string(photo) + ", " + c.name;
      const Quality reference = Measure(c.burst.noisy[c.burst.reference], c.burst);
      const Quality fused = Measure(Fuse(c.burst.noisy, 1), c.burst);
      Print(c.name, "reference", reference);
      Print(c.name, "fused", fused);
      for (int ch = 0; ch < 3; ++ch) EXPECT_LE(std::fabs(fused.bias[ch]), 0.3) << where << ", channel " << ch;
      // The outermost pixels have fewer neighbours' samples behind them than
      // the interior, but they may come out no worse than the reference's
      // own (a few pixels' leeway).
      EXPECT_LE(fused.edgeOutliers, reference.edgeOutliers + 0.005) << where;
      EXPECT_GE(fused.border, reference.border + 1.0) << where;
      // Where the neighbours do not match the reference, the reference wins.
      if (c.burst.object.x1 > c.burst.object.x0) {
        EXPECT_GE(fused.object, reference.object - 1.0) << where;
      }
      EXPECT_GE(fused.worstBlock, -3.0) << where;
    }
  }
}

} // namespace
} // namespace bitmap
} // namespace tessal
