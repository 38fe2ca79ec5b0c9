// Scaling and document page analysis of the red-eye image library, one
// thread: a 6000 x 4000 photo scaled to half its size, and an A4 page
// scanned at 300 dots per inch analysed in each mode.
#include <benchmark/benchmark.h>

#include <cstring>

#include "PhotoImage.h"
#include "redeyeimage/ColorImages.h"
#include "support/DocumentPage.h"

namespace tessal {
namespace redeyeimage {
namespace {

void BM_Scale2SizeHalf(benchmark::State& state) {
  Photo();
  for (auto _ : state) benchmark::DoNotOptimize(Photo().Scale2Size(kHeight / 2, kWidth / 2));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_Scale2SizeHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page in colour, and in grey as the scanner's grey mode would give.
RR_Image& Page(bool colour) {
  static const test::Photo page = test::DocumentPage();
  static SmartPtr<RR_Image> rgb, grey;
  SmartPtr<RR_Image>& image = colour ? rgb : grey;
  if (image == nullptr) {
    image = new RR_RGBImage(page.width, page.height, 300, 300, nullptr);
    std::memcpy(image->GetOutputRowPointer(0), page.rgb.data(), page.rgb.size());
    if (!colour) image = image->ToGRAY(nullptr);
  }
  return *image;
}

// Modes 0 to 3 with the settings of a 300 dpi scan: colour above chroma
// 15, edges above 40, characters of 10 pixels to 60 rows, big sub-blobs
// over 200 pixels.
void PageAnalysis(benchmark::State& state, bool colour) {
  RR_Image& page = Page(colour);
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SmartPtr<RR_Image> out0, out1;
    if (!page.PageAnalProc(mode, 15, 40, 10, 60, 200, out0, out1, nullptr, nullptr))
      state.SkipWithError("PageAnalProc failed");
    benchmark::DoNotOptimize(out0);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(page.GetWidth()) * page.GetHeight());
}

void BM_PageAnalProcRGB(benchmark::State& state) { PageAnalysis(state, true); }
void BM_PageAnalProcGRAY(benchmark::State& state) { PageAnalysis(state, false); }

BENCHMARK(BM_PageAnalProcRGB)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageAnalProcGRAY)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
