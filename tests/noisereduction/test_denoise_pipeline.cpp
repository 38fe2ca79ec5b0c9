// The multi-level pipeline on planes built in memory: level sizes, constant
// images in every mode, the parameter switches, odd sizes and small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "noisereduction/ColorTransforms.h"
#include "noisereduction/DenoiseParameters.h"
#include "noisereduction/DenoisePipeline.h"

namespace tessal {
namespace noisereduction {
namespace {

// Runs the whole denoising chain on generated images and judges it by exact equality on flat
// input, by error against a noise-free scene, and by whether a parameter alters the output. A run
// pairs the image record with its parameters: prepare fills both, the forward transform adds the
// extremes, and the backward transform uses them as limits. The helpers take the run by value, so
// extremes from one image never reach another. Planes have BDH spare rows: samples go in below
// them, and the result is read from the top.
struct PipelineRun {
  imPara im{};
  DNPara DN{};
};

// The size must be set before the caps are applied, since a zero size would reduce the levels to
// 0. The defaults come first because the caps only lower what is already there.
PipelineRun prepare(int width, int height, int mode) {
  PipelineRun run;
  getDefaultDNparaVer6(&run.DN, mode);
  run.im.width = width;
  run.im.height = height;
  correctDNparaVer6(&run.DN, &run.im);
  return run;
}

// The plane has BDH rows more than the image. With BDH at 3, a 150 x 120 image needs 150 * 123 =
// 18450 floats, and its samples start at 450.
size_t planeSize(const PipelineRun& run) { return static_cast<size_t>(run.im.width) * (run.im.height + run.DN.BDH); }
size_t spare(const PipelineRun& run) { return static_cast<size_t>(run.im.width) * run.DN.BDH; }

// RGB samples through the planes, the colour pipeline and back.
std::vector<uint8_t> denoiseColour(const std::vector<uint8_t>& rgb, PipelineRun run) {
  std::vector<float> Y(planeSize(run)), Cb(Y.size()), Cr(Y.size());
  // Writes start after the spare rows, while the pipeline gets the start of each plane and leaves
  // its result there. Reading back from the same offset would give an image shifted by BDH rows.
  charRGB2floatYCbCrV5(rgb.data(), Y.data() + spare(run), Cb.data() + spare(run), Cr.data() + spare(run), &run.im);
  denoiseYCCVer6(Y.data(), Cb.data(), Cr.data(), &run.im, &run.DN);
  std::vector<uint8_t> out(rgb.size());
  floatYCbCr2charRGBV5(out.data(), Y.data(), Cb.data(), Cr.data(), &run.im,
                       static_cast<size_t>(run.im.width) * run.im.height);
  return out;
}

std::vector<uint8_t> denoiseGrey(const std::vector<uint8_t>& grey, PipelineRun run) {
  std::vector<float> Y(planeSize(run));
  charY2floatYV3(grey.data(), Y.data() + spare(run), &run.im);
  denoiseYVer6(Y.data(), &run.im, &run.DN);
  std::vector<uint8_t> out(grey.size());
  // Grey needs only the maximum recorded from the input as its upper limit.
  floatY2charYV3(out.data(), Y.data(), run.im.maxY, out.size());
  return out;
}

// A smooth scene with edges, plus seeded Gaussian noise.
std::vector<uint8_t> scene(int width, int height, int channels, float sigma, unsigned seed,
                           std::vector<uint8_t>* clean = nullptr) {
  // A fixed seed makes the noise repeatable, so runs with different modes or switches get the same
  // input.
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, sigma);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
  if (clean) clean->resize(out.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        // A gentle ramp with a step of 60 at mid-width and one of 30 a third of the way down. In
        // wide images the third channel can pass 255, so the clean copy is limited as well.
        const float base = 60.0f + 40.0f * c + 0.2f * x + (x > width / 2 ? 60.0f : 0.0f) +
                           (y > height / 3 ? 30.0f : 0.0f);
        const size_t i = (static_cast<size_t>(y) * width + x) * channels + c;
        if (clean) (*clean)[i] = static_cast<uint8_t>(std::min(255.0f, base));
        const float v = base + noise(random);
        // Limits come before rounding, so adding 0.5 cannot overflow the byte: 254.9 becomes 255.4
        // and is stored as 255.
        out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
      }
  return out;
}

double squaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * double(a[i] - b[i]);
  // Returns the mean, so one threshold suits different image sizes. Both vectors must have the
  // same length and must not be empty.
  return sum / a.size();
}

TEST(DenoisePipeline, LevelSizes) {
  int w[5], h[5];
  // Halving rounds down, so 1001 goes 500, 250, 125, 62. The total leaves out the full-size level,
  // which is still stored at index 0, so the arrays need one entry more than the number of levels.
  EXPECT_EQ(computeImageSize(w, h, 1600, 1200, 3), 800u * 600 + 400u * 300 + 200u * 150);
  EXPECT_EQ(w[3], 200);
  EXPECT_EQ(h[3], 150);
  EXPECT_EQ(computeImageSize(w, h, 1001, 777, 4), 500u * 388 + 250u * 194 + 125u * 97 + 62u * 48);
  EXPECT_EQ(computeImageSize(w, h, 1001, 777, 0), 0u);
  EXPECT_EQ(w[0], 1001);
}

TEST(DenoisePipeline, ConstantImageComesBackIdenticalInEveryMode) {
  for (int mode : {1, 2, 3})
    for (auto [w, h] : {std::pair{150, 120}, {333, 257}, {450, 420}, {3, 2}}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " " + std::to_string(w) + " x " + std::to_string(h));
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
      for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 120, rgb[i + 2] = 40;
      EXPECT_EQ(denoiseColour(rgb, prepare(w, h, mode)), rgb);
      const std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 77);
      EXPECT_EQ(denoiseGrey(grey, prepare(w, h, mode)), grey);
    }
}

TEST(DenoisePipeline, EveryModeReducesNoiseOnColourAndGrey) {
  for (auto [w, h] : {std::pair{450, 420}, {321, 233}, {160, 120}}) {
    std::vector<uint8_t> clean;
    const std::vector<uint8_t> noisy = scene(w, h, 3, 12.0f, 21, &clean);
    std::vector<uint8_t> cleanGrey;
    const std::vector<uint8_t> noisyGrey = scene(w, h, 1, 12.0f, 22, &cleanGrey);
    // Starts above any real error, so mode 1 passes the comparison. Afterwards each stronger mode
    // must come closer to the clean scene than the one before. The values start again for each
    // size.
    double previous = 1e9, previousGrey = 1e9;
    for (int mode : {1, 2, 3}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " " + std::to_string(w) + " x " + std::to_string(h));
      const double error = squaredError(denoiseColour(noisy, prepare(w, h, mode)), clean);
      EXPECT_LT(error, 0.8 * squaredError(noisy, clean));
      EXPECT_LT(error, previous);
      previous = error;
      const double greyError = squaredError(denoiseGrey(noisyGrey, prepare(w, h, mode)), cleanGrey);
      EXPECT_LT(greyError, 0.8 * squaredError(noisyGrey, cleanGrey));
      EXPECT_LT(greyError, previousGrey);
      previousGrey = greyError;
    }
  }
}

TEST(DenoisePipeline, SwitchesChangeTheResult) {
  // The smaller side of 410 leaves two levels, so setting the luminance count to 0 really takes
  // something away.
  const int w = 420, h = 410;
  const std::vector<uint8_t> noisy = scene(w, h, 3, 10.0f, 23);
  const std::vector<uint8_t> base = denoiseColour(noisy, prepare(w, h, 2));
  struct Case {
    const char* name;
    void (*set)(DNPara*);
  };
  const Case cases[] = {{"LUT", [](DNPara* d) { d->LUT = 1; }},
                        {"DNlevel0Lum", [](DNPara* d) { d->DNlevel0Lum = 0; }},
                        {"DNlevel0Chrom", [](DNPara* d) { d->DNlevel0Chrom = 1; }},
                        {"DNlevel0Bilat0th 1", [](DNPara* d) { d->DNlevel0Bilat0th = 1; }},
                        {"DNlevel0Bilat0th 2", [](DNPara* d) { d->DNlevel0Bilat0th = 2; }},
                        {"medPostProc", [](DNPara* d) { d->medPostProc = 1; }},
                        {"numLevelLum 0", [](DNPara* d) { d->numLevelLum = 0; }}};
  std::vector<std::vector<uint8_t>> results;
  for (const Case& c : cases) {
    PipelineRun run = prepare(w, h, 2);
    // Applied after prepare, so the caps do not touch the changed value.
    c.set(&run.DN);
    results.push_back(denoiseColour(noisy, run));
    EXPECT_NE(results.back(), base) << c.name;
    // The noise has a variance of about 100, so a limit of 200 lets it be removed but catches a
    // result that has drifted from the input.
    EXPECT_LT(squaredError(results.back(), noisy), 200.0) << c.name;
  }
  // Indices 3 and 4 are the two DNlevel0Bilat0th settings, which must differ from each other as
  // well as from the base.
  EXPECT_NE(results[3], results[4]);
}

TEST(DenoisePipeline, TinyImagesAreDenoisedWithoutReadingOutside) {
  // Sides go down to 1, fewer than the 3 spare rows: a 1 x 1 image has a plane of 4 floats. The
  // caps leave no levels at these sizes, so only full-size work remains.
  for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {7, 1}, {2, 2}, {5, 3}, {4, 4}}) {
    const std::vector<uint8_t> noisy = scene(w, h, 3, 20.0f, 24);
    const std::vector<uint8_t> out = denoiseColour(noisy, prepare(w, h, 3));
    EXPECT_EQ(out.size(), noisy.size());
    const std::vector<uint8_t> grey = scene(w, h, 1, 20.0f, 25);
    EXPECT_EQ(denoiseGrey(grey, prepare(w, h, 3)).size(), grey.size());
  }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
