/*
 * Builds test frames for super resolution and the tools to judge the results. A photo becomes one
 * blurred, fine-resolution scene kept in floats; frames are then picked from it at a coarse step
 * with different offsets, and can be given noise or a foreign patch. The measuring side compares
 * photos by PSNR and supplies two simple references, a plain average and a bicubic enlargement.
 * Apart from the generator seeded for noise nothing is random, so equal arguments give equal
 * frames.
 */
#include "support/ShiftedFrames.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tessal {
namespace test {
namespace {

// Clamping matters for noise and for the bicubic kernel, both of which can leave the range 0 to
// 255.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(v)))); }

Photo Crop(const Photo& photo, int x0, int y0, int width, int height) {
  Photo out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    std::copy_n(photo.rgb.data() + ((static_cast<size_t>(y0 + y) * photo.width + x0) * 3),
                static_cast<size_t>(width) * 3, out.rgb.data() + static_cast<size_t>(y) * width * 3);
  return out;
}

// One separable pass of a normalised Gaussian, edges repeated.
void BlurPass(std::vector<float>* data, int width, int height, bool horizontal, const std::vector<double>& k) {
  // The kernel length is odd, 2r + 1, with its centre at index r.
  const int r = static_cast<int>(k.size()) / 2;
  std::vector<float> out(data->size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double s = 0.0;
        for (int i = -r; i <= r; ++i) {
          const int xx = horizontal ? std::min(width - 1, std::max(0, x + i)) : x;
          const int yy = horizontal ? y : std::min(height - 1, std::max(0, y + i));
          s += k[i + r] * (*data)[(static_cast<size_t>(yy) * width + xx) * 3 + c];
        }
        out[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<float>(s);
      }
  // Results go to a separate buffer and are swapped in at the end, since later pixels still need
  // the unblurred neighbours.
  data->swap(out);
}

// Uniform in (0, 1] from 32 bits of a fixed, fully specified generator.
double Uniform(std::mt19937* gen) { return ((*gen)() + 1.0) / 4294967296.0; }

} // namespace

Scene MakeScene(const Photo& photo, int frameWidth, int frameHeight, int decimation, int maxOffset,
                double blurSigma) {
  // The largest centred crop of the frames' aspect.
  int cw = photo.width, ch = photo.height;
  // Compares the aspects by cross-multiplying, without fractions. A 512 x 600 photo for 160 x 120
  // frames gives 61440 against 96000, so the full width stays and the height becomes 512 * 120 /
  // 160 = 384.
  if (static_cast<long>(cw) * frameHeight > static_cast<long>(ch) * frameWidth) {
    cw = static_cast<int>(static_cast<long>(ch) * frameWidth / frameHeight);
  } else {
    ch = static_cast<int>(static_cast<long>(cw) * frameHeight / frameWidth);
  }
  const Photo crop = Crop(photo, (photo.width - cw) / 2, (photo.height - ch) / 2, cw, ch);
  // The extra maxOffset pixels keep shifted samples inside the scene: with decimation 2, width 100
  // and maxOffset 4 the scene is 204 wide, and the last column read is 2 * 99 + 3 = 201.
  const Photo fine =
      ScalePhoto(crop, decimation * frameWidth + maxOffset, decimation * frameHeight + maxOffset);
  Scene scene;
  scene.width = fine.width;
  scene.height = fine.height;
  scene.rgb.assign(fine.rgb.begin(), fine.rgb.end());
  // Cuts the Gaussian off at three sigmas, so a sigma of 1 gives 7 weights. blurSigma must be
  // above 0, because the exponent divides by its square.
  const int r = static_cast<int>(std::ceil(3 * blurSigma));
  std::vector<double> k(2 * r + 1);
  double sum = 0.0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-(i * i) / (2 * blurSigma * blurSigma));
  // With weights that sum to 1, flat areas keep their brightness.
  for (double& v : k) v /= sum;
  // A horizontal and then a vertical pass equal the full two-dimensional Gaussian, at 2 * (2r + 1)
  // products per sample instead of (2r + 1) squared.
  BlurPass(&scene.rgb, scene.width, scene.height, true, k);
  BlurPass(&scene.rgb, scene.width, scene.height, false, k);
  return scene;
}

Photo SampleFrame(const Scene& scene, int decimation, int ox, int oy, int width, int height) {
  Photo out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        // One fine pixel of offset is 1 / decimation of a frame pixel: with decimation 2, ox = 1
        // shifts the frame by half a pixel.
        const size_t s = (static_cast<size_t>(decimation * y + oy) * scene.width + decimation * x + ox) * 3 + c;
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = ToByte(scene.rgb[s]);
      }
  return out;
}

void AddNoise(Photo* photo, double sigma, uint32_t seed) {
  std::mt19937 gen(seed);
  // Box-Muller: the same numbers with every standard library.
  for (size_t i = 0; i < photo->rgb.size(); i += 2) {
    // Uniform never returns 0, so the logarithm stays finite. The two draws sit in separate
    // statements, which fixes their order and so the noise for a given seed.
    const double radius = std::sqrt(-2.0 * std::log(Uniform(&gen)));
    const double angle = 2.0 * M_PI * Uniform(&gen);
    photo->rgb[i] = ToByte(photo->rgb[i] + sigma * radius * std::cos(angle));
    if (i + 1 < photo->rgb.size()) photo->rgb[i + 1] = ToByte(photo->rgb[i + 1] + sigma * radius * std::sin(angle));
  }
}

void PastePatch(Photo* photo, const Photo& from, int fromX, int fromY, int x, int y, int size) {
  // Nothing is clipped: both squares must lie fully inside their photos.
  for (int j = 0; j < size; ++j)
    std::copy_n(from.rgb.data() + ((static_cast<size_t>(fromY + j) * from.width + fromX) * 3),
                static_cast<size_t>(size) * 3, photo->rgb.data() + ((static_cast<size_t>(y + j) * photo->width + x) * 3));
}

double Psnr(const Photo& a, const Photo& b, int x0, int y0, int x1, int y1) {
  double se = 0.0;
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) {
        // One index serves both photos, so they must have the same width.
        const size_t i = (static_cast<size_t>(y) * a.width + x) * 3 + c;
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        se += d * d;
        ++n;
      }
  // The floor of 1e-12 keeps identical areas finite, at about 168 dB. A difference of 1 in every
  // sample gives about 48.1 dB. The rectangle must not be empty, or the mean would be 0 / 0.
  return 10.0 * std::log10(255.0 * 255.0 / std::max(se / n, 1e-12));
}

double PsnrInterior(const Photo& a, const Photo& b, int margin) {
  return Psnr(a, b, margin, margin, a.width - margin, a.height - margin);
}

Photo Average(const std::vector<Photo>& photos) {
  // Needs at least one photo; the first sets the size, and its samples are overwritten by the
  // means.
  Photo out = photos.front();
  for (size_t i = 0; i < out.rgb.size(); ++i) {
    double s = 0.0;
    for (const Photo& p : photos) s += p.rgb[i];
    out.rgb[i] = ToByte(s / photos.size());
  }
  return out;
}

Photo Bicubic2x(const Photo& photo) {
  // The weight is 1 at distance 0 and 0 at distances 1 and 2, so input pixels are passed through
  // unchanged.
  const auto kernel = [](double t) {
    t = std::fabs(t);
    const double a = -0.5;
    if (t < 1.0) return ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
    if (t < 2.0) return ((a * t - 5.0 * a) * t + 8.0 * a) * t - 4.0 * a;
    return 0.0;
  };
  Photo out;
  out.width = 2 * photo.width;
  out.height = 2 * photo.height;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  const auto at = [&](int x, int y, int c) {
    x = std::min(photo.width - 1, std::max(0, x));
    y = std::min(photo.height - 1, std::max(0, y));
    return static_cast<double>(photo.rgb[(static_cast<size_t>(y) * photo.width + x) * 3 + c]);
  };
  for (int Y = 0; Y < out.height; ++Y)
    for (int X = 0; X < out.width; ++X) {
      // Even X falls exactly on an input pixel and copies it in that direction. Odd X lies halfway
      // between two, where the four weights are -1/16, 9/16, 9/16 and -1/16.
      const double px = X / 2.0, py = Y / 2.0;
      const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
      for (int c = 0; c < 3; ++c) {
        double s = 0.0;
        for (int j = -1; j <= 2; ++j)
          for (int i = -1; i <= 2; ++i) s += kernel(px - (ix + i)) * kernel(py - (iy + j)) * at(ix + i, iy + j, c);
        out.rgb[(static_cast<size_t>(Y) * out.width + X) * 3 + c] = ToByte(s);
      }
    }
  return out;
}

} // namespace test
} // namespace tessal
