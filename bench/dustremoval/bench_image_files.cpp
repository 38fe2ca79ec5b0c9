// Reading and writing a 6000 x 4000 photo in each format of the dust
// library, one thread; JPEG beside libjpeg's own djpeg and cjpeg on the
// same file at the same quality (skipped when the tools are missing).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dustremoval/ImageFiles.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int64_t kImageBytes = int64_t(kWidth) * kHeight * 3;

// Removed with the files in it when the program ends.
const std::string& Folder() {
  static const test::TempFolder folder;
  return folder.path();
}

// coffee.png scaled to camera size, as an RGB image (built once).
RGBImage& Photo() {
  static RGBImage* image = [] {
    const test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight);
    RGBImage* rgb = new RGBImage;
    rgb->AllocMemory(3, kWidth, kHeight);
    // The only way into a store from outside the library: a one-row reader.
    class Rows : public ImageReader {
    public:
      explicit Rows(const test::Photo& p) : p_(p) {
        m_width = p.width;
        m_height = p.height;
        m_samplesPerPixel = 3;
      }
      Image* ReadImage() override { return nullptr; }
      int OpenInputFile(const char*) override { return 1; }
      void CloseInputFile() override {}
      int ReadNextRow(unsigned char* row) override {
        std::memcpy(row, p_.rgb.data() + size_t(m_next_row++) * p_.width * 3, size_t(p_.width) * 3);
        return 1;
      }

    private:
      const test::Photo& p_;
    } rows(photo);
    rgb->LoadImage(&rows);
    return rgb;
  }();
  return *image;
}

std::unique_ptr<ImageWriter> WriterFor(int format) {
  switch (format) {
  case 0: return std::unique_ptr<ImageWriter>(new TIFWriter);
  case 1: return std::unique_ptr<ImageWriter>(new BMPWriter);
  case 2: return std::unique_ptr<ImageWriter>(new PNMWriter);
  default: return std::unique_ptr<ImageWriter>(new JPGWriter);
  }
}

std::unique_ptr<ImageReader> ReaderFor(int format) {
  switch (format) {
  case 0: return std::unique_ptr<ImageReader>(new TIFReader);
  case 1: return std::unique_ptr<ImageReader>(new BMPReader);
  case 2: return std::unique_ptr<ImageReader>(new PNMReader);
  default: return std::unique_ptr<ImageReader>(new JPGReader);
  }
}

const char* const kNames[] = {"tif", "bmp", "ppm", "jpg"};

// Writes the photo in the format and returns the name used.
std::string WritePhoto(int format, const std::string& stem) {
  std::unique_ptr<ImageWriter> writer = WriterFor(format);
  Photo().SaveImage(writer.get(), (Folder() + "/" + stem + "." + kNames[format]).c_str());
  return writer->GetOutputFileName();
}

void BM_Write(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  Photo();
  for (auto _ : state) {
    const std::string name = WritePhoto(format, "write");
    benchmark::DoNotOptimize(name);
  }
  state.SetLabel(kNames[format]);
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_Write)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Read(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const std::string name = WritePhoto(format, "read");
  for (auto _ : state) {
    std::unique_ptr<ImageReader> reader = ReaderFor(format);
    if (!reader->OpenInputFile(name.c_str())) {
      state.SkipWithError(reader->GetErrorMessage());
      break;
    }
    std::unique_ptr<Image> image(reader->ReadImage());
    benchmark::DoNotOptimize(image.get());
  }
  state.SetLabel(kNames[format]);
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_Read)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows alone, decoded into one row buffer: what djpeg does before it
// writes each row out, without ReadImage's fresh 72 MB image.
void BM_ReadRows(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const std::string name = WritePhoto(format, "rows");
  std::vector<unsigned char> row(size_t(kWidth) * 3);
  for (auto _ : state) {
    std::unique_ptr<ImageReader> reader = ReaderFor(format);
    if (!reader->OpenInputFile(name.c_str())) {
      state.SkipWithError(reader->GetErrorMessage());
      break;
    }
    for (int y = 0; y < kHeight; ++y) reader->ReadNextRow(row.data());
    benchmark::DoNotOptimize(row.data());
  }
  state.SetLabel(kNames[format]);
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_ReadRows)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs a program with its output thrown away; its exit status.
int Run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_LibjpegDjpeg(benchmark::State& state) {
  const std::string jpeg = WritePhoto(3, "djpeg");
  for (auto _ : state)
    if (Run({"djpeg", "-outfile", "/dev/null", jpeg}) != 0) {
      state.SkipWithError("djpeg is not installed");
      break;
    }
  state.SetLabel("jpg, quality 100");
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_LibjpegDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibjpegCjpeg(benchmark::State& state) {
  const std::string ppm = WritePhoto(2, "cjpeg");
  const std::string out = Folder() + "/cjpeg-out.jpg";
  for (auto _ : state)
    if (Run({"cjpeg", "-quality", "100", "-baseline", "-outfile", out, ppm}) != 0) {
      state.SkipWithError("cjpeg is not installed");
      break;
    }
  state.SetLabel("jpg, quality 100");
  state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_LibjpegCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace dustremoval
} // namespace tessal
