// doNoiseReduction over the noise library's readers and its TIFF writer.
#include "noisereduction/NoiseReduction.h"

#include <memory>

#include "noisereduction/ImageFiles.h"
#include "noisereduction/NoiseReductionTool.h"

namespace tessal {
namespace noisereduction {

namespace {

// Colour codes other than grey and RGB become Other, which the tool turns down once the rows are
// read.
SampleColor sampleColorOf(Ulx_COLOR color) {
  switch (color) {
  case Ulx_GRAY: return SampleColor::Gray;
  case Ulx_RGB: return SampleColor::Rgb;
  default: return SampleColor::Other;
  }
}

// Owns the reader for as long as the input is open. The tool calls describe once and then readRow
// once per row, from the first row down.
class LibraryInput : public NoiseInput {
public:
  explicit LibraryInput(std::unique_ptr<NR_ImageReader> reader) : reader_(std::move(reader)) {}
  bool describe(ImageDescription* d) override {
    // A local of the library's own type receives the code, because ImageDescription holds only a
    // SampleColor and a plain int.
    Ulx_COLOR color = Ulx_UNKNOWN;
    if (!reader_->ReadNextImageInfo(d->width, d->height, d->samplesPerPixel, d->bitsPerSample, color, d->xres,
                                    d->yres))
      return false;
    d->color = sampleColorOf(color);
    d->fileColor = color;
    return true;
  }
  bool readRow(void* row) override { return reader_->ReadNextRow(row) != 0; }

private:
  std::unique_ptr<NR_ImageReader> reader_;
};

// Deleting the writer completes the file; an unfinished one leaves no file.
class LibraryOutput : public NoiseOutput {
public:
  explicit LibraryOutput(const char* path) : writer_(new NR_TIFWriter(path)) {}
  bool start(const ImageDescription& d) override {
    // fileColor is the int that LibraryInput::describe stored from a Ulx_COLOR, so the cast
    // restores the same value.
    return writer_->WriteNextImageInfo(d.width, d.height, d.bitsPerSample, static_cast<Ulx_COLOR>(d.fileColor),
                                       d.xres, d.yres) != 0;
  }
  bool writeRow(const void* row) override { return writer_->WriteNextRow(const_cast<void*>(row)) != 0; }

private:
  std::unique_ptr<NR_TIFWriter> writer_;
};

class LibraryFiles : public NoiseFileAccess {
public:
  std::unique_ptr<NoiseInput> open(const char* path) const override {
    std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(path));
    // Null is passed on here because LibraryInput uses reader_ without checking it.
    if (reader == nullptr) return nullptr;
    return std::make_unique<LibraryInput>(std::move(reader));
  }
  std::unique_ptr<NoiseOutput> create(const char* path) const override {
    return std::make_unique<LibraryOutput>(path);
  }
};

} // namespace

const NoiseFileAccess& noiseLibraryFiles() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const LibraryFiles files;
  return files;
}

} // namespace noisereduction
} // namespace tessal

// runNoiseReduction catches every exception, so none crosses this C boundary.
extern "C" int doNoiseReduction(char* inFile, char* outFile, char* modeStr) {
  return tessal::noisereduction::runNoiseReduction(inFile, outFile, modeStr,
                                                   tessal::noisereduction::noiseLibraryFiles());
}
