// AutoACE on a 24-megapixel bitmap made from a real photo, one thread.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bitmap/TessalInterface.h"
#include "support/BenchBitmaps.h"

namespace tessal {
namespace bitmap {
namespace {

void BM_AutoACE(benchmark::State& state) {
  const int bytesPerPixel = static_cast<int>(state.range(0));
  const test::TestBitmap& original = test::CameraBitmap(6000, 4000, bytesPerPixel);
  test::TestBitmap work = original;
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
} // namespace bitmap
} // namespace tessal
