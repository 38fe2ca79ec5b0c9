// The row scaler on a 6000 x 4000 RGB photo, one thread: area averaging to a
// quarter of the pixels (half each side), to a sixteenth and to 2560 x 1707
// (a ratio that is no integer), and the other methods at half size. Rates
// count input pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support/Photos.h"
#include "noisereduction/RowScaler.h"

namespace tessal {
namespace noisereduction {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const std::vector<uint8_t>& Photo8() {
  static const std::vector<uint8_t> rgb =
      test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight).rgb;
  return rgb;
}

const std::vector<uint16_t>& Photo16() {
  static const std::vector<uint16_t> rgb = [] {
    std::vector<uint16_t> wide(Photo8().size());
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint16_t(Photo8()[i] * 257);
    return wide;
  }();
  return rgb;
}

void ScaleRgb8(benchmark::State& state) {
  const int mode = int(state.range(0)), width = int(state.range(1)), height = int(state.range(2));
  std::vector<uint8_t> in = Photo8();
  std::vector<uint8_t> out(size_t(width) * height * 3);
  for (auto _ : state) {
    if (ScaleImage8(in.data(), kWidth, kHeight, 3, mode, out.data(), width, height) != 0)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void ScaleRgb16(benchmark::State& state) {
  const int mode = int(state.range(0)), width = int(state.range(1)), height = int(state.range(2));
  std::vector<uint16_t> in = Photo16();
  std::vector<uint16_t> out(size_t(width) * height * 3);
  for (auto _ : state) {
    if (ScaleImage16(in.data(), kWidth, kHeight, 3, mode, out.data(), width, height) != 0)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// {scale mode, output width, output height}: -1 averages, 1 bilinear, 0
// nearest.
BENCHMARK(ScaleRgb8)
    ->ArgNames({"mode", "w", "h"})
    ->Args({-1, 3000, 2000})
    ->Args({-1, 1500, 1000})
    ->Args({-1, 2560, 1707})
    ->Args({1, 3000, 2000})
    ->Args({0, 3000, 2000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScaleRgb16)->ArgNames({"mode", "w", "h"})->Args({-1, 3000, 2000})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace noisereduction
} // namespace tessal
