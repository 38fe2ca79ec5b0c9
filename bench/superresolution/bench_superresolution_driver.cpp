// VedirSuperResolution's work through the bitmap class, one thread: 3 and 5
// frames of 4000 x 3000, 3 frames of 2000 x 1500 enlarged twice, and 3
// frames of 1.5, 6 and 24 megapixels, so that the cost's growth shows (the
// largest holds about 5 GB at once). The
// frames are a real photo shifted by a few pixels each; peak_MB is the most
// the library held at once during a call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "bitmap/Tessal_Win32.h"
#include "superresolution/memory.h"
#include "support/Photos.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::Photo;
using test::TestBitmap;

constexpr int kReach = 8;

struct Frames {
  std::vector<TestBitmap> bitmaps;
  std::vector<BYTE*> buffers;
};

// Crops of coffee.png scaled to the frame size plus a margin, each moved by
// a different offset of up to kReach - 1 pixels.
Frames& FramesOf(int width, int height, int count) {
  static std::map<std::tuple<int, int, int>, Frames> cache;
  const auto key = std::make_tuple(width, height, count);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), width + kReach, height + kReach);
  if (photo.rgb.empty()) {
    std::fprintf(stderr, "cannot read coffee.png\n");
    std::abort();
  }
  Frames& frames = cache[key];
  for (int f = 0; f < count; ++f) {
    const int ox = (3 * f) % kReach, oy = (5 * f) % kReach;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
      std::copy_n(photo.rgb.data() + (static_cast<size_t>(y + oy) * photo.width + ox) * 3,
                  static_cast<size_t>(width) * 3, rgb.data() + static_cast<size_t>(y) * width * 3);
    frames.bitmaps.push_back(TestBitmap::FromRgb(rgb, width, height, 3));
  }
  for (TestBitmap& b : frames.bitmaps) frames.buffers.push_back(b.data());
  return frames;
}

void BM_SuperResolution(benchmark::State& state, int width, int height, int count, int factor) {
  Frames& frames = FramesOf(width, height, count);
  TestBitmap destination(factor * width, factor * height, 3);
  size_t peak = 0;
  for (auto _ : state) {
    superresolution::TestResetPeakAllocation();
    BYTE* dst = destination.data();
    if (!CWindowsTessal::ApplySuperResolution(count, frames.buffers.data(), frames.bitmaps[0].info(), &dst,
                                              destination.info())) {
      state.SkipWithError("the driver refused the frames");
      break;
    }
    peak = std::max(peak, superresolution::TestPeakAllocationBytes());
    benchmark::DoNotOptimize(destination.data()[0]);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["Mpixel"] = width * static_cast<double>(height) / 1e6;
}

BENCHMARK_CAPTURE(BM_SuperResolution, 4000x3000_3frames, 4000, 3000, 3, 1)
    ->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_SuperResolution, 4000x3000_5frames, 4000, 3000, 5, 1)
    ->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_SuperResolution, 2000x1500_3frames_doubled, 2000, 1500, 3, 2)
    ->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_SuperResolution, 1500x1000_3frames, 1500, 1000, 3, 1)
    ->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_SuperResolution, 3000x2000_3frames, 3000, 2000, 3, 1)
    ->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_SuperResolution, 6000x4000_3frames, 6000, 4000, 3, 1)
    ->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace
} // namespace bitmap
} // namespace tessal
