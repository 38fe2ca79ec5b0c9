// How well doDustRemove finds and repairs known damage on real photos:
// seeded bright specks and scratches (and dark specks that must stay) on
// a clean photo, the defect map read from the detect-only output, and
// each repair measured against the clean photo. The figures are printed;
// the thresholds hold the figures measured when the detection and the
// repairs were written (recall may fall 2 points, RMSE grow 5 %).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dustremoval/DefectImage.h"
#include "dustremoval/DustRemove.h"
#include "support/DustDamage.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::Photo;

// A single newline ends the header and the raster follows at once, which is the layout ReadPpm
// relies on.
bool WritePpm(const std::string& path, const Photo& photo) {
  const std::string header = "P6\n" + std::to_string(photo.width) + " " + std::to_string(photo.height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), photo.rgb.begin(), photo.rgb.end());
  return test::WriteBytes(path, bytes);
}

// A PPM our writer made: its header, then the raster.
Photo ReadPpm(const std::string& path) {
  const Bytes bytes = test::ReadBytes(path);
  Photo photo;
  int max = 0, consumed = 0;
  // %n stores the number of characters read but is not counted in the return value, so a full
  // match returns 3. A header that doesn't match gives an empty Photo of width 0.
  if (bytes.size() < 3 || std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P6 %d %d %d%n", &photo.width,
                                      &photo.height, &max, &consumed) != 3)
    return Photo{};
  // consumed ends right after the 255, and the added 1 skips the newline. For "P6", "600 400" and
  // "255" on their own lines, consumed is 14 and the raster starts at byte 15.
  const size_t start = static_cast<size_t>(consumed) + 1, n = static_cast<size_t>(photo.width) * photo.height * 3;
  if (bytes.size() < start + n) return Photo{};
  photo.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(start + n));
  return photo;
}

// doDustRemove takes char*, so the paths are copied into writable strings. It appends the
// extension itself, hence the ".ppm" on reading. A failed run is reported here but does not stop
// the test; the size checks in the caller do that when the photo comes back empty.
Photo RunDust(const std::string& in, const std::string& out, int mode, int size, double threshold) {
  std::string inPath = in, outPath = out;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int result = doDustRemove(&inPath[0], &outPath[0], mode, size, threshold, 1.0, -1);
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0) << err;
  return ReadPpm(out + ".ppm");
}

// The detect-only rendering is grey, with three equal samples, so pure red can't be confused with
// picture content. This would not work on an ordinary colour output.
std::vector<uint8_t> MarksOf(const Photo& detectOnly) {
  std::vector<uint8_t> marks(static_cast<size_t>(detectOnly.width) * detectOnly.height);
  for (size_t i = 0; i < marks.size(); ++i) {
    const uint8_t* p = &detectOnly.rgb[i * 3];
    marks[i] = p[0] == 255 && p[1] == 0 && p[2] == 0;
  }
  return marks;
}

// recall counts whole objects, while the other three count pixels.
struct Detection {
  double recall, precision, falsePerMegapixel, darkMarked;
};

// removed is the share of the absolute error that the repair took away: 0.75 means a quarter is
// left, and a negative value means the repair made things worse.
struct Repair {
  double rmse, removed;
  size_t unmarkedChanges;
};

// The order of repairs must match modes[] in the test, which indexes both with m.
struct Expected {
  const char* photo;
  int size;
  Detection detection;
  Repair repairs[3]; // median, context, directional
};

// Measured when the detection and the repairs were written (seed 7,
// threshold 20, no dense-block limit).
const Expected kExpected[] = {
    {"coffee.png", 5, {0.524, 0.283, 16870.8, 0.006}, {{51.92, 0.432, 0}, {51.99, 0.428, 0}, {52.73, 0.417, 0}}},
    {"rocket.jpg", 5, {0.548, 0.549, 5880.4, 0.000}, {{50.85, 0.518, 0}, {51.08, 0.510, 0}, {51.59, 0.498, 0}}},
    {"coffee.png", 9, {0.770, 0.288, 28441.7, 0.036}, {{30.00, 0.753, 0}, {30.13, 0.745, 0}, {30.49, 0.744, 0}}},
};

// One case a test, so that the cases run side by side.
class DustQuality : public ::testing::TestWithParam<Expected> {};

TEST_P(DustQuality, SyntheticDamageOnARealPhotoIsFoundAndRepaired) {
  const int modes[3] = {MEDIAN, CONTEXT, DIRECTIONAL};
  const char* modeNames[3] = {"median", "context", "directional"};
  std::printf("%-12s %4s %7s %9s %12s %7s | %-11s %7s %8s\n", "photo", "size", "recall", "precision",
              "false/MP", "dark", "repair", "RMSE", "removed");
  std::fflush(stdout);
  {
    const Expected& e = GetParam();
    test::TempFolder dir;
    const Photo clean = test::LoadPhoto(e.photo);
    ASSERT_GT(clean.width, 0) << e.photo;
    Photo damaged = clean;
    test::DustRecipe recipe;
    recipe.specks = 120;
    recipe.scratches = 6;
    recipe.darkSpecks = 20;
    // The figures in kExpected belong to this exact damage, so changing the seed or the counts
    // above means measuring them again.
    recipe.seed = 7;
    const test::DustDamage damage = test::AddDust(damaged, recipe);
    ASSERT_TRUE(WritePpm(dir.File("clean.ppm"), clean));
    ASSERT_TRUE(WritePpm(dir.File("damaged.ppm"), damaged));
    const double threshold = 20;

    const std::vector<uint8_t> marks = MarksOf(RunDust(dir.File("damaged.ppm"), dir.File("map"), DETECT_ONLY, e.size, threshold));
    // The same detection on the undamaged photo gives the false marks, since there is no damage
    // there to find.
    const std::vector<uint8_t> falseMarks = MarksOf(RunDust(dir.File("clean.ppm"), dir.File("cleanmap"), DETECT_ONLY, e.size, threshold));
    ASSERT_EQ(marks.size(), damage.mask.size());
    size_t found = 0, marked = 0, markedRight = 0, falseCount = 0, darkPixels = 0, darkHit = 0;
    // One marked pixel is enough for an object to count as found. With 126 objects, 66 found give
    // a recall of 0.524.
    for (const auto& object : damage.bright) {
      bool hit = false;
      for (size_t i : object) hit = hit || marks[i];
      found += hit;
    }
    for (size_t i = 0; i < marks.size(); ++i) {
      marked += marks[i];
      // In the mask, 1 stands for bright damage and 2 for dark specks, which should stay unmarked.
      markedRight += marks[i] && damage.mask[i] == 1;
      falseCount += falseMarks[i];
      darkPixels += damage.mask[i] == 2;
      darkHit += damage.mask[i] == 2 && marks[i];
    }
    Detection d;
    d.recall = static_cast<double>(found) / damage.bright.size();
    d.precision = marked ? static_cast<double>(markedRight) / marked : 0;
    // A photo of 600 x 400 is 0.24 megapixels, so 4049 false marks come out as 16870.8.
    d.falsePerMegapixel = falseCount / (clean.width * clean.height / 1e6);
    d.darkMarked = darkPixels ? static_cast<double>(darkHit) / darkPixels : 0;
    std::printf("%-12s %4d %7.3f %9.3f %12.1f %7.3f |\n", e.photo, e.size, d.recall, d.precision, d.falsePerMegapixel,
                d.darkMarked);
    std::fflush(stdout);
    // Only recall and the dark share are held to a limit here; precision and the false marks are
    // just printed.
    EXPECT_GE(d.recall, e.detection.recall - 0.02) << e.photo;
    EXPECT_LE(d.darkMarked, e.detection.darkMarked + 0.01) << e.photo;

    for (int m = 0; m < 3; ++m) {
      // Each mode starts again from the damaged file, so no repair builds on another. The output
      // name is reused, as the pixels are already in memory.
      const Photo repaired = RunDust(dir.File("damaged.ppm"), dir.File("repaired"), modes[m], e.size, threshold);
      ASSERT_EQ(repaired.rgb.size(), damaged.rgb.size());
      double squares = 0, left = 0, before = 0;
      size_t samples = 0, unmarked = 0;
      for (size_t i = 0; i < marks.size(); ++i) {
        bool changed = false;
        for (int k = 0; k < 3; ++k) {
          const size_t s = i * 3 + k;
          // This comparison has to come before the continue, or changes to undamaged pixels would
          // go unseen.
          changed = changed || repaired.rgb[s] != damaged.rgb[s];
          if (damage.mask[i] != 1) continue;
          const double err = repaired.rgb[s] - clean.rgb[s];
          squares += err * err;
          left += std::fabs(err);
          before += std::fabs(static_cast<double>(damaged.rgb[s]) - clean.rgb[s]);
          ++samples;
        }
        unmarked += changed && !marks[i];
      }
      Repair r;
      // Damage that the detection missed is part of the sum, so the figure reflects missed marks
      // as well as the quality of the repair.
      r.rmse = std::sqrt(squares / samples);
      r.removed = before > 0 ? 1 - left / before : 0;
      r.unmarkedChanges = unmarked;
      std::printf("%-12s %4d %7s %9s %12s %7s | %-11s %7.2f %8.3f\n", "", e.size, "", "", "", "", modeNames[m], r.rmse,
                  r.removed);
      std::fflush(stdout);
      EXPECT_EQ(r.unmarkedChanges, 0u) << "every changed pixel is marked: " << e.photo << " " << modeNames[m];
      // For the first case and the median, the limit is 51.92 x 1.05, about 54.5.
      EXPECT_LE(r.rmse, e.repairs[m].rmse * 1.05) << e.photo << " " << modeNames[m];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Photos, DustQuality, ::testing::ValuesIn(kExpected),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the file extension is cut off. The size keeps the two
                           // coffee cases apart, because names must be unique.
                           return std::string(info.param.photo).substr(0, std::string(info.param.photo).find('.')) +
                                  "_size" + std::to_string(info.param.size);
                         });

} // namespace
} // namespace dustremoval
} // namespace tessal
