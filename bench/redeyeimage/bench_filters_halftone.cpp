// Neighbourhood filters and halftoning of the red-eye image library on a
// 6000 x 4000 photo in memory, one thread: the 3 x 3 convolution and
// median, Floyd-Steinberg diffusion, ordered dithering against an 8 x 8
// Bayer matrix, the edge-adaptive dither and the partial-dot diffusion.
#include <benchmark/benchmark.h>

#include <string>

#include "PhotoImage.h"
#include "support/TempFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

void BM_Convolv3(benchmark::State& s) {
  RunOnPhoto(s, [](RR_Image& p) {
    float box[9] = {1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f, 1 / 9.f};
    return p.Convolv(box, 3, nullptr);
  });
}
void BM_MedianFilt3(benchmark::State& s) { RunOnPhoto(s, [](RR_Image& p) { return p.MedianFilt(3, nullptr); }); }

// An 8 x 8 Bayer matrix on the 0..255 scale in all four planes.
const char* BayerFile() {
  static const test::TempFolder folder;
  static const std::string path = [] {
    const std::string file = folder.File("bayer8.dmf");
    std::string text = "DMF 8 x 8 Bayer\n8 8\n";
    for (int p = 0; p < 4; ++p)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          int v = 0;
          for (int bit = 0, xx = x, yy = y ^ x; bit < 3; ++bit, xx >>= 1, yy >>= 1)
            v = (v << 2) | ((yy & 1) << 1) | (xx & 1);
          text += std::to_string(v * 4 + 2) + (x == 7 ? "\n" : " ");
        }
    test::WriteText(file, text);
    return file;
  }();
  return path.c_str();
}

void BM_FSErrorDiffusion(benchmark::State& s) {
  RunOnPhoto(s, [](RR_Image& p) { return p.FSErrorDiffusion(nullptr, nullptr); });
}
void BM_Dither(benchmark::State& s) {
  BayerFile();
  RunOnPhoto(s, [](RR_Image& p) { return p.Dither(BayerFile(), nullptr); });
}
void BM_TesminDither(benchmark::State& s) {
  BayerFile();
  RunOnPhoto(s, [](RR_Image& p) { return p.TesminDither(BayerFile(), nullptr, nullptr, 0.5f, nullptr); });
}
void BM_PartialDotErrorDiffusion(benchmark::State& s) {
  BayerFile();
  RunOnPhoto(s, [](RR_Image& p) { return p.PartialDotErrorDiffusion(BayerFile(), nullptr, nullptr); });
}

BENCHMARK(BM_Convolv3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MedianFilt3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FSErrorDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dither)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TesminDither)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartialDotErrorDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
