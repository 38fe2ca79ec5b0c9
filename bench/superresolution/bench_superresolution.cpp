// The super-resolution library's hot operations on a 24-megapixel frame made
// from a real photo, one thread: pyramid reduction, EXPAND, a 7-tap
// symmetric filter, a 5 x 5 box sum and packed RGB to YUV.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "superresolution/superresolution.h"
#include "support/Photos.h"

namespace tessal {
namespace superresolution {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A null result means success. On an error the library's message stack is printed and freed, then
// the program aborts, so no benchmark goes on to time an image that was not allocated or filled.
void Check(VP_ERROR* err) {
  if (err == nullptr) return;
  vp_print_errstack(err);
  vp_free_errstack(err);
  std::abort();
}

// coffee.png scaled to 6000 x 4000 as a packed RGB image and its luminance
// as a float plane (border 10, as the super-resolution driver uses).
struct Frame {
  // Both images are allocated by the constructor and kept for the rest of the program, since the
  // benchmarks share them through TheFrame().
  VP_STRUCT_COLORIMG rgb{};
  VP_STRUCT_FIMG luminance{};
  Frame() {
    const test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight);
    if (photo.rgb.empty()) {
      std::fprintf(stderr, "cannot read coffee.png\n");
      std::abort();
    }
    Check(vp_alloc_colorimg(&rgb, kWidth, kHeight, 10, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8));
    // The photo is tightly packed, so row y starts at byte y x 18000, while the library's image
    // has a border and is addressed through its row pointers. One memcpy over the whole image
    // would assume that both layouts agree.
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(rgb.ptr[y], photo.rgb.data() + static_cast<size_t>(y) * kWidth * 3, kWidth * 3);
    // A temporary banded image keeps Y, U and V in separate planes, so that band 0 can be handed
    // on alone as a byte image and converted to float.
    VP_STRUCT_COLORIMG yuv{};
    Check(
        vp_alloc_colorimg(&yuv, kWidth, kHeight, 10, VP_IMGTYPE_YUV | VP_IMGTYPE_UINT8 | VP_IMGTYPE_BANDED));
    Check(vp_convert_img(&yuv, &rgb));
    Check(vp_alloc_fimg(&luminance, kWidth, kHeight, 10));
    Check(vp_convert_bf(&luminance, reinterpret_cast<VP_STRUCT_BIMG*>(&yuv.band[0])));
    Check(vp_free_colorimg(&yuv));
  }
};

// The frame is built on the first call and reused afterwards. Callers reach it before their timed
// loops, which keeps loading and scaling the photo out of the results.
const Frame& TheFrame() {
  static const Frame frame;
  return frame;
}

const VP_FFILTER_SYM* Binomial() {
  const VP_FFILTER_SYM* filter = nullptr;
  Check(vp_fil_fsym_def(0, &filter));
  return filter;
}

void CopyLuminance(VP_STRUCT_FIMG* dst) { Check(vp_copy_fimg(dst, &TheFrame().luminance)); }

void BM_ReducePyramidLevels0To5(benchmark::State& state) {
  VP_FPYR pyr{};
  Check(vp_alloc_fpyr(pyr, 0, 5, kWidth, kHeight, 10));
  CopyLuminance(&pyr[0]);
  for (auto _ : state) {
    // Level 0 is filled once before the loop and serves as the source each time, so every
    // iteration repeats the same reductions into levels 1 to 5.
    Check(vp_reduce_fpyr_sym(pyr, Binomial(), 0, 5));
    benchmark::DoNotOptimize(pyr[5].ptr[0][0]);
  }
  Check(vp_free_fpyr(pyr, 0, 5));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ReducePyramidLevels0To5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpandFrom3000x2000(benchmark::State& state) {
  VP_FPYR pyr{};
  Check(vp_alloc_fpyr(pyr, 0, 1, kWidth, kHeight, 10));
  CopyLuminance(&pyr[0]);
  // Fills level 1, the input of the timed EXPAND, which then overwrites level 0.
  Check(vp_reduce_fpyr_sym(pyr, Binomial(), 0, 1));
  for (auto _ : state) {
    Check(vp_expand_sym_f(&pyr[1], &pyr[0], Binomial(), 1));
    benchmark::DoNotOptimize(pyr[0].ptr[0][0]);
  }
  Check(vp_free_fpyr(pyr, 0, 1));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ExpandFrom3000x2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The flow smoothing's filter: a Gaussian of sigma 1.2 over 7 taps, in place
// through a scratch image of the caller's.
void BM_SymmetricFilter7Taps(benchmark::State& state) {
  VP_FFILTER_SYM gauss{};
  Check(vp_alloc_ffil_sym(&gauss, 7));
  gauss.scale = 0;
  // The weights are exp(-i*i / 2.88): 1 in the middle, then about 0.707, 0.249 and 0.044 on either
  // side. They are not normalised; scale collects their sum, about 3.0, instead.
  for (int i = -3; i <= 3; ++i) {
    gauss.taps[i + 3] = static_cast<float>(std::exp(-(i * i) / (2 * 1.2 * 1.2)));
    gauss.scale += gauss.taps[i + 3];
  }
  VP_STRUCT_FIMG img{}, scratch{};
  Check(vp_alloc_fimg(&img, kWidth, kHeight, 10));
  Check(vp_alloc_fimg(&scratch, kWidth, kHeight, 10));
  CopyLuminance(&img);
  for (auto _ : state) {
    // Source and destination are the same image and it is not refilled, so each iteration smooths
    // the result of the one before.
    Check(vp_fili_sym_f(&img, &gauss, &scratch, &img));
    benchmark::DoNotOptimize(img.ptr[0][0]);
  }
  Check(vp_free_fimg(&scratch));
  Check(vp_free_fimg(&img));
  Check(vp_free_ffil_sym(&gauss));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SymmetricFilter7Taps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The flow's window sums: a 5 x 5 box with the caller's scratch images.
void BM_BoxSum5x5(benchmark::State& state) {
  VP_STRUCT_FIMG in{}, out{}, scratch{}, row{};
  Check(vp_alloc_fimg(&in, kWidth, kHeight, 10));
  Check(vp_alloc_fimg(&out, kWidth, kHeight, 10));
  Check(vp_alloc_fimg(&scratch, kWidth, kHeight, 10));
  // This scratch image is a single row without a border, unlike the full-size scratch above.
  Check(vp_alloc_fimg(&row, kWidth, 1, 0));
  CopyLuminance(&in);
  for (auto _ : state) {
    Check(vp_boxcar_2d_noscale_f(&in, 5, 5, &scratch, &row, &out));
    benchmark::DoNotOptimize(out.ptr[0][0]);
  }
  for (VP_STRUCT_FIMG* img : {&row, &scratch, &out, &in}) Check(vp_free_fimg(img));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BoxSum5x5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackedRgbToYuv(benchmark::State& state) {
  VP_STRUCT_COLORIMG yuv{};
  // Without the banded flag the output is packed, so this times a different layout from the
  // conversion in Frame.
  Check(vp_alloc_colorimg(&yuv, kWidth, kHeight, 10, VP_IMGTYPE_YUV | VP_IMGTYPE_UINT8));
  const VP_STRUCT_COLORIMG* rgb = &TheFrame().rgb;
  for (auto _ : state) {
    Check(vp_convert_img(&yuv, rgb));
    benchmark::DoNotOptimize(yuv.ptr[0]);
  }
  Check(vp_free_colorimg(&yuv));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PackedRgbToYuv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace superresolution
} // namespace tessal
