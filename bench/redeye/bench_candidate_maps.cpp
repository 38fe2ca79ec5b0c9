// The detector's candidate stages (redness map, marks, Lab marks, the a*
// map, both integral images and the three labellings) on the portrait
// enlarged to 12 and 24 megapixels, with red objects scattered over it (its
// flag and ribbons, and painted red discs of many sizes); then the fast
// verification of the candidates they give.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "redeye/CandidateFeatures.h"
#include "redeye/CandidateLabelling.h"
#include "support/Photos.h"

namespace tessal {
namespace redeye {
namespace {

// The portrait at width x height with 400 red discs of radius 2 to 40.
const test::Photo& RedPhoto(int width, int height) {
  static std::unique_ptr<test::Photo> photo;
  if (!photo || photo->width != width) {
    photo = std::make_unique<test::Photo>(test::ScalePhoto(test::LoadPhoto("grace_hopper.jpg"), width, height));
    unsigned state = 12345;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int disc = 0; disc < 400; ++disc) {
      const int r = 2 + static_cast<int>(next() % 39), cx = static_cast<int>(next() % width);
      const int cy = static_cast<int>(next() % height);
      const uint8_t red = static_cast<uint8_t>(150 + next() % 100), green = static_cast<uint8_t>(next() % 60);
      for (int y = std::max(0, cy - r); y <= std::min(height - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(width - 1, cx + r); ++x) {
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
          uint8_t* p = &photo->rgb[3 * (static_cast<size_t>(y) * width + x)];
          p[0] = red, p[1] = green, p[2] = green;
        }
    }
  }
  return *photo;
}

struct Stages {
  cImage marks;
  CRectLink link;
  std::unique_ptr<IntegralValue[]> redness, a;
  explicit Stages(const test::Photo& photo) : marks(photo.height, photo.width, static_cast<unsigned char>(0)) {
    IntegralValue *r = nullptr, *ia = nullptr;
    MarkAndLabelCandidates(photo.rgb.data(), photo.width, photo.height, &marks, &link, 4, 128,
                           ContrastMarking::SemiMode, r, ia);
    redness.reset(r);
    a.reset(ia);
  }
};

void BM_MapAndLabel(benchmark::State& state) {
  const test::Photo& photo = RedPhoto(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int candidates = 0;
  for (auto _ : state) {
    Stages stages(photo);
    candidates = stages.link.GetRectNum();
    benchmark::DoNotOptimize(stages.marks.p);
  }
  state.counters["candidates"] = candidates;
  state.SetLabel(std::to_string(photo.width * photo.height / 1000000) + " MP");
}

void BM_FastVerification(benchmark::State& state) {
  const test::Photo& photo = RedPhoto(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Stages stages(photo);
  int passing = 0;
  for (auto _ : state) {
    passing = 0;
    for (CRectComp* c = stages.link.GetHeader(); c; c = c->next)
      passing += SingleEyeFastVerify(c, photo.rgb.data(), photo.width, photo.height, stages.redness.get(),
                                     stages.a.get());
  }
  state.counters["candidates"] = stages.link.GetRectNum();
  state.counters["passing"] = passing;
}

BENCHMARK(BM_MapAndLabel)->Args({4000, 3000})->Args({6000, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastVerification)->Args({4000, 3000})->Args({6000, 4000})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace redeye
} // namespace tessal
