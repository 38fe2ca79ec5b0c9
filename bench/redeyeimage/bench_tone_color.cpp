// Colour conversions and tone operations of the red-eye image library on a
// 6000 x 4000 photo in memory, one thread: table operations, RGB to grey,
// CMYK, lightness-hue-chroma and YCbCr, and histogram equalisation.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "PhotoImage.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RGB2YCCTor.h"

namespace tessal {
namespace redeyeimage {
namespace {

void BM_ToneAdj(benchmark::State& s) {
  RunOnPhoto(s, [](RR_Image& p) { return p.ToneAdj(1.2, 1.1, 10, 240, nullptr); });
}
void BM_BrightContrastAdj(benchmark::State& s) {
  RunOnPhoto(s, [](RR_Image& p) { return p.BrightContrastAdj(20, 10, nullptr); });
}
void BM_ToGRAY(benchmark::State& s) { RunOnPhoto(s, [](RR_Image& p) { return p.ToGRAY(nullptr); }); }
void BM_ToCMYK(benchmark::State& s) { RunOnPhoto(s, [](RR_Image& p) { return p.ToCMYK(nullptr); }); }
void BM_ToLHC(benchmark::State& s) { RunOnPhoto(s, [](RR_Image& p) { return p.ToLHC(nullptr); }); }
void BM_HistogramEq(benchmark::State& s) { RunOnPhoto(s, [](RR_Image& p) { return p.HistogramEq(nullptr); }); }

void BM_RgbToYcc(benchmark::State& state) {
  // Called once ahead of the loop, so that whatever Photo() has to set up on its first call stays
  // out of the measured time.
  Photo();
  RR_RGB2YCCTor converter;
  // One row of three bytes per pixel, 6000 x 3 = 18000 bytes, is allocated before timing and
  // overwritten by every row, so no allocation for the output enters the measurement.
  std::vector<unsigned char> row(size_t(kWidth) * 3);
  for (auto _ : state)
    for (int y = 0; y < kHeight; ++y) converter.rgb_ycc_row(Photo().GetInputRowPointer(y), row.data(), kWidth);
  // Items are pixels: one iteration converts the whole photo, 6000 x 4000 = 24 million of them.
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_ToneAdj)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrightContrastAdj)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToGRAY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToCMYK)->Unit(benchmark::kMillisecond)->UseRealTime();
// Iterations(1) stops the benchmark library from choosing its own repeat count, so this time is
// one single pass over the photo, not an average like its neighbours'.
BENCHMARK(BM_ToLHC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HistogramEq)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RgbToYcc)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
