// Neighbourhood filters of the red-eye image library on a 6000 x 4000
// photo in memory, one thread: the 3 x 3 convolution and median.
#include <benchmark/benchmark.h>

#include "PhotoImage.h"

namespace tessal {
namespace redeyeimage {
namespace {

void Run(benchmark::State& state, SmartPtr<RR_Image> (*operation)(RR_Image&)) {
  Photo();
  for (auto _ : state) benchmark::DoNotOptimize(operation(Photo()));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_Convolv3(benchmark::State& s) {
  Run(s, [](RR_Image& p) {
    float box[9] = {1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f};
    return p.Convolv(box, 3, nullptr);
  });
}
void BM_MedianFilt3(benchmark::State& s) { Run(s, [](RR_Image& p) { return p.MedianFilt(3, nullptr); }); }

BENCHMARK(BM_Convolv3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MedianFilt3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
