// The noise-reduction tool on any small file, with any of its switches and
// a few that are not, through doNoiseReduction or with the output's rows
// failing from a fuzzed row on. Besides the sanitizers: the result is 0 or
// -1; -1 leaves no file in the output folder; 0 leaves exactly one, a TIFF
// file ending in ".tif" that reads back with the input's size, samples and
// depth; nothing is printed on standard output.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/RefCount.h"
#include "noisereduction/ImageFiles.h"
#include "noisereduction/NoiseReduction.h"
#include "noisereduction/NoiseReductionTool.h"

using namespace tessal;
using namespace tessal::noisereduction;

namespace {

// The pipeline costs a few hundred operations a pixel at every level:
// small images keep a run short.
constexpr int64_t kMaxToolPixels = 1 << 14;

const char* const kSwitches[] = {"-L", "-M", "-H", "-m", "-HH", ""};

// The library's files, with an output whose rows fail from `failingRow` on.
class FailingWrites : public NoiseFileAccess {
public:
  explicit FailingWrites(int failingRow) : failingRow_(failingRow) {}
  std::unique_ptr<NoiseInput> open(const char* path) const override { return noiseLibraryFiles().open(path); }
  std::unique_ptr<NoiseOutput> create(const char* path) const override {
    return std::make_unique<Output>(noiseLibraryFiles().create(path), failingRow_);
  }

private:
  class Output : public NoiseOutput {
  public:
    Output(std::unique_ptr<NoiseOutput> file, int failingRow) : file_(std::move(file)), rowsLeft_(failingRow) {}
    bool start(const ImageDescription& d) override { return file_->start(d); }
    bool writeRow(const void* row) override { return rowsLeft_-- > 0 && file_->writeRow(row); }

  private:
    std::unique_ptr<NoiseOutput> file_;
    int rowsLeft_;
  };
  int failingRow_;
};

struct Shape {
  int width = 0, height = 0, samples = 0, bits = 0;
  bool operator==(const Shape& o) const {
    return width == o.width && height == o.height && samples == o.samples && bits == o.bits;
  }
};

// The first image's shape; false when no reader takes the file.
bool ShapeOf(const std::string& path, Shape* shape) {
  common::SP<NR_ImageReader> reader;
  reader = NR_ImageReader::CreateReader(path.c_str());
  if (!reader) return false;
  Ulx_COLOR color = Ulx_UNKNOWN;
  float xres = 0, yres = 0;
  const bool described =
      reader->ReadNextImageInfo(shape->width, shape->height, shape->samples, shape->bits, color, xres, yres) != 0;
  reader->CloseInputFile();
  return described;
}

bool IsTiff(const std::string& path) {
  char magic[4] = {};
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  const bool read = std::fread(magic, 1, 4, fp) == 4;
  std::fclose(fp);
  return read && (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0);
}

bool EndsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const char* modeStr = kSwitches[in.Byte() % (sizeof kSwitches / sizeof kSwitches[0])];
  const uint8_t failure = in.Byte();
  const bool failWrites = (failure & 0x80) != 0;
  const int failingRow = failure & 0x7f;
  const bool named = (in.Byte() & 1) != 0; // the output named with ".tif" already
  const std::string input = fuzz::InputFile(in.Rest(), in.RestSize());

  Shape shape;
  const bool readable = ShapeOf(input, &shape);
  if (readable && int64_t(shape.width) * shape.height > kMaxToolPixels) return 0;

  const std::string folder = fuzz::EmptyScratchFolder("noise-output");
  const std::string output = folder + (named ? "/result.TIF" : "/result");
  std::vector<char> inName = fuzz::WritableText(input), outName = fuzz::WritableText(output);
  std::vector<char> mode = fuzz::WritableText(modeStr);
  const int result = failWrites ? runNoiseReduction(inName.data(), outName.data(), mode.data(),
                                                    FailingWrites(failingRow))
                                : doNoiseReduction(inName.data(), outName.data(), mode.data());

  fuzz::Require(result == 0 || result == -1, "the result is 0 or -1");
  const std::vector<std::string> written = fuzz::FilesIn(folder);
  if (result != 0) {
    fuzz::Require(written.empty(), "a failure leaves no output file");
  } else {
    fuzz::Require(readable, "what succeeds was an image");
    fuzz::Require(!failWrites || failingRow >= shape.height, "a failed row write fails the call");
    fuzz::Require(written.size() == 1 && (EndsWith(written[0], ".tif") || EndsWith(written[0], ".TIF")),
                  "a success leaves one TIFF file");
    const std::string path = folder + "/" + written[0];
    Shape back;
    fuzz::Require(IsTiff(path), "the output is a TIFF file");
    fuzz::Require(ShapeOf(path, &back) && back == shape, "the output has the input's size, samples and depth");
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
