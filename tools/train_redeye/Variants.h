// Training photos for the red-eye classifier: a real portrait with red
// pupils painted into its eyes, and photos without red eyes, each turned
// into variants by scaling, a small rotation and JPEG recompression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace train_redeye {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// Decodes an image file to 8-bit RGB; empty when it cannot be read.
Image LoadImage(const std::string& path);

// splitmix64: the same numbers on every machine.
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  double Uniform(double low, double high);
  bool Chance(double p) { return Uniform(0, 1) < p; }

private:
  std::uint64_t state_;
};

struct Pupil {
  double x = 0, y = 0; // centre, pixels
  double radius = 0;
};

// What a variant was made with (for the report) and where its painted
// pupils ended up.
struct Variant {
  Image image;
  std::vector<Pupil> pupils; // in the variant's coordinates
  std::vector<Pupil> eyes;   // the whole eye regions, likewise
  std::string description;
};

struct VariantRanges {
  double scaleLow = 1, scaleHigh = 1;
  double rotationDegrees = 0;
  int qualityLow = 90, qualityHigh = 90;
  double uncompressedShare = 0;
  double pupilLow = 0.5, pupilHigh = 0.8; // pupil radius over iris radius
};

// A red pupil of random size (a share of the iris), shape, red, shading and catchlight painted
// into each eye (centre and iris radius), then the whole photo scaled,
// turned and recompressed; pupils is empty when eyes is.
Variant MakeVariant(const Image& photo, const std::vector<Pupil>& eyes, const VariantRanges& ranges, Random& random);

} // namespace train_redeye
