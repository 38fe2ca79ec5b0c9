/*
 * Draws random marks onto a photo and records what it touched. Dice turns a seed into positions,
 * sizes and strengths, Painter turns those into pixel lists, and Paint applies a list to the
 * photo, the mask and the list of marks together. Bright marks come first because the placing of
 * dark specks reads the mask they leave.
 */
#include "support/DustDamage.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tessal {
namespace test {
namespace {

constexpr int kMargin = 8;

// Uniform numbers from the raw generator, the same on every platform.
class Dice {
public:
  explicit Dice(uint32_t seed) : gen_(seed) {}
  // The generator's 32 bits divided by 2^32 give a number from 0 to just under 1.
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (gen_() / 4294967296.0); }
  // Both ends can occur: Between(1, 2) takes the remainder by 2 and adds 1.
  int Between(int lo, int hi) { return lo + static_cast<int>(gen_() % static_cast<uint32_t>(hi - lo + 1)); }

private:
  std::mt19937 gen_;
};

class Painter {
public:
  Painter(Photo& photo, DustDamage& damage) : photo_(photo), damage_(damage) {}

  bool Inside(int x, int y) const {
    return x >= kMargin && y >= kMargin && x < photo_.width - kMargin && y < photo_.height - kMargin;
  }

  // Adds `delta` to every sample of each pixel once, clamped.
  void Paint(std::vector<size_t> pixels, int delta, uint8_t code, std::vector<std::vector<size_t>>& objects) {
    // Line visits a pixel several times, and without this step each visit would add delta again.
    // Separate marks may still overlap, and a shared pixel is then changed by both.
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    if (pixels.empty()) return;
    for (size_t i : pixels) {
      for (int k = 0; k < 3; ++k) {
        uint8_t& v = photo_.rgb[i * 3 + k];
        v = static_cast<uint8_t>(std::clamp(v + delta, 0, 255));
      }
      damage_.mask[i] = code;
    }
    objects.push_back(pixels);
  }

  std::vector<size_t> Disc(double cx, double cy, double radius) const {
    std::vector<size_t> pixels;
    const int r = static_cast<int>(std::ceil(radius)) + 1;
    for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y)
      for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
        // Distances are measured from pixel centres, so a disc around (10.5, 10.5) is centred on
        // pixel (10, 10).
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= radius * radius && Inside(x, y)) pixels.push_back(Index(x, y));
      }
    // The smallest specks still cover the pixel under their centre.
    if (pixels.empty() && Inside(static_cast<int>(cx), static_cast<int>(cy)))
      pixels.push_back(Index(static_cast<int>(cx), static_cast<int>(cy)));
    return pixels;
  }

  std::vector<size_t> Line(double x0, double y0, double angle, double length, int width) const {
    std::vector<size_t> pixels;
    const double dx = std::cos(angle), dy = std::sin(angle);
    // The second pixel of a 2-wide scratch, across its direction.
    const int sx = std::fabs(dy) > std::fabs(dx) ? 1 : 0, sy = 1 - sx;
    // The direction has length 1, so quarter-pixel steps leave no gaps in the scratch.
    for (double t = 0; t <= length; t += 0.25) {
      const int x = static_cast<int>(std::floor(x0 + t * dx)), y = static_cast<int>(std::floor(y0 + t * dy));
      if (Inside(x, y)) pixels.push_back(Index(x, y));
      if (width == 2 && Inside(x + sx, y + sy)) pixels.push_back(Index(x + sx, y + sy));
    }
    return pixels;
  }

private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * photo_.width + x; }

  Photo& photo_;
  DustDamage& damage_;
};

} // namespace

DustDamage AddDust(Photo& photo, const DustRecipe& recipe) {
  DustDamage damage;
  damage.mask.assign(static_cast<size_t>(photo.width) * photo.height, 0);
  // All marks draw from this one sequence, so adding or reordering a draw changes every mark after
  // it for the same seed.
  Dice dice(recipe.seed);
  Painter painter(photo, damage);
  auto place = [&](double* x, double* y) {
    *x = dice.Uniform(kMargin, photo.width - kMargin);
    *y = dice.Uniform(kMargin, photo.height - kMargin);
  };
  for (int i = 0; i < recipe.specks; ++i) {
    double x, y;
    place(&x, &y);
    const double radius = dice.Uniform(0.5, 3.0);
    painter.Paint(painter.Disc(x, y, radius), dice.Between(30, 120), 1, damage.bright);
  }
  for (int i = 0; i < recipe.scratches; ++i) {
    double x, y;
    place(&x, &y);
    const double angle = dice.Uniform(0, 3.14159265358979), length = dice.Uniform(30, 300);
    const int width = dice.Between(1, 2);
    painter.Paint(painter.Line(x, y, angle, length, width), dice.Between(40, 100), 1, damage.bright);
  }
  // Dark specks keep 3 pixels away from the bright marks, so that what
  // should stay is never part of what should go.
  for (int i = 0; i < recipe.darkSpecks; ++i) {
    // A speck that finds no free place in 100 tries is dropped, so damage.dark can hold fewer
    // marks than the recipe asks for.
    for (int attempt = 0; attempt < 100; ++attempt) {
      double x, y;
      place(&x, &y);
      const double radius = dice.Uniform(1.5, 3.0);
      bool clear = true;
      // Any marked pixel rules the place out, so dark specks keep clear of each other as well.
      for (size_t p : painter.Disc(x, y, radius + 3)) clear = clear && damage.mask[p] == 0;
      if (!clear) continue;
      painter.Paint(painter.Disc(x, y, radius), -60, 2, damage.dark);
      break;
    }
  }
  return damage;
}

} // namespace test
} // namespace tessal
