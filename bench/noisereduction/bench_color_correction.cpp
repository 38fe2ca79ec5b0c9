// Colour correction of a 6000 x 4000 photo in place, one thread, 8 and 16
// bits, and the grey map for comparison. Rates count pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "noisereduction/ColorCorrection.h"
#include "support/Photos.h"

namespace tessal {
namespace noisereduction {
namespace {

// Times the three in-place correction calls on camera-size pixels derived from one cached photo.
// Because a call overwrites its input, each iteration copies the source into the work vector with
// the timer paused, so the copy stays out of the measured time. Loading and scaling the photo
// happens on first use, which also falls before the loop or inside a pause.
constexpr int kWidth = 6000, kHeight = 4000;

const std::vector<uint8_t>& Photo8() {
  static const std::vector<uint8_t> rgb = test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight).rgb;
  return rgb;
}

void CorrectRgb8(benchmark::State& state) {
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = Photo8();
    state.ResumeTiming();
    ColorCorrect8(kWidth, kHeight, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void CorrectRgb16(benchmark::State& state) {
  std::vector<uint16_t> photo(Photo8().size()), pixels;
  // A byte v becomes v * 257 plus an offset from 0 to 250, so equal bytes give differing 16-bit
  // samples: 100 at index 252 becomes 25700 + 1 = 25701.
  for (size_t i = 0; i < photo.size(); ++i) photo[i] = uint16_t(Photo8()[i] * 257 + (i % 251));
  for (auto _ : state) {
    state.PauseTiming();
    pixels = photo;
    state.ResumeTiming();
    ColorCorrect16(kWidth, kHeight, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void CorrectGray8(benchmark::State& state) {
  // The grey plane is simply the first 24,000,000 bytes of the interleaved RGB data, one per
  // pixel, with no luminance conversion.
  const std::vector<uint8_t> photo(Photo8().begin(), Photo8().begin() + size_t(kWidth) * kHeight);
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = photo;
    state.ResumeTiming();
    ColorCorrectGray8(kWidth, kHeight, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(CorrectRgb8)->Unit(benchmark::kMillisecond);
BENCHMARK(CorrectRgb16)->Unit(benchmark::kMillisecond);
BENCHMARK(CorrectGray8)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace noisereduction
} // namespace tessal
