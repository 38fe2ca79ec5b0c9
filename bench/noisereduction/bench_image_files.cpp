// Reading and writing a 6000 x 4000 photo in each format of the noise
// library, row by row as the noise tool does, one thread. Bytes are those
// of the delivered or handed-in rows (two a sample at 16 bits).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "noisereduction/ImageFiles.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;

struct Format {
  const char* name;
  int bits;
};
const Format kFormats[] = {{"tif", 8}, {"tif", 16}, {"jpg", 8}, {"ppm", 8}, {"bmp", 8}, {"dpx", 16}};

// Removed with the files in it when the program ends.
const std::string& Folder() {
  static const test::TempFolder folder;
  return folder.path();
}

// coffee.png scaled to camera size, as 8-bit rows and as 16-bit rows
// (each byte v becoming v x 257), built once.
const std::vector<uint8_t>& Rows(int bits) {
  static const test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), kWidth, kHeight);
  static const std::vector<uint8_t> wide = [] {
    std::vector<uint8_t> rows(photo.rgb.size() * 2);
    for (size_t i = 0; i < photo.rgb.size(); ++i) {
      const uint16_t v = static_cast<uint16_t>(photo.rgb[i] * 257);
      std::memcpy(&rows[2 * i], &v, 2);
    }
    return rows;
  }();
  return bits == 16 ? wide : photo.rgb;
}

int64_t ImageBytes(int bits) { return int64_t(kWidth) * kHeight * 3 * (bits / 8); }

std::unique_ptr<NR_ImageWriter> WriterFor(const Format& f, const std::string& path) {
  const std::string name = f.name;
  if (name == "tif") return std::unique_ptr<NR_ImageWriter>(new NR_TIFWriter(path.c_str()));
  if (name == "jpg") return std::unique_ptr<NR_ImageWriter>(new NR_JPGWriter(path.c_str()));
  if (name == "ppm") return std::unique_ptr<NR_ImageWriter>(new NR_PNMWriter(path.c_str()));
  if (name == "bmp") return std::unique_ptr<NR_ImageWriter>(new NR_BMPWriter(path.c_str()));
  return std::unique_ptr<NR_ImageWriter>(new DPXWriter(path.c_str()));
}

// Writes the photo row by row; the name used, empty on failure.
std::string WritePhoto(const Format& f, const std::string& stem) {
  const std::vector<uint8_t>& rows = Rows(f.bits);
  const size_t rowBytes = size_t(kWidth) * 3 * (f.bits / 8);
  std::unique_ptr<NR_ImageWriter> writer =
      WriterFor(f, Folder() + "/" + stem + std::to_string(f.bits) + "." + f.name);
  if (!writer->WriteNextImageInfo(kWidth, kHeight, f.bits, Ulx_RGB, 300, 300)) return "";
  for (int y = 0; y < kHeight; ++y)
    if (!writer->WriteNextRow(const_cast<uint8_t*>(rows.data() + y * rowBytes))) return "";
  const std::string name = writer->GetOutputFileName();
  writer.reset(); // the file is complete once the writer is deleted
  return name;
}

void BM_Write(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  Rows(f.bits);
  for (auto _ : state)
    if (WritePhoto(f, "write").empty()) {
      state.SkipWithError("the writer failed");
      break;
    }
  state.SetLabel(std::string(f.name) + " " + std::to_string(f.bits) + "-bit");
  state.SetBytesProcessed(state.iterations() * ImageBytes(f.bits));
}
BENCHMARK(BM_Write)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Read(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const std::string name = WritePhoto(f, "read");
  std::vector<uint8_t> row(size_t(kWidth) * 3 * 2);
  for (auto _ : state) {
    std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(name.c_str()));
    int width = 0, height = 0, samples = 0, bits = 0;
    Ulx_COLOR color = Ulx_UNKNOWN;
    float xres = 0, yres = 0;
    if (!reader || !reader->ReadNextImageInfo(width, height, samples, bits, color, xres, yres)) {
      state.SkipWithError("the reader failed");
      break;
    }
    for (int y = 0; y < height; ++y) reader->ReadNextRow(row.data());
    benchmark::DoNotOptimize(row.data());
  }
  state.SetLabel(std::string(f.name) + " " + std::to_string(f.bits) + "-bit");
  state.SetBytesProcessed(state.iterations() * ImageBytes(f.bits));
}
BENCHMARK(BM_Read)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace noisereduction
} // namespace tessal
