// Painting, resampling and recompression of the training variants. Every
// number comes from the seeded generator, so a manifest always gives the
// same photos.
#include "Variants.h"

#include "PortableMath.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace train_redeye {
namespace {

// Makes one training variant from a decoded photo: pupils are painted onto a copy, the copy is
// resampled through a scale-and-turn transform, and the result may take a round trip through JPEG
// in memory. MakeVariant drives these steps and hands one Random through them by reference, so an
// added, removed or reordered draw changes the numbers that follow it. One Transform serves both
// directions: pixels are looked up backward through it and the pupil and eye circles are mapped
// forward, which keeps the recorded positions on the painted spots.
constexpr double kPi = 3.14159265358979323846;

// Clamps before the cast, since a rounded 300 would otherwise wrap to 44 in a byte.
unsigned char ToByte(double v) { return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, v)))); }

// Coverage of a pixel by a shape whose signed distance (in pixels, negative
// inside) at the pixel centre is d: a one-pixel ramp for smooth edges.
double Coverage(double d) { return std::min(1.0, std::max(0.0, 0.5 - d)); }

// Moves each channel toward the given colour by alpha: 100 toward 200 at 0.25 gives 125. Nothing
// checks x and y here; PaintPupil keeps them inside the image by clipping its box.
void Blend(Image& image, int x, int y, double alpha, double r, double g, double b) {
  unsigned char* p = &image.rgb[3 * (static_cast<size_t>(y) * image.width + x)];
  p[0] = ToByte(p[0] + (r - p[0]) * alpha);
  p[1] = ToByte(p[1] + (g - p[1]) * alpha);
  p[2] = ToByte(p[2] + (b - p[2]) * alpha);
}

struct PupilPaint {
  double radius, aspect, tilt;
  double r, g, b;
  double shading;   // how much darker the rim is than the centre
  double glint;     // catchlight radius, 0 for none
  double glintDx, glintDy;
  double noise;     // amplitude of per-pixel grain
};

PupilPaint RandomPaint(double radius, Random& random) {
  PupilPaint p;
  p.radius = radius;
  p.aspect = random.Uniform(0.8, 1.15);
  p.tilt = random.Uniform(-0.5, 0.5);
  // Flash-lit retinas: strong red with little green or blue.
  p.r = random.Uniform(150, 255);
  p.g = random.Uniform(0, 50);
  p.b = std::max(0.0, p.g + random.Uniform(-5, 25));
  p.shading = random.Uniform(0, 0.45);
  // The size is drawn only when the chance hits, so a pupil with a glint uses one draw more than
  // one without.
  p.glint = random.Chance(0.75) ? radius * random.Uniform(0.12, 0.3) : 0;
  // A direction from a point drawn in the unit disc, without trigonometry.
  double u = 0, v = 0;
  // Points outside the disc are redrawn because the square's corners would favour diagonals, and
  // points within 0.1 of the centre because the next step divides by the length.
  do {
    u = random.Uniform(-1, 1), v = random.Uniform(-1, 1);
  } while (u * u + v * v > 1 || u * u + v * v < 0.01);
  // Dividing by the drawn length leaves only its direction: for radius 10 the glint sits 1 to 5
  // pixels from the centre.
  const double off = radius * random.Uniform(0.1, 0.5) / std::sqrt(u * u + v * v);
  p.glintDx = off * u, p.glintDy = off * v;
  p.noise = random.Uniform(0, 12);
  return p;
}

void PaintPupil(Image& image, const Pupil& at, const PupilPaint& paint, Random& random) {
  // The ellipse's longest half axis is radius / 0.8 = 1.25 * radius at the smallest aspect, so
  // this box also holds the soft edge.
  const double reach = paint.radius * 1.3 + 2;
  const int x0 = std::max(0, static_cast<int>(at.x - reach)), x1 = std::min(image.width - 1, static_cast<int>(at.x + reach));
  const int y0 = std::max(0, static_cast<int>(at.y - reach)), y1 = std::min(image.height - 1, static_cast<int>(at.y + reach));
  const double c = Cos(paint.tilt), s = Sin(paint.tilt);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double dx = x - at.x, dy = y - at.y;
      // Turns the offset into the ellipse's own axes. Dividing one axis and multiplying the other
      // by the aspect keeps the area, and rho equals the radius on the rim.
      const double u = (c * dx + s * dy) / paint.aspect, v = (-s * dx + c * dy) * paint.aspect;
      const double rho = std::sqrt(u * u + v * v);
      const double alpha = Coverage(rho - paint.radius);
      // Leaves before the grain is drawn, so the number of draws depends on how many pixels the
      // pupil covers.
      if (alpha <= 0) continue;
      // The darkening grows with the square of the distance: shading 0.4 gives 0.9 halfway out and
      // 0.6 at the rim.
      const double shade = 1 - paint.shading * (rho / paint.radius) * (rho / paint.radius);
      const double grain = random.Uniform(-paint.noise, paint.noise);
      Blend(image, x, y, alpha, paint.r * shade + grain, paint.g * shade + grain * 0.3, paint.b * shade + grain * 0.3);
      if (paint.glint > 0) {
        // Uses the unturned offset, so the glint stays round on a tilted pupil. It is blended
        // after the red and only on pixels the pupil covers.
        const double gx = dx - paint.glintDx, gy = dy - paint.glintDy, gd = std::sqrt(gx * gx + gy * gy);
        const double ga = Coverage(gd - paint.glint);
        if (ga > 0) Blend(image, x, y, ga, 250, 248, 245);
      }
    }
}

// Bilinear sample with the border continued.
void Sample(const Image& image, double x, double y, unsigned char* out) {
  x = std::min(std::max(x, 0.0), image.width - 1.0);
  y = std::min(std::max(y, 0.0), image.height - 1.0);
  // Stopping one short of the last column keeps the right neighbour inside: at width 5, x = 4
  // gives ix 3 and fx 1, which reads column 4. A width of 1 uses column 0 twice.
  const int ix = std::min(static_cast<int>(x), image.width - 2 < 0 ? 0 : image.width - 2);
  const int iy = std::min(static_cast<int>(y), image.height - 2 < 0 ? 0 : image.height - 2);
  const int jx = std::min(ix + 1, image.width - 1), jy = std::min(iy + 1, image.height - 1);
  const double fx = x - ix, fy = y - iy;
  for (int k = 0; k < 3; ++k) {
    auto at = [&](int px, int py) { return image.rgb[3 * (static_cast<size_t>(py) * image.width + px) + k]; };
    const double top = at(ix, iy) + (at(jx, iy) - at(ix, iy)) * fx;
    const double bottom = at(ix, jy) + (at(jx, jy) - at(ix, jy)) * fx;
    out[k] = ToByte(top + (bottom - top) * fy);
  }
}

// Forward scales and turns about the source centre; Resample applies the inverse, so a change to
// one needs the matching change in the other. The scale must not be zero.
struct Transform {
  double scale, angle;
  double sx, sy; // source centre
  double ox, oy; // output centre
  Pupil Forward(const Pupil& p) const {
    const double dx = p.x - sx, dy = p.y - sy, c = Cos(angle), s = Sin(angle);
    return {ox + scale * (c * dx - s * dy), oy + scale * (s * dx + c * dy), p.radius * scale};
  }
};

Image Resample(const Image& source, const Transform& t, int width, int height) {
  Image out;
  out.width = width, out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  const double c = Cos(t.angle), s = Sin(t.angle);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Walking the output and looking back into the source leaves no holes. Without a turn, at
      // scale 0.5, an offset of 10 here reads offset 20 there.
      const double dx = x - t.ox, dy = y - t.oy;
      Sample(source, t.sx + (c * dx + s * dy) / t.scale, t.sy + (-s * dx + c * dy) / t.scale,
             &out.rgb[3 * (static_cast<size_t>(y) * width + x)]);
    }
  return out;
}

void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(context);
  bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

Image Recompress(const Image& image, int quality) {
  std::vector<unsigned char> jpeg;
  stbi_write_jpg_to_func(AppendBytes, &jpeg, image.width, image.height, 3, image.rgb.data(), quality);
  Image out;
  int channels = 0;
  unsigned char* data = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &out.width, &out.height,
                                              &channels, 3);
  // A failed round trip yields the uncompressed input, not the partly filled out.
  if (!data) return image;
  out.rgb.assign(data, data + static_cast<size_t>(out.width) * out.height * 3);
  stbi_image_free(data);
  return out;
}

} // namespace

std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

double Random::Uniform(double low, double high) {
  // The top 53 bits fit a double exactly, and the factor is 2 to the power -53, so the unit value
  // runs from 0 to just below 1.
  return low + (high - low) * static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

Image LoadImage(const std::string& path) {
  Image image;
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
  if (!data) return Image{};
  image.rgb.assign(data, data + static_cast<size_t>(image.width) * image.height * 3);
  stbi_image_free(data);
  return image;
}

Variant MakeVariant(const Image& photo, const std::vector<Pupil>& eyes, const VariantRanges& ranges, Random& random) {
  Image painted = photo;
  std::vector<Pupil> pupils;
  char text[160];
  std::string description;
  if (!eyes.empty()) {
    // Drawn once for the photo so its pupils stay alike in size: an iris radius of 10 and a share
    // of 0.6 give radii from 5.52 to 6.48.
    const double share = random.Uniform(ranges.pupilLow, ranges.pupilHigh);
    for (const Pupil& eye : eyes) {
      const double r = eye.radius * share * random.Uniform(0.92, 1.08);
      // Braces evaluate left to right, which fixes the x draw before the y draw; plain call
      // arguments would leave that order open.
      const Pupil at{eye.x + random.Uniform(-0.1, 0.1) * eye.radius, eye.y + random.Uniform(-0.1, 0.1) * eye.radius, r};
      const PupilPaint paint = RandomPaint(r, random);
      PaintPupil(painted, at, paint, random);
      pupils.push_back(at);
      std::snprintf(text, sizeof text, " pupil r %.1f red (%.0f,%.0f,%.0f)%s", r, paint.r, paint.g, paint.b,
                    paint.glint > 0 ? " glint" : "");
      description += text;
    }
  }
  // Drawn evenly in the logarithm, so a range of 0.5 to 2 shrinks as often as it enlarges. Both
  // limits must be above zero.
  const double scale = Exp(random.Uniform(Log(ranges.scaleLow), Log(ranges.scaleHigh)));
  const double angle = random.Uniform(-ranges.rotationDegrees, ranges.rotationDegrees) * kPi / 180;
  const int width = std::max(1, static_cast<int>(std::lround(photo.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(photo.height * scale)));
  // Pixel centres have whole coordinates, so a width of 5 has its centre at 2, not 2.5.
  const Transform t{scale, angle, (photo.width - 1) / 2.0, (photo.height - 1) / 2.0, (width - 1) / 2.0,
                    (height - 1) / 2.0};
  Variant variant;
  variant.image = Resample(painted, t, width, height);
  const bool compress = !random.Chance(ranges.uncompressedShare);
  // The + 1 with truncation makes the upper limit reachable: 70 to 90 draws below 91. The draw is
  // made even when the variant stays uncompressed.
  const int quality = static_cast<int>(random.Uniform(ranges.qualityLow, ranges.qualityHigh + 1));
  if (compress) variant.image = Recompress(variant.image, quality);
  for (const Pupil& p : pupils) variant.pupils.push_back(t.Forward(p));
  for (const Pupil& e : eyes) variant.eyes.push_back(t.Forward(e));
  std::snprintf(text, sizeof text, "%dx%d scale %.2f turn %.1f deg ", width, height, scale, angle * 180 / kPi);
  variant.description = text;
  // The uncompressed format has no place for quality; printf functions ignore surplus arguments.
  std::snprintf(text, sizeof text, compress ? "JPEG q%d" : "uncompressed", quality);
  variant.description += text + description;
  return variant;
}

} // namespace train_redeye
