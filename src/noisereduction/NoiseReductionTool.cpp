/*
 * Turns a strength switch and two paths into a denoised file. runNoiseReduction checks the
 * arguments and opens the input, then denoiseFile carries the image through: rows into a
 * SampleBuffer, samples into float planes, denoising in those planes, planes into a second
 * SampleBuffer, and rows out. Each stage's buffer is freed once the next one holds the data, which
 * limits how much memory is in use together. Steps report failure by returning -1, and the owning
 * objects clean up on the way out.
 */
#include "noisereduction/NoiseReductionTool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "noisereduction/ColorTransforms.h"
#include "noisereduction/DenoiseParameters.h"
#include "noisereduction/DenoisePipeline.h"
#include "noisereduction/FloatPlanes.h"

namespace tessal {
namespace noisereduction {

const char* const kProgramName = "denoise";

namespace {

bool isEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// The format must hold exactly one %s, which receives kProgramName; another conversion would read
// an argument that is not passed.
void report(const char* format) { std::fprintf(stderr, format, kProgramName); }

// Byte counts in messages, whatever their size.
std::string decimal(unsigned __int128 value) {
  std::string digits;
  // printf has no conversion for 128-bit integers, so the digits are peeled off from the right:
  // 405 gives "5", "05", "405". The test comes last so that 0 still yields "0".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

// Returns -1 so that a caller can report and fail in one statement.
int reportNoMemory(unsigned __int128 bytes) {
  std::fprintf(stderr, "%s: cannot allocate %s bytes buffer!\n", kProgramName, decimal(bytes).c_str());
  return -1;
}

// The buffer comes from malloc, so it has to go back through free and not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The samples of a whole image, rows one after the other: bytes for 8 bits
// per sample, unsigned 16-bit values for 16.
class SampleBuffer {
public:
  // Width, height and samples per pixel must be positive, since a negative int cast to size_t
  // becomes huge; denoiseFile checks this first. Nothing is allocated yet.
  SampleBuffer(const ImageDescription& d)
      : rowSamples_(static_cast<size_t>(d.width) * static_cast<size_t>(d.samplesPerPixel)),
        height_(static_cast<size_t>(d.height)), sampleBytes_(d.bitsPerSample / 8) {}

  // The bytes the buffer needs, computed without overflow.
  unsigned __int128 bytesNeeded() const {
    // Widening the first factor makes the whole product 128 bits wide. A 4000 x 3000 RGB image of
    // 16 bits needs 12000 * 3000 * 2 = 72000000 bytes.
    return static_cast<unsigned __int128>(rowSamples_) * height_ * sampleBytes_;
  }
  bool allocate() {
    const unsigned __int128 bytes = bytesNeeded();
    // The size is compared with SIZE_MAX before the cast below, which would otherwise cut it down
    // to a small, wrong allocation.
    if (bytes == 0 || bytes > SIZE_MAX) return false;
    data_.reset(std::malloc(static_cast<size_t>(bytes)));
    return data_ != nullptr;
  }
  void release() { data_.reset(); }

  void* row(size_t r) { return static_cast<unsigned char*>(data_.get()) + r * rowSamples_ * sampleBytes_; }
  unsigned char* bytes() { return static_cast<unsigned char*>(data_.get()); }
  // Meaningful only when sixteenBits() is true; toPlanes and fromPlanes test that before choosing
  // between words and bytes.
  unsigned short* words() { return static_cast<unsigned short*>(data_.get()); }
  bool sixteenBits() const { return sampleBytes_ == 2; }

private:
  size_t rowSamples_, height_;
  int sampleBytes_;
  std::unique_ptr<void, FreeDeleter> data_;
};

// The float planes of the pipeline with their spare rows.
struct Planes {
  // Cb and Cr stay empty for a grey image.
  FloatBuffer Y, Cb, Cr;
  size_t spare = 0;
  float* imageY() const { return Y.data() + spare; }
  float* imageCb() const { return Cb.data() + spare; }
  float* imageCr() const { return Cr.data() + spare; }
};

// The sample count must match too, so an RGB image with a fourth channel is refused.
bool shapeIsGreyOrRgb(const ImageDescription& d) {
  return (d.color == SampleColor::Gray && d.samplesPerPixel == 1) ||
         (d.color == SampleColor::Rgb && d.samplesPerPixel == 3);
}

// Samples into the planes, which the call allocates; the samples are
// released as soon as the planes hold them.
int toPlanes(SampleBuffer* samples, const ImageDescription& d, const DNPara& DN, imPara* im,
             Planes* planes) {
  size_t floats = 0;
  if (!planeFloatCount(d.width, d.height, DN.BDH, &floats))
    return reportNoMemory(static_cast<unsigned __int128>(d.width) * (static_cast<unsigned>(d.height) + DN.BDH) * 4);
  const int count = d.color == SampleColor::Rgb ? 3 : 1;
  FloatBuffer* targets[3] = {&planes->Y, &planes->Cb, &planes->Cr};
  for (int i = 0; i < count; ++i) {
    *targets[i] = FloatBuffer::tryAllocate(floats);
    // Planes allocated before the failing one belong to the caller's Planes and are freed with it.
    if (!*targets[i]) return reportNoMemory(static_cast<unsigned __int128>(floats) * sizeof(float));
  }
  // Counted in floats, not rows: a BDH of 8 at width 100 would give 800. It must be set before the
  // image pointers below are taken.
  planes->spare = static_cast<size_t>(DN.BDH) * static_cast<size_t>(d.width);
  if (d.color == SampleColor::Rgb) {
    if (samples->sixteenBits())
      uintRGB2floatYCbCrV5(samples->words(), planes->imageY(), planes->imageCb(), planes->imageCr(), im);
    else
      charRGB2floatYCbCrV5(samples->bytes(), planes->imageY(), planes->imageCb(), planes->imageCr(), im);
  } else {
    if (samples->sixteenBits())
      uintY2floatYV3(samples->words(), planes->imageY(), im);
    else
      charY2floatYV3(samples->bytes(), planes->imageY(), im);
  }
  samples->release();
  return 0;
}

// Reads from the very start of each plane, while toPlanes wrote after the spare rows. It therefore
// relies on the denoising call in between to leave its result at the start.
void fromPlanes(SampleBuffer* out, const Planes& planes, const ImageDescription& d, const imPara& im) {
  const size_t pixels = static_cast<size_t>(d.width) * static_cast<size_t>(d.height);
  if (d.color == SampleColor::Rgb) {
    if (out->sixteenBits())
      floatYCbCr2uintRGBV5(out->words(), planes.Y.data(), planes.Cb.data(), planes.Cr.data(), &im, pixels);
    else
      floatYCbCr2charRGBV5(out->bytes(), planes.Y.data(), planes.Cb.data(), planes.Cr.data(), &im, pixels);
  } else {
    if (out->sixteenBits())
      floatY2uintYV3(out->words(), planes.Y.data(), im.maxY, pixels);
    else
      floatY2charYV3(out->bytes(), planes.Y.data(), im.maxY, pixels);
  }
}

// Steps from the open input to the written output.
int denoiseFile(std::unique_ptr<NoiseInput> input, const char* outFile, int mode,
                const NoiseFileAccess& files) {
  DNPara DN;
  getDefaultDNparaVer6(&DN, mode);
  ImageDescription d;
  if (!input->describe(&d) || d.width <= 0 || d.height <= 0 || d.samplesPerPixel <= 0) return -1;
  if (d.bitsPerSample != 8 && d.bitsPerSample != 16) {
    report("%s: Input image should be in 8 bit or 16 bit format!\n");
    return -1;
  }
  SampleBuffer samples(d);
  if (!samples.allocate()) return reportNoMemory(samples.bytesNeeded());
  // readRow takes no row number, so the rows must be asked for in order.
  for (int r = 0; r < d.height; ++r)
    if (!input->readRow(samples.row(static_cast<size_t>(r)))) {
      std::fprintf(stderr, "%s: failed reading bmp at row %d!\n", kProgramName, r);
      return -1;
    }
  // Closes the input before the denoising starts and before the output is created.
  input.reset();

  imPara im{};
  im.width = d.width;
  im.height = d.height;
  // Takes DN by pointer and needs the image size, so it runs after im is filled and before
  // toPlanes sizes the planes from DN.BDH.
  correctDNparaVer6(&DN, &im);
  // From here on the image is either RGB with three samples or grey with one, which is why the
  // later branches test for Rgb alone.
  if (!shapeIsGreyOrRgb(d)) {
    report("%s: Input image should be in RGB or grayscale!\n");
    return -1;
  }
  Planes planes;
  if (toPlanes(&samples, d, DN, &im, &planes) != 0) return -1;
  try {
    if (d.color == SampleColor::Rgb)
      denoiseYCCVer6(planes.Y.data(), planes.Cb.data(), planes.Cr.data(), &im, &DN);
    else
      denoiseYVer6(planes.Y.data(), &im, &DN);
  } catch (const std::bad_alloc&) {
    report("%s: cannot allocate the working planes of the denoising!\n");
    return -1;
  }

  SampleBuffer result(d);
  if (!result.allocate()) return reportNoMemory(result.bytesNeeded());
  fromPlanes(&result, planes, d, im);
  // Assigning an empty Planes frees the float planes before any writing starts.
  planes = Planes();

  std::unique_ptr<NoiseOutput> output = files.create(outFile);
  // A failed create or start is reported by the loop as a failure at row 0. The height is at least
  // 1, so the loop always gets to test it.
  const bool started = output != nullptr && output->start(d);
  for (int r = 0; r < d.height; ++r)
    if (!started || !output->writeRow(result.row(static_cast<size_t>(r)))) {
      std::fprintf(stderr, "%s: failed writing image at row %d!\n", kProgramName, r);
      return -1;
    }
  return 0;
}

} // namespace

void usage(const char* appName) {
  std::fprintf(stderr,
               "\nUsage: %s -<mode> <input file> <output file> (optional paramter file)\n"
               "Possible switches: -H --> Aggressive noise filtering (smooth)\n"
               "                 : -M --> Medium noise filtering (medium)\n"
               "                 : -L --> Little noise filtering (sharp)\n"
               "Example: %s -H PICT0005.JPG DNPICT0005.TIF\n"
               "Note that the optional parameters overwrites the default parameters\n"
               "Optional parameters include: SFlum, SFlumchrom, lambda, sigma, alpha\n"
               "numLevelChrom, numLevelLum and numnoiEstRange\n",
               appName, appName);
}

// The match is exact and case-sensitive, so "-h" gives 0. Results 1 to 3 go on to
// getDefaultDNparaVer6 as the mode.
int modeOfSwitch(const char* modeStr) {
  if (modeStr == nullptr) return 0;
  if (std::strcmp(modeStr, "-H") == 0) return 3;
  if (std::strcmp(modeStr, "-M") == 0) return 2;
  if (std::strcmp(modeStr, "-L") == 0) return 1;
  return 0;
}

int runNoiseReduction(const char* inFile, const char* outFile, const char* modeStr,
                      const NoiseFileAccess& files) {
  try {
    const int mode = modeOfSwitch(modeStr);
    if (mode == 0) {
      usage(kProgramName);
      return -1;
    }
    if (isEmpty(inFile)) {
      report("%s: no input file name specified!\n");
      usage(kProgramName);
      return -1;
    }
    if (isEmpty(outFile)) {
      report("%s: no output file name specified!\n");
      usage(kProgramName);
      return -1;
    }
    std::unique_ptr<NoiseInput> input = files.open(inFile);
    if (!input) return -1;
    return denoiseFile(std::move(input), outFile, mode, files);
  } catch (...) {
    return -1;
  }
}

} // namespace noisereduction
} // namespace tessal
