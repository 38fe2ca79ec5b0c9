// Input and output files of the noise-reduction tool held in memory: an
// image to read (optionally refusing a row or its description), and a
// record of what was read and written.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "noisereduction/NoiseReductionTool.h"

namespace tessal {
namespace test {

using noisereduction::ImageDescription;
using noisereduction::SampleColor;

// `rows` decides what readRow delivers and `description` what describe reports; nothing but
// FromSamples ties the two together.
struct MemoryImage {
  ImageDescription description;
  std::vector<std::vector<uint8_t>> rows; // the raw bytes of each row

  // Rows cut from samples of `bits` bits (bytes or native 16-bit values).
  static MemoryImage FromSamples(const void* samples, int width, int height, SampleColor color,
                                 int samplesPerPixel, int bits) {
    MemoryImage image;
    image.description = {width, height, samplesPerPixel, bits, color, 7, 300.0f, 150.0f};
    const size_t rowBytes = static_cast<size_t>(width) * samplesPerPixel * (bits / 8);
    const uint8_t* p = static_cast<const uint8_t*>(samples);
    // Rows lie back to back without padding, so `samples` must hold height * rowBytes bytes: 5
    // pixels of 3 samples at 16 bits make 5 * 3 * 2 = 30 bytes a row.
    for (int r = 0; r < height; ++r) image.rows.emplace_back(p + r * rowBytes, p + (r + 1) * rowBytes);
    return image;
  }
};

// One record is shared by the inputs and outputs of a MemoryFiles and is not reset between them: a
// second input goes on at the row where the first stopped.
struct FileRecord {
  int opened = 0, rowsRead = 0, created = 0;
  bool started = false;
  ImageDescription written;
  std::vector<std::vector<uint8_t>> rowsWritten;

  // Every written row, one after the other.
  std::vector<uint8_t> Samples() const {
    std::vector<uint8_t> all;
    for (const auto& row : rowsWritten) all.insert(all.end(), row.begin(), row.end());
    return all;
  }
};

// Holds a reference to the image and a pointer to the record, so both must outlive it.
class MemoryInput : public noisereduction::NoiseInput {
public:
  MemoryInput(const MemoryImage& image, bool describes, int failRow, FileRecord* record)
      : image_(image), describes_(describes), failRow_(failRow), record_(record) {}
  bool describe(ImageDescription* d) override {
    *d = image_.description;
    return describes_;
  }
  bool readRow(void* row) override {
    // rowsRead is both the count and the index of the next row. A failRow of 2 delivers rows 0 and
    // 1 and refuses the third; a refusal does not advance, so further calls are refused too. -1
    // matches no count and turns this off.
    if (record_->rowsRead == failRow_ || record_->rowsRead >= static_cast<int>(image_.rows.size())) return false;
    const std::vector<uint8_t>& r = image_.rows[record_->rowsRead++];
    std::memcpy(row, r.data(), r.size());
    return true;
  }

private:
  const MemoryImage& image_;
  bool describes_;
  int failRow_;
  FileRecord* record_;
};

class MemoryOutput : public noisereduction::NoiseOutput {
public:
  MemoryOutput(bool starts, int failRow, FileRecord* record) : starts_(starts), failRow_(failRow), record_(record) {}
  bool start(const ImageDescription& d) override {
    record_->written = d;
    record_->started = starts_;
    return starts_;
  }
  bool writeRow(const void* row) override {
    if (static_cast<int>(record_->rowsWritten.size()) == failRow_) return false;
    // The row length comes from the description that start stored, so start has to run before
    // writeRow.
    const ImageDescription& d = record_->written;
    const size_t bytes = static_cast<size_t>(d.width) * d.samplesPerPixel * (d.bitsPerSample / 8);
    const uint8_t* p = static_cast<const uint8_t*>(row);
    record_->rowsWritten.emplace_back(p, p + bytes);
    return true;
  }

private:
  bool starts_;
  int failRow_;
  FileRecord* record_;
};

class MemoryFiles : public noisereduction::NoiseFileAccess {
public:
  std::unique_ptr<noisereduction::NoiseInput> open(const char*) const override {
    ++record.opened;
    // The attempt is counted before the refusal, so a refused open can be told from one that was
    // not tried.
    if (!readable) return nullptr;
    return std::make_unique<MemoryInput>(image, describes, failReadRow, &record);
  }
  std::unique_ptr<noisereduction::NoiseOutput> create(const char*) const override {
    // Creation itself succeeds whatever the settings; a refusal comes later, from start or
    // writeRow.
    ++record.created;
    return std::make_unique<MemoryOutput>(starts, failWriteRow, &record);
  }
  MemoryImage image;
  bool readable = true, describes = true, starts = true;
  int failReadRow = -1, failWriteRow = -1;
  // Mutable because open and create are const in the interface yet have to log into it.
  mutable FileRecord record;
};

} // namespace test
} // namespace tessal
