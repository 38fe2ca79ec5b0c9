// The buffer correction on a round pupil filling a square mask of 64 x 64
// and 512 x 512, with the default feather (0) and the largest one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "redeye/BufferCorrection.h"

namespace tessal {
namespace redeye {
namespace {

void BM_CorrectBufferRGB(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int feather = state.range(1) ? side / 2 : 0;
  const int w = side * 2, h = side * 2;
  std::vector<unsigned char> image(static_cast<size_t>(w) * h * 3), disc(static_cast<size_t>(side) * side);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i % 3 == 0 ? 200 : 40 + i % 17);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int dx = 2 * x - side, dy = 2 * y - side;
      disc[static_cast<size_t>(y) * side + x] = dx * dx + dy * dy < side * side * 3 / 4;
    }
  std::vector<unsigned char> work = image, mask = disc;
  for (auto _ : state) {
    state.PauseTiming();
    work = image;
    mask = disc;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        ccmCorrectBufferRGB(work.data(), mask.data(), w, h, side / 2, side / 2, side / 2 + side - 1,
                            side / 2 + side - 1, feather));
  }
  state.SetLabel(feather ? "largest feather" : "default feather");
}
BENCHMARK(BM_CorrectBufferRGB)
    ->Args({64, 0})
    ->Args({64, 1})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace redeye
} // namespace tessal
