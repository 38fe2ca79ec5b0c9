// Denoising quality on real photos through the tool, in every mode: seeded
// Gaussian noise of sigma 5, 10 and 20 and signal-dependent noise (variance
// 0.5 x + 4), and the clean photo itself. The table printed holds the RGB
// PSNR gain, the luma PSNR gain, the luma SSIM gain and the luma noise left
// on the flattest 32 x 32 patch of the photo. Gates: the SSIM gain positive
// everywhere and the PSNR gain from sigma 10 on; the flat-patch noise
// ordered high < medium < low strength; the clean photo's luma kept at
// 40 dB or better by the low strength; no PSNR gain more than 0.1 dB under
// the frozen baseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "noisereduction/MemoryNoiseFiles.h"
#include "support/Photos.h"

namespace tessal {
namespace noisereduction {
namespace {

using Rgb = std::vector<uint8_t>;

struct Noise {
  const char* name;
  float sigma;       // Gaussian noise of this sigma, or
  float gain, floor; // variance gain * x + floor when sigma is 0
};

Rgb addNoise(const Rgb& clean, const Noise& noise, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> unit(0.0f, 1.0f);
  Rgb noisy(clean.size());
  for (size_t i = 0; i < clean.size(); ++i) {
    const float x = clean[i];
    const float sigma = noise.sigma > 0 ? noise.sigma : std::sqrt(noise.gain * x + noise.floor);
    const float v = std::round(x + sigma * unit(random));
    noisy[i] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v)));
  }
  return noisy;
}

double lumaPsnr(const Rgb& a, const Rgb& b);

double psnr(const Rgb& a, const Rgb& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * double(a[i] - b[i]);
  const double mse = sum / a.size();
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<double> luma(const Rgb& rgb) {
  std::vector<double> y(rgb.size() / 3);
  for (size_t i = 0; i < y.size(); ++i)
    y[i] = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
  return y;
}

double lumaPsnr(const Rgb& a, const Rgb& b) {
  const std::vector<double> x = luma(a), y = luma(b);
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) sum += (x[i] - y[i]) * (x[i] - y[i]);
  const double mse = sum / x.size();
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Mean SSIM of the luma over 8 x 8 windows every 4 pixels.
double ssim(const Rgb& a, const Rgb& b, int width, int height) {
  const std::vector<double> x = luma(a), y = luma(b);
  const double c1 = 6.5025, c2 = 58.5225;
  double total = 0;
  int windows = 0;
  for (int r = 0; r + 8 <= height; r += 4)
    for (int c = 0; c + 8 <= width; c += 4) {
      double mx = 0, my = 0;
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) mx += x[(r + i) * width + c + j], my += y[(r + i) * width + c + j];
      mx /= 64, my /= 64;
      double vx = 0, vy = 0, cxy = 0;
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
          const double dx = x[(r + i) * width + c + j] - mx, dy = y[(r + i) * width + c + j] - my;
          vx += dx * dx, vy += dy * dy, cxy += dx * dy;
        }
      vx /= 63, vy /= 63, cxy /= 63;
      total += ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
      ++windows;
    }
  return total / windows;
}

// The 32 x 32 block of least luma variance in the clean photo.
std::pair<int, int> flattestPatch(const Rgb& clean, int width, int height) {
  const std::vector<double> y = luma(clean);
  double best = 1e30;
  std::pair<int, int> at{0, 0};
  for (int r = 0; r + 32 <= height; r += 8)
    for (int c = 0; c + 32 <= width; c += 8) {
      double m = 0, v = 0;
      for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) m += y[(r + i) * width + c + j];
      m /= 1024;
      for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) v += (y[(r + i) * width + c + j] - m) * (y[(r + i) * width + c + j] - m);
      if (v < best) best = v, at = {r, c};
    }
  return at;
}

// Standard deviation of the luma error over the patch.
double patchNoise(const Rgb& image, const Rgb& clean, int width, std::pair<int, int> patch) {
  const std::vector<double> y = luma(image), c = luma(clean);
  double m = 0, v = 0;
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) m += y[(patch.first + i) * width + patch.second + j] - c[(patch.first + i) * width + patch.second + j];
  m /= 1024;
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      const double d = y[(patch.first + i) * width + patch.second + j] - c[(patch.first + i) * width + patch.second + j] - m;
      v += d * d;
    }
  return std::sqrt(v / 1024);
}

Rgb denoise(const Rgb& rgb, int width, int height, const char* mode) {
  test::MemoryFiles files;
  files.image = test::MemoryImage::FromSamples(rgb.data(), width, height, SampleColor::Rgb, 3, 8);
  ::testing::internal::CaptureStderr();
  const int result = runNoiseReduction("in", "out", mode, files);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0) << err;
  return files.record.Samples();
}

struct Baseline {
  const char* photo;
  const char* noise;
  double psnrGain[3]; // low, medium, high
};

// Measured on this code; a change that loses more than 0.1 dB anywhere fails.
const Baseline kBaseline[] = {
    {"coffee.png", "sigma 5", {0.41, -0.32, -1.35}},   {"coffee.png", "sigma 10", {3.29, 3.17, 2.55}},
    {"coffee.png", "sigma 20", {4.93, 5.69, 5.79}},    {"coffee.png", "0.5 x + 4", {1.76, 1.08, -0.13}},
    {"rocket.jpg", "sigma 5", {-0.84, -1.08, -1.88}},  {"rocket.jpg", "sigma 10", {2.99, 3.24, 2.67}},
    {"rocket.jpg", "sigma 20", {5.26, 6.27, 6.39}},    {"rocket.jpg", "0.5 x + 4", {0.22, -0.10, -0.94}},
};

const Baseline* baselineOf(const std::string& photo, const std::string& noise) {
  for (const Baseline& b : kBaseline)
    if (photo == b.photo && noise == b.noise) return &b;
  return nullptr;
}

TEST(NoiseReductionQuality, RealPhotosInEveryMode) {
  const Noise noises[] = {{"sigma 5", 5, 0, 0}, {"sigma 10", 10, 0, 0}, {"sigma 20", 20, 0, 0},
                          {"0.5 x + 4", 0, 0.5f, 4}};
  const char* modes[] = {"-L", "-M", "-H"};
  std::printf("%-11s %-10s %-5s %9s %9s %9s %9s %9s\n", "photo", "noise", "mode", "PSNR in", "PSNR gain",
              "Y gain", "SSIM gain", "flat left");
  for (const char* name : {"coffee.png", "rocket.jpg"}) {
    const test::Photo photo = test::LoadPhoto(name);
    ASSERT_FALSE(photo.rgb.empty()) << name;
    const auto patch = flattestPatch(photo.rgb, photo.width, photo.height);
    for (const Noise& noise : noises) {
      SCOPED_TRACE(std::string(name) + ", " + noise.name);
      const Rgb noisy = addNoise(photo.rgb, noise, 1234);
      const double psnrIn = psnr(noisy, photo.rgb);
      const double ssimIn = ssim(noisy, photo.rgb, photo.width, photo.height);
      double flat[3];
      const Baseline* baseline = baselineOf(name, noise.name);
      for (int m = 0; m < 3; ++m) {
        const Rgb out = denoise(noisy, photo.width, photo.height, modes[m]);
        const double gain = psnr(out, photo.rgb) - psnrIn;
        const double lumaGain = lumaPsnr(out, photo.rgb) - lumaPsnr(noisy, photo.rgb);
        const double ssimGain = ssim(out, photo.rgb, photo.width, photo.height) - ssimIn;
        flat[m] = patchNoise(out, photo.rgb, photo.width, patch);
        std::printf("%-11s %-10s %-5s %9.2f %9.2f %9.2f %9.4f %9.2f\n", name, noise.name, modes[m], psnrIn, gain,
                    lumaGain, ssimGain, flat[m]);
        // Light noise loses to the half-size chroma of the full image (its
        // chroma is the expanded result of the first reduced level); from
        // sigma 10 every mode gains.
        if (noise.sigma >= 10) {
          EXPECT_GT(gain, 0.0) << modes[m];
        }
        EXPECT_GT(ssimGain, 0.0) << modes[m];
        if (baseline) {
          EXPECT_GE(gain, baseline->psnrGain[m] - 0.1) << modes[m];
        }
      }
      EXPECT_LT(flat[2], flat[1]);
      EXPECT_LT(flat[1], flat[0]);
    }
    const Rgb kept = denoise(photo.rgb, photo.width, photo.height, "-L");
    const double clean = lumaPsnr(kept, photo.rgb);
    std::printf("%-11s %-10s %-5s %9s %9.2f %9.2f (PSNR, luma PSNR)\n", name, "clean", "-L", "", psnr(kept, photo.rgb), clean);
    EXPECT_GE(clean, 40.0);
    EXPECT_GE(psnr(kept, photo.rgb), 34.5);
  }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
