// Dust and scratch removal on a 6000 x 4000 photo with 2,000 specks and 20
// scratches, one thread: the detection at window sizes 5 and 9, each
// repair alone, the median filter alone (the step OpenCV's medianBlur
// does), and JPEG file to file through the host, whose peak memory is
// reported as peak_MB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "dustremoval/DefectImage.h"
#include "dustremoval/DustRemove.h"
#include "dustremoval/ImageFiles.h"
#include "support/DustDamage.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kThreshold = 20;

const std::string& Folder() {
  static const test::TempFolder folder;
  return folder.path();
}

// Rows of a photo for Image::LoadImage.
class PhotoRows : public ImageReader {
public:
  explicit PhotoRows(const test::Photo& photo, int samples) : photo_(photo) {
    m_width = photo.width;
    m_height = photo.height;
    m_samplesPerPixel = samples;
  }
  Image* ReadImage() override { return nullptr; }
  int OpenInputFile(const char*) override { return 1; }
  void CloseInputFile() override {}
  int ReadNextRow(unsigned char* row) override {
    const unsigned char* rgb = photo_.rgb.data() + size_t(m_next_row++) * photo_.width * 3;
    if (m_samplesPerPixel == 3)
      std::memcpy(row, rgb, size_t(photo_.width) * 3);
    else
      for (int x = 0; x < photo_.width; ++x) row[x] = rgb[3 * x + 1];
    return 1;
  }

private:
  const test::Photo& photo_;
};

const test::Photo& DamagedPhoto() {
  static const test::Photo photo = [] {
    test::Photo p = test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight);
    test::DustRecipe recipe;
    recipe.specks = 2000;
    recipe.scratches = 20;
    recipe.seed = 11;
    test::AddDust(p, recipe);
    return p;
  }();
  return photo;
}

template <class T>
T* Load(int samples) {
  T* image = new T;
  image->AllocMemory(samples, kWidth, kHeight);
  PhotoRows rows(DamagedPhoto(), samples);
  image->LoadImage(&rows);
  return image;
}

RGBImage& Damaged() {
  static RGBImage* image = Load<RGBImage>(3);
  return *image;
}

// The damaged photo as a JPEG file, made once by a child process, so that
// this process stays small while the host's peak memory is measured (a
// child forked from a large process counts the parent's pages as its own).
const std::string& DamagedJpeg() {
  static const std::string path = [] {
    const std::string name = Folder() + "/damaged.jpg";
    const pid_t pid = fork();
    if (pid == 0) {
      JPGWriter writer;
      _exit(Damaged().SaveImage(&writer, name.c_str()) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return name;
  }();
  return path;
}

// The host in a child process: its wall time and its peak resident memory.
double RunHostPeakMegabytes(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss / 1024.0;
}

void BM_JpegFileToFile(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
  const std::string in = DamagedJpeg(), out = Folder() + "/repaired";
  double peak = 0;
  for (auto _ : state) {
    const double megabytes = RunHostPeakMegabytes({TESSAL_HOST_PATH, "doDustRemove", in, out, std::to_string(mode),
                                                   std::to_string(size), "20", "1", "-1"});
    if (megabytes < 0) state.SkipWithError("the host failed");
    peak = std::max(peak, megabytes);
  }
  state.counters["peak_MB"] = peak;
}
// First, while this process is small.
BENCHMARK(BM_JpegFileToFile)
    ->ArgNames({"mode", "size"})
    ->Args({MEDIAN, 5})
    ->Args({CONTEXT, 5})
    ->Args({DIRECTIONAL, 9})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_Detect(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Damaged();
  for (auto _ : state) {
    DefectImage defects(&Damaged());
    benchmark::DoNotOptimize(defects.detect(LIGHT, size, kThreshold, -1, -1, 2));
  }
}
BENCHMARK(BM_Detect)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Repair(benchmark::State& state) {
  const reconsMode_t mode = static_cast<reconsMode_t>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  Damaged();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Image> copy(Damaged().Duplicate(nullptr));
    DefectImage defects(copy.get());
    defects.detect(LIGHT, size, kThreshold, -1, -1, 2);
    state.ResumeTiming();
    benchmark::DoNotOptimize(defects.reconstruct(mode, size));
  }
}
BENCHMARK(BM_Repair)
    ->ArgNames({"mode", "size"})
    ->Args({MEDIAN, 5})
    ->Args({CONTEXT, 5})
    ->Args({DIRECTIONAL, 5})
    ->Args({MEDIAN, 9})
    ->Args({CONTEXT, 9})
    ->Args({DIRECTIONAL, 9})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_MedianFilterOfTheTestPlane(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  std::unique_ptr<GRAYImage> plane(Load<GRAYImage>(1));
  for (auto _ : state) benchmark::DoNotOptimize(plane->MedianFilt(size));
}
BENCHMARK(BM_MedianFilterOfTheTestPlane)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace dustremoval
} // namespace tessal
