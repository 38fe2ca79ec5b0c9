// Scaling and document page analysis of the red-eye image library, one
// thread: a 6000 x 4000 photo scaled to half its size, and an A4 page
// scanned at 300 dots per inch analysed in each mode.
#include <benchmark/benchmark.h>

#include <cstring>

#include "redeyeimage/ColorImages.h"
#include "support/Photos.h"

namespace tessal {
namespace redeyeimage {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;

RR_Image& Photo() {
  static SmartPtr<RR_Image> image = [] {
    const test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight);
    SmartPtr<RR_Image> rgb(new RR_RGBImage(kWidth, kHeight, 72, 72, nullptr));
    std::memcpy(rgb->GetOutputRowPointer(0), photo.rgb.data(), photo.rgb.size());
    return rgb;
  }();
  return *image;
}

void BM_Scale2SizeHalf(benchmark::State& state) {
  Photo();
  for (auto _ : state) benchmark::DoNotOptimize(Photo().Scale2Size(kHeight / 2, kWidth / 2));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_Scale2SizeHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
