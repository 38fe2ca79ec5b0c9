// Frames that are exact sub-pixel shifts of one scene, for measuring
// multi-frame super resolution: a real photo enlarged, blurred and sampled
// at a decimation with different integer offsets, with seeded noise.
#pragma once

#include <cstdint>
#include <vector>

#include "support/Photos.h"

namespace tessal {
namespace test {

// The blurred scene at the fine resolution, three floats per pixel.
struct Scene {
  int width = 0;
  int height = 0;
  std::vector<float> rgb;
};

// A scene from which frames of frameWidth x frameHeight can be sampled at
// `decimation` with offsets 0 .. maxOffset - 1: the photo's centre cropped
// to the frames' aspect, enlarged bilinearly, then blurred by a Gaussian of
// `blurSigma` fine pixels.
Scene MakeScene(const Photo& photo, int frameWidth, int frameHeight, int decimation, int maxOffset,
                double blurSigma);

// Scene pixels (decimation·x + ox, decimation·y + oy), rounded.
Photo SampleFrame(const Scene& scene, int decimation, int ox, int oy, int width, int height);

// Gaussian noise of sigma from a fixed-seed generator, rounded and clamped.
void AddNoise(Photo* photo, double sigma, uint32_t seed);

// Replaces the size x size square at (x, y) by the square at (fromX, fromY)
// of another photo.
void PastePatch(Photo* photo, const Photo& from, int fromX, int fromY, int x, int y, int size);

// PSNR in dB over the rectangle [x0, x1) x [y0, y1), all three channels.
double Psnr(const Photo& a, const Photo& b, int x0, int y0, int x1, int y1);
// Over the interior: a margin left out on every side.
double PsnrInterior(const Photo& a, const Photo& b, int margin);

// The rounded mean of equally sized photos.
Photo Average(const std::vector<Photo>& photos);

// Bicubic enlargement by two on the grid where output pixel X stands for
// input position X / 2 (Keys kernel, a = -0.5, edges repeated).
Photo Bicubic2x(const Photo& photo);

} // namespace test
} // namespace tessal
