// denoiseYCCVer6 on a real photo scaled to 12 and 24 megapixels with seeded
// Gaussian noise of sigma 10, one thread, per strength mode. peak_MB is the
// most memory the call added to the process (its pyramid, work planes and
// temporaries), measured in a child process so that one case's high-water
// mark does not hide another's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "support/Photos.h"
#include "noisereduction/ColorTransforms.h"
#include "noisereduction/DenoiseParameters.h"
#include "noisereduction/DenoisePipeline.h"
#include "noisereduction/FloatPlanes.h"

namespace tessal {
namespace noisereduction {
namespace {

// Builds a noisy photo, turns it into float planes, times the denoiser on them, then runs it once
// more in a forked child to learn its memory growth. The fixed seed gives each run the same noise
// sequence, and an unreadable photo aborts the program. Prepare comes before every denoiser call,
// so each starts from fresh parameters and pixels.
std::vector<uint8_t> NoisyPhoto(int width, int height) {
  const test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), width, height);
  if (photo.rgb.empty()) {
    std::fprintf(stderr, "cannot read coffee.png\n");
    std::abort();
  }
  std::vector<uint8_t> rgb = photo.rgb;
  std::mt19937 generator(12345);
  std::normal_distribution<float> noise(0.0f, 10.0f);
  for (uint8_t& v : rgb) {
    const float n = static_cast<float>(v) + noise(generator);
    v = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n + 0.5f);
  }
  return rgb;
}

// The buffers stay empty until the first Prepare and are then reused, so one instance must keep to
// a single image size.
struct Planes {
  imPara im{};
  DNPara DN{};
  FloatBuffer Y, Cb, Cr;
};

void Prepare(Planes* p, const std::vector<uint8_t>& rgb, int width, int height, int mode) {
  getDefaultDNparaVer6(&p->DN, mode);
  p->im.width = width;
  p->im.height = height;
  // The correction receives both the mode's defaults and the image size, so both are set first;
  // the plane size below then depends on the resulting BDH.
  correctDNparaVer6(&p->DN, &p->im);
  size_t count = 0;
  planeFloatCount(width, height, p->DN.BDH, &count);
  if (!p->Y) {
    p->Y = FloatBuffer(count);
    p->Cb = FloatBuffer(count);
    p->Cr = FloatBuffer(count);
  }
  // The image begins BDH rows into each plane: a BDH of 8 at width 4000 would skip 32,000 floats.
  // The denoiser is handed the plane's start, not the image's.
  const size_t spare = static_cast<size_t>(p->DN.BDH) * width;
  charRGB2floatYCbCrV5(rgb.data(), p->Y.data() + spare, p->Cb.data() + spare, p->Cr.data() + spare, &p->im);
}

long ResidentKB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  // The second statm field counts pages, so with 4096-byte pages 1000 of them give 4000 KB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One call in a child process: the growth of its high-water mark over what
// it held when it started.
double PeakMB(Planes* p, const std::vector<uint8_t>& rgb, int width, int height, int mode) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Prepare(p, rgb, width, height, mode);
    // Read after Prepare, so the filled planes belong to the baseline and are not charged to the
    // denoiser.
    const long before = ResidentKB();
    denoiseYCCVer6(p->Y.data(), p->Cb.data(), p->Cr.data(), &p->im, &p->DN);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, the unit of ResidentKB.
    const double mb = (usage.ru_maxrss - before) / 1024.0;
    if (write(fds[1], &mb, sizeof mb) != sizeof mb) _exit(1);
    _exit(0);
  }
  // With the parent's write end closed, a child that dies before writing makes read return end of
  // file instead of blocking, and the result is -1.
  close(fds[1]);
  double mb = -1;
  if (read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return mb;
}

void BM_DenoiseYCC(benchmark::State& state, int width, int height, int mode) {
  const std::vector<uint8_t> rgb = NoisyPhoto(width, height);
  Planes planes;
  // Allocates the planes before the loop; later calls only refill them.
  Prepare(&planes, rgb, width, height, mode);
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(&planes, rgb, width, height, mode);
    state.ResumeTiming();
    denoiseYCCVer6(planes.Y.data(), planes.Cb.data(), planes.Cr.data(), &planes.im, &planes.DN);
    benchmark::DoNotOptimize(planes.Y.data());
  }
  state.counters["megapixels"] = width * static_cast<double>(height) / 1e6;
  // Runs after the timed loop, so it adds nothing to the reported time.
  state.counters["peak_MB"] = PeakMB(&planes, rgb, width, height, mode);
}

// The last argument is the strength mode passed to getDefaultDNparaVer6.
BENCHMARK_CAPTURE(BM_DenoiseYCC, 12MP_low, 4000, 3000, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_DenoiseYCC, 12MP_medium, 4000, 3000, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_DenoiseYCC, 12MP_high, 4000, 3000, 3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_DenoiseYCC, 24MP_low, 6000, 4000, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_DenoiseYCC, 24MP_medium, 6000, 4000, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_DenoiseYCC, 24MP_high, 6000, 4000, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace noisereduction
} // namespace tessal
