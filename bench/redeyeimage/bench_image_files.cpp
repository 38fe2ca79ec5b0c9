// Opening, copying and writing a 6000 x 4000 photo in each format of the
// red-eye image library, one thread: CreateDiskReadImage + Copy into memory
// and operator>> into each writer, beside libjpeg's djpeg and cjpeg on the
// same files (skipped when the tools are missing), and the peak memory of
// a copy into memory and of a streamed file-to-file copy.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "PhotoImage.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/ImageFiles.h"
#include "support/Process.h"
#include "support/TempFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

constexpr int64_t kImageBytes = int64_t(kWidth) * kHeight * 3;

const std::string& Folder() {
  static const test::TempFolder folder;
  return folder.path();
}

RR_ImageWriter* WriterFor(int format, const char* name) {
  switch (format) {
  case 0: return new RR_TIFWriter(name);
  case 1: return new RR_BMPWriter(name);
  case 2: return new RR_PNMWriter(name);
  default: return new RR_JPGWriter(name);
  }
}

const char* const kNames[] = {"tif", "bmp", "ppm", "jpg"};

// Writes the photo in the format; the name of the file.
std::string WritePhoto(int format, const std::string& stem) {
  const std::string name = Folder() + "/" + stem + "." + kNames[format];
  SmartPtr<RR_ImageWriter> writer(WriterFor(format, name.c_str()));
  return (Photo() >> writer) == 1 ? name : "";
}

void BM_Write(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  Photo();
  for (auto _ : state) benchmark::DoNotOptimize(WritePhoto(format, "write"));
  state.SetLabel(kNames[format]);
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_Write)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the red-eye tools do with their input: open the file, copy it into
// memory.
void BM_OpenAndCopy(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const std::string name = WritePhoto(format, "read");
  for (auto _ : state) {
    SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(name.c_str());
    SmartPtr<RR_Image> copy = image != nullptr ? image->Copy(nullptr, nullptr) : SmartPtr<RR_Image>();
    if (copy == nullptr) {
      state.SkipWithError("the photo did not open");
      break;
    }
    benchmark::DoNotOptimize(copy->GetInputRowPointer(0));
  }
  state.SetLabel(kNames[format]);
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_OpenAndCopy)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's path from PATH; "" when it is not there.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs a program found in PATH; false when it is missing or fails.
bool Run(std::vector<std::string> argv) {
  argv[0] = FindProgram(argv[0]);
  return !argv[0].empty() && test::RunProcess(argv).exitCode == 0;
}

// CPU seconds of the children that ended so far.
double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the tool once per iteration; its CPU time (the CPU column counts
// only this program) goes into child_cpu_ms.
void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
  const double before = ChildCpuSeconds();
  for (auto _ : state)
    if (!Run(argv)) {
      state.SkipWithError((argv[0] + " is not installed").c_str());
      return;
    }
  state.counters["child_cpu_ms"] =
      benchmark::Counter((ChildCpuSeconds() - before) * 1e3, benchmark::Counter::kAvgIterations);
  state.SetLabel("jpg, quality 100");
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_Djpeg(benchmark::State& state) {
  RunTool(state, {"djpeg", "-outfile", "/dev/null", WritePhoto(3, "djpeg")});
}
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cjpeg(benchmark::State& state) {
  RunTool(state, {"cjpeg", "-quality", "100", "-baseline", "-outfile", Folder() + "/cjpeg-out.jpg",
                  WritePhoto(2, "cjpeg")});
}
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// A field of /proc/self/status in kB.
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::stol(line.substr(length + 1));
  return -1;
}

// How far `work` raises the resident set above what it is before: run in
// a child, so that nothing earlier in this program counts.
double PeakGrowthBytes(const std::function<void()>& work) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    // Start the high-water mark afresh at the present resident set.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("VmRSS:");
    work();
    const long peak = StatusKilobytes("VmHWM:");
    const double growth = (peak - before) * 1024.0;
    (void)!write(pipeEnds[1], &growth, sizeof growth);
    _exit(0);
  }
  close(pipeEnds[1]);
  double growth = -1;
  if (read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(pipeEnds[0]);
  waitpid(pid, nullptr, 0);
  return growth;
}

// The peak memory of a JPEG copied into memory and of one streamed into a
// JPEG writer, as multiples of the image's bytes.
void BM_PeakMemory(benchmark::State& state) {
  const std::string jpeg = WritePhoto(3, "peak");
  const std::string out = Folder() + "/peak-out.jpg";
  double inMemory = 0, streamed = 0;
  for (auto _ : state) {
    inMemory = PeakGrowthBytes([&] {
      SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(jpeg.c_str());
      SmartPtr<RR_Image> copy = image->Copy(nullptr, nullptr);
      benchmark::DoNotOptimize(copy->GetInputRowPointer(0));
    });
    streamed = PeakGrowthBytes([&] {
      SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(jpeg.c_str());
      SmartPtr<RR_ImageWriter> writer(new RR_JPGWriter(out.c_str()));
      benchmark::DoNotOptimize(image->Copy(nullptr, writer));
    });
  }
  state.counters["copy_x_image"] = inMemory / kImageBytes;
  state.counters["streamed_x_image"] = streamed / kImageBytes;
  state.counters["streamed_MB"] = streamed / 1e6;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace redeyeimage
} // namespace tessal
