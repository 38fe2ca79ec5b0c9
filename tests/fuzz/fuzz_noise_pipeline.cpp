// The noise-reduction tool's whole road from switch to written rows, on
// images made in memory from the input: fuzzed sides, samples, depths and
// colours (the ones the tool takes and others), pixels, a constant image
// now and then, and reads that fail from a fuzzed row on. Besides the
// sanitizers: the result is 0 or -1; only 8- or 16-bit grey (one sample)
// or RGB (three) that reads whole can succeed; a success starts the output
// with the input's description and writes exactly its rows; a constant
// image comes back identical in every mode; nothing is printed on standard
// output.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "noisereduction/NoiseReductionTool.h"

using namespace tessal;
using namespace tessal::noisereduction;

namespace {

const char* const kSwitches[] = {"-L", "-M", "-H", "-X"};

struct MemoryImage {
  ImageDescription description;
  std::vector<std::vector<uint8_t>> rows; // each width x samples x (bits > 8 ? 2 : 1) bytes
  int failingRow = -1;                    // the first row whose read fails; -1: none
};

size_t RowBytes(const ImageDescription& d) {
  return static_cast<size_t>(d.width) * d.samplesPerPixel * (d.bitsPerSample > 8 ? 2 : 1);
}

class MemoryInput : public NoiseInput {
public:
  explicit MemoryInput(const MemoryImage& image) : image_(image) {}
  bool describe(ImageDescription* d) override {
    *d = image_.description;
    return true;
  }
  bool readRow(void* row) override {
    if (next_ == image_.failingRow || next_ >= static_cast<int>(image_.rows.size())) return false;
    std::memcpy(row, image_.rows[next_].data(), image_.rows[next_].size());
    ++next_;
    return true;
  }

private:
  const MemoryImage& image_;
  int next_ = 0;
};

struct Written {
  bool started = false;
  ImageDescription description;
  std::vector<std::vector<uint8_t>> rows;
};

class MemoryOutput : public NoiseOutput {
public:
  explicit MemoryOutput(Written* written) : written_(written) {}
  bool start(const ImageDescription& d) override {
    fuzz::Require(!written_->started, "an output is started once");
    written_->started = true;
    written_->description = d;
    return true;
  }
  bool writeRow(const void* row) override {
    fuzz::Require(written_->started, "rows are written after the start");
    const uint8_t* bytes = static_cast<const uint8_t*>(row);
    written_->rows.emplace_back(bytes, bytes + RowBytes(written_->description));
    return true;
  }

private:
  Written* written_;
};

class MemoryFiles : public NoiseFileAccess {
public:
  MemoryFiles(const MemoryImage& image, Written* written) : image_(image), written_(written) {}
  std::unique_ptr<NoiseInput> open(const char*) const override { return std::make_unique<MemoryInput>(image_); }
  std::unique_ptr<NoiseOutput> create(const char*) const override {
    return std::make_unique<MemoryOutput>(written_);
  }

private:
  const MemoryImage& image_;
  Written* written_;
};

bool SameDescription(const ImageDescription& a, const ImageDescription& b) {
  return a.width == b.width && a.height == b.height && a.samplesPerPixel == b.samplesPerPixel &&
         a.bitsPerSample == b.bitsPerSample && a.color == b.color && a.fileColor == b.fileColor;
}

MemoryImage ImageFrom(fuzz::Taker& in) {
  MemoryImage image;
  ImageDescription& d = image.description;
  const uint8_t shape = in.Byte();
  const int samples[] = {1, 3, 1, 3, 2, 4};
  const int bits[] = {8, 16, 8, 16, 1, 12};
  d.samplesPerPixel = samples[shape % 6];
  d.bitsPerSample = bits[(shape / 6) % 6];
  d.color = (shape & 0x80) ? SampleColor::Other : d.samplesPerPixel == 3 ? SampleColor::Rgb : SampleColor::Gray;
  d.fileColor = shape & 3;
  const uint8_t sides = in.Byte();
  // Mostly small; now and then a wide or tall strip past the tool's size
  // steps, or no pixels at all.
  d.width = 1 + in.Byte() % 48;
  d.height = 1 + in.Byte() % 48;
  if (sides % 16 == 1) d.width = 500 + in.Byte() % 24;
  if (sides % 16 == 2) d.height = 500 + in.Byte() % 24;
  if (sides % 16 == 3) d.width = 0;
  d.xres = d.yres = 72.0f;
  const uint8_t failure = in.Byte();
  if (failure >= 224) image.failingRow = failure % 32;
  const bool constant = (sides & 0x20) != 0;
  const size_t rowBytes = RowBytes(d);
  const uint8_t value = in.Byte();
  size_t at = 0;
  image.rows.resize(d.width > 0 ? d.height : 0);
  for (auto& row : image.rows) {
    row.resize(rowBytes);
    for (auto& b : row) {
      b = constant ? value : in.RestSize() > 0 ? in.Rest()[at % in.RestSize()] : static_cast<uint8_t>(at * 13);
      ++at;
    }
  }
  return image;
}

bool Constant(const MemoryImage& image) {
  for (const auto& row : image.rows)
    for (uint8_t b : row)
      if (b != image.rows[0][0]) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  fuzz::WatchStandardOutput();
  fuzz::Taker in(data, size);
  const char* modeStr = kSwitches[in.Byte() % 4];
  const MemoryImage image = ImageFrom(in);
  Written written;
  const int result = runNoiseReduction("in", "out", modeStr, MemoryFiles(image, &written));

  fuzz::Require(result == 0 || result == -1, "the result is 0 or -1");
  if (result == 0) {
    const ImageDescription& d = image.description;
    fuzz::Require((d.color == SampleColor::Gray && d.samplesPerPixel == 1) ||
                      (d.color == SampleColor::Rgb && d.samplesPerPixel == 3),
                  "only grey or RGB succeeds");
    fuzz::Require(d.bitsPerSample == 8 || d.bitsPerSample == 16, "only 8 or 16 bits succeed");
    fuzz::Require(image.failingRow < 0 || image.failingRow >= d.height, "a failed read fails the call");
    fuzz::Require(written.started && SameDescription(written.description, d),
                  "the output has the input's description");
    fuzz::Require(written.rows.size() == static_cast<size_t>(d.height), "the output has the input's rows");
    if (Constant(image)) fuzz::Require(written.rows == image.rows, "a constant image comes back identical");
  }
  fuzz::CheckNothingPrinted();
  return 0;
}
