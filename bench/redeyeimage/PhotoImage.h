// The photo the red-eye library's benchmarks work on: coffee.png scaled to
// camera size (6000 x 4000, 24 megapixels), as an in-memory RGB image
// built once, and a loop that times one operation on it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "redeyeimage/ColorImages.h"
#include "support/Photos.h"

namespace tessal {
namespace redeyeimage {

constexpr int kWidth = 6000, kHeight = 4000;

inline RR_Image& Photo() {
  static SmartPtr<RR_Image> image = [] {
    const test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight);
    SmartPtr<RR_Image> rgb(new RR_RGBImage(kWidth, kHeight, 72, 72, nullptr));
    std::memcpy(rgb->GetOutputRowPointer(0), photo.rgb.data(), photo.rgb.size());
    return rgb;
  }();
  return *image;
}

// Times `operation` on the photo; pixels per second.
inline void RunOnPhoto(benchmark::State& state, SmartPtr<RR_Image> (*operation)(RR_Image&)) {
  Photo();
  for (auto _ : state) benchmark::DoNotOptimize(operation(Photo()));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace redeyeimage
} // namespace tessal
