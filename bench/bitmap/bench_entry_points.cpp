// Every bitmap entry point on bitmaps of 1.5, 6 and 24 megapixels made from
// a real photo, one thread: the first argument is the pixel size in bytes,
// the second the width (the height is two thirds of it), so that the cost's
// growth with the size shows. Each iteration starts from the original pixels
// and header.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bitmap/TessalInterface.h"
#include "support/BenchBitmaps.h"

namespace tessal {
namespace bitmap {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Pixel sizes 3 and 4 at 1.5, 6 and 24 megapixels.
void CameraSizes(benchmark::internal::Benchmark* b) { b->ArgsProduct({{3, 4}, {1500, 3000, 6000}}); }

template <typename Call>
void RunEntryPoint(benchmark::State& state, Call call) {
  const int bytesPerPixel = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = width / 3 * 2;
  const test::TestBitmap& original = test::CameraBitmap(width, height, bytesPerPixel);
  test::TestBitmap work = original;
  const BITMAPINFO header = *work.info();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), original.pixels().data(), original.pixels().size());
    *work.info() = header;
    state.ResumeTiming();
    call(work.data(), work.info());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

void Entry(benchmark::State& state, TessalBitmapEntryPoint entry) { RunEntryPoint(state, entry); }

void EntryWithAngle(benchmark::State& state, int angle) {
  RunEntryPoint(state, [angle](BYTE* data, BITMAPINFO* info) { Rotate(angle, data, info); });
}

#define TESSAL_BENCH_ENTRY(name)                                                                   \
  BENCHMARK_CAPTURE(Entry, name, name)                                                             \
      ->Apply(CameraSizes)                                                                         \
      ->Unit(benchmark::kMillisecond)                                                              \
      ->UseRealTime()

TESSAL_BENCH_ENTRY(ColorHue);
TESSAL_BENCH_ENTRY(ColorSaturation);
TESSAL_BENCH_ENTRY(ColorTemperature);
TESSAL_BENCH_ENTRY(FadeRestore);
TESSAL_BENCH_ENTRY(ConvertToGrayscale);
TESSAL_BENCH_ENTRY(AutoLACE_Ivro_Ivro);
TESSAL_BENCH_ENTRY(AutoLACE_Ivro_Kesk);
TESSAL_BENCH_ENTRY(SoftGlow);
TESSAL_BENCH_ENTRY(Sepia);
TESSAL_BENCH_ENTRY(Antique);
TESSAL_BENCH_ENTRY(Posterize);
TESSAL_BENCH_ENTRY(Metallic);
TESSAL_BENCH_ENTRY(Solarize);
TESSAL_BENCH_ENTRY(Litho);
TESSAL_BENCH_ENTRY(MirrorHorizontal);
TESSAL_BENCH_ENTRY(MirrorVertical);

// The strength estimate picks 0 for the sample photo, where the local
// contrast entry points stop after the estimate; the operations themselves
// at the strongest setting the estimate can pick.
void LaceAtStrength128(benchmark::State& state, BOOL (*apply)(int, int, BYTE*, BITMAPINFO*)) {
  RunEntryPoint(state, [apply](BYTE* data, BITMAPINFO* info) { apply(128, 192, data, info); });
}
BENCHMARK_CAPTURE(LaceAtStrength128, ApplyLACE_Ivro, CWindowsTessal::ApplyLACE_Ivro)
    ->Apply(CameraSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LaceAtStrength128, ApplyLACE_Kesk, CWindowsTessal::ApplyLACE_Kesk)
    ->Apply(CameraSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The placeholders change nothing, so the bitmap needs no restoring.
void Placeholder(benchmark::State& state, TessalBitmapEntryPoint entry) {
  test::TestBitmap work = test::CameraBitmap(kWidth, kHeight, 3);
  for (auto _ : state) {
    entry(work.data(), work.info());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK_CAPTURE(Placeholder, Oilify, Oilify);
BENCHMARK_CAPTURE(Placeholder, RotateFlip,
                  [](BYTE* d, BITMAPINFO* i) { RotateFlip(CWindowsTessal::Rotate90FlipNone, d, i); });

BENCHMARK_CAPTURE(EntryWithAngle, Rotate90, 90)
    ->Apply(CameraSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(EntryWithAngle, Rotate180, 180)
    ->Apply(CameraSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(EntryWithAngle, Rotate270, 270)
    ->Apply(CameraSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace bitmap
} // namespace tessal
