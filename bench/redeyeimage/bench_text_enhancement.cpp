// Text enhancement with background removal on an A4 page scanned at 300
// dots per inch (2480 x 3508, 8.7 megapixels: paragraphs of text and a
// photo), in memory, one thread: the colour page and its grey
// version, each in the enhancing mode.
#include <benchmark/benchmark.h>

#include <cstring>

#include "redeyeimage/ColorImages.h"
#include "support/DocumentPage.h"

namespace tessal {
namespace redeyeimage {
namespace {

constexpr int kWidth = test::kA4Width, kHeight = test::kA4Height;

RR_Image& ColourPage() {
  static SmartPtr<RR_Image> image = [] {
    const test::Photo page = test::DocumentPage();
    SmartPtr<RR_Image> rgb(new RR_RGBImage(kWidth, kHeight, 300, 300, nullptr));
    std::memcpy(rgb->GetOutputRowPointer(0), page.rgb.data(), page.rgb.size());
    return rgb;
  }();
  return *image;
}

RR_Image& GreyPage() {
  static SmartPtr<RR_Image> image = ColourPage().ToGRAY(nullptr);
  return *image;
}

void BM_TextEnhBackgndRmvRGB(benchmark::State& state) {
  ColourPage();
  for (auto _ : state) benchmark::DoNotOptimize(ColourPage().TextEnhBackgndRmv(20, 180, 0, nullptr));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_TextEnhBackgndRmvGray(benchmark::State& state) {
  GreyPage();
  for (auto _ : state) benchmark::DoNotOptimize(GreyPage().TextEnhBackgndRmv(20, 180, 0, nullptr));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_TextEnhBackgndRmvRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextEnhBackgndRmvGray)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
