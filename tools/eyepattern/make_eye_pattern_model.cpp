// Writes src/redeye/EyePatternModel.cpp, the eye-pattern model of the
// face confirmation:
//
//   build/bin/make_eye_pattern_model data/photos/grace_hopper.jpg > src/redeye/EyePatternModel.cpp
//
// The model is a principal-component model of real eye pairs: the
// GetEyePattern patches (7 x 21, equalised) of both eyes of the portrait,
// with both maps (grey and red-folded grey), as they are and with red
// pupils painted in, over small changes of the whole photo: scales 0.8 to
// 1.25, turns of -8 to 8 degrees about the eyes' mid-point, brightness 0.75
// to 1.25, the mirror image, and eye centres one pixel off. gl_ave is the
// mean patch; gl_vec_buf holds the 20 directions of largest variance
// (unit length, the larger of opposite signs first positive) and gl_ev
// their variances (over all patches, divided by their count), both in
// ascending order of variance. Eigenvectors come from cyclic Jacobi
// rotations of the covariance matrix in double precision, so the output is
// the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "redeye/ByteImage.h"
#include "redeye/EyePairs.h"
#include "redeyeimage/Image.h"

namespace {

using tessal::redeye::kEyePatternModes;
using tessal::redeye::kEyePatternSize;

// Pupil centres (row, column) and radius of the portrait's eyes.
struct Eye {
  double row, col;
};
constexpr Eye kLeftEye{189, 222}, kRightEye{186, 305};
constexpr double kPupilRadius = 3;
// Eye centres taken up to five pixels off, as candidate rectangles place
// them: the first exact, the others from a fixed sequence.
constexpr int kJitters = 8;

struct Photo {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  unsigned char* Px(int r, int c) { return &rgb[3 * (static_cast<size_t>(r) * w + c)]; }
};

bool ReadPhoto(const char* path, Photo& photo) {
  using namespace tessal::redeyeimage;
  SmartPtr<RR_Image> file = RR_Image::CreateDiskReadImage(path);
  if (!file) return false;
  SmartPtr<RR_Image> rgb = file->ToRGB(nullptr);
  if (!rgb) return false;
  photo.w = rgb->GetWidth(), photo.h = rgb->GetHeight();
  photo.rgb.assign(rgb->GetInputRowPointer(0), rgb->GetInputRowPointer(0) + size_t(photo.w) * photo.h * 3);
  return true;
}

// The photo scaled by s, turned by angle radians about the centre (in the
// source) and mirrored on request, sampled bilinearly; where the eyes go.
Photo Transform(Photo& src, double s, double angle, bool mirror, double brightness, const Eye& centre, Eye& a,
                Eye& b) {
  Photo out;
  out.w = static_cast<int>(src.w * s), out.h = static_cast<int>(src.h * s);
  out.rgb.resize(size_t(out.w) * out.h * 3);
  const double cs = std::cos(angle), sn = std::sin(angle);
  const double oc = centre.col * s, orow = centre.row * s;
  // Forward: source -> output.
  const auto forward = [&](const Eye& e) {
    double x = (mirror ? 2 * centre.col - e.col : e.col) - centre.col, y = e.row - centre.row;
    return Eye{orow + s * (sn * x + cs * y), oc + s * (cs * x - sn * y)};
  };
  a = forward(mirror ? kRightEye : kLeftEye);
  b = forward(mirror ? kLeftEye : kRightEye);
  for (int r = 0; r < out.h; ++r)
    for (int c = 0; c < out.w; ++c) {
      const double x = (c - oc) / s, y = (r - orow) / s;
      double sx = cs * x + sn * y + centre.col, sy = -sn * x + cs * y + centre.row;
      if (mirror) sx = 2 * centre.col - sx;
      sx = std::clamp(sx, 0.0, src.w - 1.001), sy = std::clamp(sy, 0.0, src.h - 1.001);
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      const double fx = sx - x0, fy = sy - y0;
      unsigned char* o = out.Px(r, c);
      for (int k = 0; k < 3; ++k) {
        const double v = (1 - fy) * ((1 - fx) * src.Px(y0, x0)[k] + fx * src.Px(y0, x0 + 1)[k]) +
                         fy * ((1 - fx) * src.Px(y0 + 1, x0)[k] + fx * src.Px(y0 + 1, x0 + 1)[k]);
        o[k] = static_cast<unsigned char>(std::clamp(v * brightness + 0.5, 0.0, 255.0));
      }
    }
  return out;
}

void PaintPupil(Photo& p, const Eye& e, double radius) {
  for (int r = static_cast<int>(e.row - radius); r <= e.row + radius; ++r)
    for (int c = static_cast<int>(e.col - radius); c <= e.col + radius; ++c) {
      if (r < 0 || c < 0 || r >= p.h || c >= p.w) continue;
      const double d = std::hypot(r - e.row, c - e.col);
      if (d > radius) continue;
      unsigned char* px = p.Px(r, c);
      const int lum = (px[0] + px[1] + px[2]) / 3;
      px[0] = static_cast<unsigned char>(std::min(255, 150 + lum));
      px[1] = static_cast<unsigned char>(lum / 3);
      px[2] = static_cast<unsigned char>(lum / 3);
    }
}

// A fixed sequence of offsets in -5 .. 5 (a linear congruential generator
// of its own, so that every platform makes the same model).
int NextOffset() {
  static unsigned long long state = 20231228;
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<int>((state >> 33) % 11) - 5;
}

void AddPatterns(Photo& p, const Eye& a, const Eye& b, std::vector<std::vector<double>>& patterns) {
  for (int n = 0; n < kJitters; ++n) {
    int j[4];
    for (int& offset : j) offset = n == 0 ? 0 : NextOffset();
    for (int option : {1, 0}) {
      tessal::redeye::cImage* pattern = tessal::redeye::GetEyePattern(
          static_cast<int>(a.row) + j[0], static_cast<int>(a.col) + j[1], static_cast<int>(b.row) + j[2],
          static_cast<int>(b.col) + j[3], p.rgb.data(), p.w, p.h, option);
      if (!pattern) continue;
      patterns.emplace_back(pattern->p, pattern->p + kEyePatternSize);
      delete pattern;
    }
  }
}

// Eigenvalues (descending) and unit eigenvectors (rows) of the symmetric
// matrix by cyclic Jacobi rotations.
void Eigen(std::vector<double> a, int n, std::vector<double>& values, std::vector<std::vector<double>>& vectors) {
  std::vector<double> v(size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) v[size_t(i) * n + i] = 1;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[size_t(p) * n + q] * a[size_t(p) * n + q];
    if (off < 1e-18) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[size_t(p) * n + q];
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (a[size_t(q) * n + q] - a[size_t(p) * n + p]) / (2 * apq);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[size_t(k) * n + p], akq = a[size_t(k) * n + q];
          a[size_t(k) * n + p] = c * akp - s * akq;
          a[size_t(k) * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[size_t(p) * n + k], aqk = a[size_t(q) * n + k];
          a[size_t(p) * n + k] = c * apk - s * aqk;
          a[size_t(q) * n + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = v[size_t(k) * n + p], vkq = v[size_t(k) * n + q];
          v[size_t(k) * n + p] = c * vkp - s * vkq;
          v[size_t(k) * n + q] = s * vkp + c * vkq;
        }
      }
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int x, int y) { return a[size_t(x) * n + x] > a[size_t(y) * n + y]; });
  values.clear(), vectors.clear();
  for (int i : order) {
    values.push_back(a[size_t(i) * n + i]);
    std::vector<double> e(n);
    for (int k = 0; k < n; ++k) e[k] = v[size_t(k) * n + i];
    const double big = *std::max_element(e.begin(), e.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
    if (big < 0)
      for (double& x : e) x = -x;
    vectors.push_back(e);
  }
}

void PrintTable(const char* declaration, const double* values, int n, const char* format) {
  std::printf("%s = {", declaration);
  for (int i = 0; i < n; ++i) std::printf(i % 6 ? " " : "\n    "), std::printf(format, values[i]), std::printf(",");
  std::printf("\n};\n");
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_eye_pattern_model PORTRAIT > EyePatternModel.cpp\n");
    return 2;
  }
  Photo photo;
  if (!ReadPhoto(argv[1], photo)) {
    std::fprintf(stderr, "make_eye_pattern_model: cannot read %s\n", argv[1]);
    return 1;
  }
  const Eye centre{(kLeftEye.row + kRightEye.row) / 2, (kLeftEye.col + kRightEye.col) / 2};
  std::vector<std::vector<double>> patterns;
  const double pi = std::acos(-1.0);
  for (double s : {0.8, 0.9, 1.0, 1.1, 1.25})
    for (double degrees : {-8.0, -4.0, 0.0, 4.0, 8.0})
      for (double brightness : {0.75, 1.0, 1.25})
        for (bool mirror : {false, true}) {
          Eye a, b;
          Photo p = Transform(photo, s, degrees * pi / 180, mirror, brightness, centre, a, b);
          AddPatterns(p, a, b, patterns);
          PaintPupil(p, a, kPupilRadius * s);
          PaintPupil(p, b, kPupilRadius * s);
          AddPatterns(p, a, b, patterns);
        }
  const double count = static_cast<double>(patterns.size());
  std::vector<double> mean(kEyePatternSize, 0.0);
  for (const auto& x : patterns)
    for (int i = 0; i < kEyePatternSize; ++i) mean[i] += x[i];
  for (double& m : mean) m /= count;
  std::vector<double> cov(size_t(kEyePatternSize) * kEyePatternSize, 0.0);
  for (const auto& x : patterns)
    for (int i = 0; i < kEyePatternSize; ++i)
      for (int j = 0; j < kEyePatternSize; ++j) cov[size_t(i) * kEyePatternSize + j] += (x[i] - mean[i]) * (x[j] - mean[j]);
  for (double& c : cov) c /= count;
  std::vector<double> values;
  std::vector<std::vector<double>> vectors;
  Eigen(cov, kEyePatternSize, values, vectors);

  std::printf("// Generated by tools/eyepattern/make_eye_pattern_model.cpp from\n"
              "// data/photos/grace_hopper.jpg (%d patterns); that file says how. Do not edit.\n"
              "#include \"redeye/EyePairs.h\"\n\n"
              "namespace tessal {\nnamespace redeye {\n\n",
              static_cast<int>(patterns.size()));
  PrintTable("const double gl_ave[kEyePatternSize]", mean.data(), kEyePatternSize, "%.6f");
  std::printf("\nconst double gl_vec_buf[kEyePatternModes][kEyePatternSize] = {\n");
  for (int v = kEyePatternModes - 1; v >= 0; --v) {
    std::printf("    {");
    for (int i = 0; i < kEyePatternSize; ++i) std::printf(i % 6 ? " " : "\n        "), std::printf("%.12f,", vectors[v][i]);
    std::printf("\n    },\n");
  }
  std::printf("};\n\n");
  std::vector<double> ascending(values.begin(), values.begin() + kEyePatternModes);
  std::reverse(ascending.begin(), ascending.end());
  PrintTable("const double gl_ev[kEyePatternModes]", ascending.data(), kEyePatternModes, "%.6f");
  std::printf("\n} // namespace redeye\n} // namespace tessal\n");
  double total = 0;
  for (double x : values) total += x;
  std::fprintf(stderr, "%d patterns; variances %.1f .. %.1f of %.1f in all; mean starts %.3f %.3f %.3f %.3f\n",
               static_cast<int>(patterns.size()), ascending.front(), ascending.back(), total, mean[0], mean[1],
               mean[2], mean[3]);
  return 0;
}
