// doNoiseReduction -M file to file at 24 megapixels, one thread: a JPEG of
// a real photo with seeded noise in, TIFF out. peak_MB is the most memory
// the call added to the process, measured in a child process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "noisereduction/ImageFiles.h"
#include "noisereduction/NoiseReduction.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

// A noisy 6000 x 4000 JPEG, written once.
const std::string& NoisyJpeg(const test::TempFolder& folder) {
  static const std::string path = [&] {
    const std::string file = folder.File("noisy24.jpg");
    test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), 6000, 4000);
    // An empty pixel buffer means the photo could not be loaded; aborting here keeps a run from
    // timing a blank image.
    if (photo.rgb.empty()) {
      std::fprintf(stderr, "cannot read coffee.png\n");
      std::abort();
    }
    // The fixed seed repeats the same noise on each run, so timings compare like with like.
    std::mt19937 generator(12345);
    std::normal_distribution<float> noise(0.0f, 10.0f);
    for (uint8_t& v : photo.rgb) {
      const float n = static_cast<float>(v) + noise(generator);
      // Clamps before the cast, since converting an out-of-range float to uint8_t is undefined.
      // Adding 0.5 rounds to nearest: 96.8 becomes 97.3 and is stored as 97.
      v = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n + 0.5f);
    }
    std::unique_ptr<NR_JPGWriter> writer(new NR_JPGWriter(file.c_str()));
    if (!writer->WriteNextImageInfo(photo.width, photo.height, 8, Ulx_RGB, 300, 300)) std::abort();
    for (int r = 0; r < photo.height; ++r)
      if (!writer->WriteNextRow(photo.rgb.data() + static_cast<size_t>(r) * photo.width * 3)) std::abort();
    return file;
  }();
  return path;
}

// Resident memory of the calling process in kilobytes, or 0 if it cannot be read.
long ResidentKB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  // statm counts pages: with 4096-byte pages, 1000 pages give 4000 KB, the unit ru_maxrss has on
  // Linux.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Denoise(const std::string& in, const std::string& out) {
  // The tool takes writable char pointers, so it gets copies and the caller's strings stay const.
  std::string i = in, o = out, mode = "-M";
  return doNoiseReduction(&i[0], &o[0], &mode[0]);
}

// Returns -1 when the pipe cannot be made or the child ends without sending a figure.
double PeakMB(const std::string& in, const std::string& out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Taken after the fork, so that pages inherited from the parent are subtracted from the peak.
    const long before = ResidentKB();
    if (Denoise(in, out) != 0) _exit(1);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = (usage.ru_maxrss - before) / 1024.0;
    if (write(fds[1], &mb, sizeof mb) != sizeof mb) _exit(1);
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(0);
  }
  // While the parent held this end open, read would never see end of file from a child that
  // failed.
  close(fds[1]);
  double mb = -1;
  if (read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return mb;
}

void BM_DoNoiseReductionJpegToTiff(benchmark::State& state) {
  test::TempFolder folder;
  const std::string& in = NoisyJpeg(folder);
  const std::string out = folder.File("out.tif");
  for (auto _ : state)
    if (Denoise(in, out) != 0) state.SkipWithError("doNoiseReduction failed");
  state.counters["megapixels"] = 24;
  // Runs after the timed loop, so this extra pass does not count in the time.
  state.counters["peak_MB"] = PeakMB(in, out);
}

BENCHMARK(BM_DoNoiseReductionJpegToTiff)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace noisereduction
} // namespace tessal
