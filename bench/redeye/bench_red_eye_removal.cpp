// Automatic red-eye removal on a 24-megapixel portrait (the sample portrait
// with red pupils painted in, scaled to 4524 x 5304): detection and
// recolouring in memory, the whole tool file to file, and the plain JPEG
// decode and quality-100 encode it is measured against. The file-to-file
// run also reports the peak memory of a child process that does only that.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "redeye/Classifier.h"
#include "redeye/DetectionDrivers.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/ImageFiles.h"
#include "support/RedEyePortrait.h"
#include "tessal.h"

namespace tessal {
namespace redeye {
namespace {

constexpr double kScale = 8.836; // 512 x 600 to 4524 x 5302: 24 megapixels

const test::Photo& Portrait() {
  // Pupils of about half the iris.
  static const test::Photo photo = test::MakeRedEyePortrait(kScale, 4.4 * kScale).photo;
  return photo;
}

// The portrait as a JPEG file of quality 95 in the temporary folder,
// removed at exit.
struct PortraitJpeg {
  std::string path = "/tmp/tessal-bench-red-eyes-" + std::to_string(getpid()) + ".jpg";
  PortraitJpeg() {
    const test::Photo& p = Portrait();
    stbi_write_jpg(path.c_str(), p.width, p.height, 3, p.rgb.data(), 95);
  }
  ~PortraitJpeg() { std::remove(path.c_str()); }
};

const std::string& PortraitFile() {
  static const PortraitJpeg file;
  return file.path;
}

std::string OutputFile() { return "/tmp/tessal-bench-red-eyes-out-" + std::to_string(getpid()) + ".jpg"; }

void BM_AutoRedeyeRemove24MP(benchmark::State& state) {
  const test::Photo& p = Portrait();
  std::vector<unsigned char> work;
  RealClassifier classifier;
  InitialClassifier(&classifier);
  int eyes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work = p.rgb;
    state.ResumeTiming();
    benchmark::DoNotOptimize(AutoRedeyeRemove(&classifier, work.data(), p.width, p.height, eyes));
  }
  state.counters["eyes"] = eyes;
}
BENCHMARK(BM_AutoRedeyeRemove24MP)->Unit(benchmark::kMillisecond);

// A fresh run of this program with the two paths in the environment runs
// the tool once and ends before main, so that its peak memory is the
// tool's alone (a forked child would count the parent's pages too).
constexpr const char* kChildInput = "TESSAL_BENCH_RED_EYE_IN";
constexpr const char* kChildOutput = "TESSAL_BENCH_RED_EYE_OUT";

bool RunAsChildIfAsked() {
  const char* in = std::getenv(kChildInput);
  const char* out = std::getenv(kChildOutput);
  if (!in || !out) return false;
  std::string i = in, o = out;
  _exit(doAutomaticRedEyeRemoval(&i[0], &o[0]) < 0 ? 1 : 0);
}
const bool kIsChild = RunAsChildIfAsked();

// Peak resident memory, in megabytes, of a fresh process that runs the
// tool once.
double ChildPeakMegabytes(const std::string& in, const std::string& out) {
  const pid_t child = fork();
  if (child == 0) {
    setenv(kChildInput, in.c_str(), 1);
    setenv(kChildOutput, out.c_str(), 1);
    execl("/proc/self/exe", "bench_redeye", static_cast<char*>(nullptr));
    _exit(2);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss / 1024.0;
}

void BM_AutomaticRedEyeRemovalFileToFile24MP(benchmark::State& state) {
  const std::string in = PortraitFile(), out = OutputFile();
  int eyes = 0;
  for (auto _ : state) {
    std::string i = in, o = out;
    eyes = doAutomaticRedEyeRemoval(&i[0], &o[0]);
  }
  state.counters["eyes"] = eyes;
  state.counters["child_peak_MB"] = ChildPeakMegabytes(in, out);
  std::remove(out.c_str());
}
BENCHMARK(BM_AutomaticRedEyeRemovalFileToFile24MP)->Unit(benchmark::kMillisecond);

// What the tool costs at least: the same reading into memory and writing
// through the library's JPEG writer.
void BM_DecodeEncodeQuality100_24MP(benchmark::State& state) {
  using namespace redeyeimage;
  const std::string in = PortraitFile(), out = OutputFile();
  for (auto _ : state) {
    SmartPtr<RR_Image> file = RR_Image::CreateDiskReadImage(in.c_str());
    SmartPtr<RR_Image> image = file->Copy(nullptr, nullptr);
    file = nullptr;
    RR_JPGWriter writer(out.c_str());
    benchmark::DoNotOptimize(*image >> &writer);
  }
  std::remove(out.c_str());
}
BENCHMARK(BM_DecodeEncodeQuality100_24MP)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace redeye
} // namespace tessal
