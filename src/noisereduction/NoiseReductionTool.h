// The noise-reduction tool behind doNoiseReduction and main: the strength
// switch, the whole image read into memory, the pipeline, and the result
// written row by row, with the tool's messages on the standard error stream.
// The files come through NoiseFileAccess, so that the road from switch to
// written rows is the same whatever reads and writes them.
#pragma once

#include <memory>

namespace tessal {
namespace noisereduction {

// The name the tool's messages and usage text begin with.
extern const char* const kProgramName;

enum class SampleColor { Gray, Rgb, Other };

struct ImageDescription {
  int width = 0, height = 0, samplesPerPixel = 0, bitsPerSample = 0;
  SampleColor color = SampleColor::Other;
  int fileColor = 0; // the reader's own colour code, handed to the writer unchanged
  float xres = 0.0f, yres = 0.0f;
};

// An open input file. Rows hold width * samplesPerPixel samples of the
// described depth (bytes, or unsigned 16-bit samples).
class NoiseInput {
public:
  virtual ~NoiseInput() = default;
  virtual bool describe(ImageDescription* description) = 0;
  virtual bool readRow(void* row) = 0;
};

// An output file being written. Destroying one that has not taken every row
// leaves no file behind.
class NoiseOutput {
public:
  virtual ~NoiseOutput() = default;
  virtual bool start(const ImageDescription& description) = 0;
  virtual bool writeRow(const void* row) = 0;
};

class NoiseFileAccess {
public:
  virtual ~NoiseFileAccess() = default;
  // Null when no reader accepts the file.
  virtual std::unique_ptr<NoiseInput> open(const char* path) const = 0;
  virtual std::unique_ptr<NoiseOutput> create(const char* path) const = 0;
};

// Prints the usage text with appName in both of its places.
void usage(const char* appName);

// 3 for "-H", 2 for "-M", 1 for "-L"; 0 for anything else.
int modeOfSwitch(const char* modeStr);

// doNoiseReduction over the given files: 0 when the output has been
// written, -1 otherwise. Never throws.
int runNoiseReduction(const char* inFile, const char* outFile, const char* modeStr,
                      const NoiseFileAccess& files);

} // namespace noisereduction
} // namespace tessal
