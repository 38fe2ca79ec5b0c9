// Edge detection and rotation of the red-eye image library on a 6000 x 4000
// photo in memory, one thread: the edge map of the colour and grey images,
// the quarter turn (a copy turned in its own buffer, and the turn of the
// buffer alone) and a rotation by half a radian.
#include <benchmark/benchmark.h>

#include <cstring>

#include "PhotoImage.h"
#include "redeyeimage/ColorImages.h"

namespace tessal {
namespace redeyeimage {
namespace {

RR_Image& GreyPhoto() {
  static SmartPtr<RR_Image> image = Photo().ToGRAY(nullptr);
  return *image;
}

void Run(benchmark::State& state, RR_Image& (*source)(), SmartPtr<RR_Image> (*operation)(RR_Image&)) {
  source();
  for (auto _ : state) benchmark::DoNotOptimize(operation(source()));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_EdgeDetectRGB(benchmark::State& s) {
  Run(s, Photo, [](RR_Image& p) { return p.EdgeDetect(nullptr); });
}
void BM_EdgeDetectGRAY(benchmark::State& s) {
  Run(s, GreyPhoto, [](RR_Image& p) { return p.EdgeDetect(nullptr); });
}
void BM_EdgeDetectGRAYTwoImages(benchmark::State& state) {
  RR_GRAYImage& grey = static_cast<RR_GRAYImage&>(GreyPhoto());
  RR_GRAYImage edges(kWidth, kHeight, 72, 72, nullptr), codes(kWidth, kHeight, 72, 72, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(grey.EdgeDetect(&edges, &codes));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
void BM_RotateQuarterTurn(benchmark::State& s) {
  Run(s, Photo, [](RR_Image& p) { return p.Rotate(1.5707963); });
}
void BM_RotateHalfRadian(benchmark::State& s) {
  Run(s, Photo, [](RR_Image& p) { return p.Rotate(0.5); });
}
// The turn of the buffer alone, back and forth on one copy.
void BM_Rotate90InPlace(benchmark::State& state) {
  SmartPtr<RR_Image> copy = Photo().Copy(nullptr, nullptr);
  int direction = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(copy->Rotate90(direction));
    direction = -direction;
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_EdgeDetectRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EdgeDetectGRAY)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EdgeDetectGRAYTwoImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateQuarterTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate90InPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateHalfRadian)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
