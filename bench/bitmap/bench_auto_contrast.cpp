// AutoACE on a 24-megapixel bitmap made from a real photo, one thread.
#include <benchmark/benchmark.h>

#include <cstring>

#include "support/BenchBitmaps.h"
#include "bitmap/TessalInterface.h"

namespace tessal {
namespace {

void BM_AutoACE(benchmark::State& state) {
  const int bytesPerPixel = static_cast<int>(state.range(0));
  const testing::TestBitmap& original = testing::CameraBitmap(6000, 4000, bytesPerPixel);
  testing::TestBitmap work = original;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), original.pixels().data(), original.pixels().size());
    state.ResumeTiming();
    AutoACE(work.data(), work.info());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_AutoACE)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tessal
