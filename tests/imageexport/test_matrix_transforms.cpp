// Rotations and flips through the importer's matrix: the golden pictures of
// a 3 x 2 image for every direction, the matrices of the quarter turns and
// of the turns in steps, and the matrix road with the caller's matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "corefoundation/CFNumber.h"
#include "imageexport/ExportFixtures.h"
#include "quicktime/GraphicsImporter.h"

namespace tessal {
namespace {

using platform::CFRelease;
using platform::CFStringRef;
using platform::ImageFormat;
using platform::Long2Fix;
using platform::MatrixRecord;
using test::Bytes;
using test::Plugin;

// The 3 x 2 grey picture
//   a b c
//   d e f
// with a..f stored as 'a'..'f'.
const Bytes kLetters = {'a', 'b', 'c', 'd', 'e', 'f'};

// Builds the dictionary that saveImageUsingQuickTime reads its edits from, pairing keys and values
// by index. The caller owns the result; Resaved releases it after the save.
platform::CFMutableDictionaryRef Operations(int angle, int horizontal, int vertical) {
  platform::CFMutableDictionaryRef d = platform::CFDictionaryCreateMutable();
  const int values[3] = {angle, horizontal, vertical};
  const char* keys[3] = {"rotatingAngle", "horrizFlip", "vertFlip"};
  for (int i = 0; i < 3; ++i) {
    platform::CFNumberRef n = platform::CFNumberCreate(platform::kCFNumberIntType, &values[i]);
    platform::CFDictionarySetValue(d, platform::CFStringMakeConstant(keys[i]), n);
    // The returned dictionary still needs the number, so it holds its own reference and the one
    // from CFNumberCreate is given up here.
    CFRelease(n);
  }
  return d;
}

// Re-saves `source` through the plug-in and returns the letters read back.
std::string Resaved(const test::TempFolder& folder, const std::string& source, int angle, int h, int v,
                    int* width, int* height) {
  // The name carries all three arguments, so each case reads back its own file: angle 90 with h =
  // 1 and v = 0 writes out-90-10.png.
  const std::string out = folder.File("out-" + std::to_string(angle) + "-" + std::to_string(h) +
                                      std::to_string(v) + ".png");
  CFStringRef from = test::MakeString(source), to = test::MakeString(out);
  platform::CFMutableDictionaryRef ops = Operations(angle, h, v);
  const int status = Plugin().saveImageUsingQuickTime(from, to, ops);
  CFRelease(ops);
  CFRelease(from);
  CFRelease(to);
  // A failed save comes back as text such as "status 5", which matches no expected letters and
  // puts the code into the failure message. *width and *height then stay as the caller set them.
  if (status != 0) return "status " + std::to_string(status);
  const platform::PixelImage image = test::ReadPicture(out);
  *width = image.header.width;
  *height = image.header.height;
  return std::string(image.pixels.begin(), image.pixels.end());
}

// A positive angle turns clockwise: at 90 the bottom-left d moves to the top left and the rows
// become da / eb / fc. Flips apply to the turned picture: 90 with a horizontal flip mirrors that
// to ad / be / cf, whereas flipping first would give fc / eb / da. Whole turns drop out, so 450
// and -270 both equal 90.
TEST(MatrixTransforms, GoldenPicturesOfAThreeByTwoImage) {
  test::TempFolder folder;
  const std::string source = folder.File("letters.png");
  ASSERT_TRUE(test::WritePicture(source, ImageFormat::Png, 3, 2, 1, kLetters));
  const struct {
    int angle, h, v;
    int width, height;
    const char* letters;
  } cases[] = {
      {0, 0, 0, 3, 2, "abcdef"},      {90, 0, 0, 2, 3, "daebfc"},     {-270, 0, 0, 2, 3, "daebfc"},
      {450, 0, 0, 2, 3, "daebfc"},    {-90, 0, 0, 2, 3, "cfbead"},    {270, 0, 0, 2, 3, "cfbead"},
      {180, 0, 0, 3, 2, "fedcba"},    {-180, 0, 0, 3, 2, "fedcba"},   {360, 0, 0, 3, 2, "abcdef"},
      {0, 1, 0, 3, 2, "cbafed"},      {0, 0, 1, 3, 2, "defabc"},      {0, 1, 1, 3, 2, "fedcba"},
      {90, 1, 0, 2, 3, "adbecf"},     {90, 0, 1, 2, 3, "fcebda"},     {-90, 1, 0, 2, 3, "fcebda"},
      {0, 0x100, 0x200, 3, 2, "abcdef"}, // only the low byte of a flip counts
  };
  for (const auto& c : cases) {
    int width = 0, height = 0;
    EXPECT_EQ(Resaved(folder, source, c.angle, c.h, c.v, &width, &height), c.letters)
        << c.angle << " " << c.h << " " << c.v;
    EXPECT_EQ(width, c.width) << c.angle;
    EXPECT_EQ(height, c.height) << c.angle;
  }
}

// The written picture is the bounding box of the turned one. At 20 degrees a 40 x 20 picture needs
// 40 x 0.940 + 20 x 0.342 = 44.4 pixels of width.
TEST(MatrixTransforms, FreeAnglesDrawTheTurnedPictureOnWhite) {
  test::TempFolder folder;
  const std::string source = folder.File("grey.png");
  ASSERT_TRUE(test::WritePicture(source, ImageFormat::Png, 40, 20, 1, Bytes(40 * 20, 100)));
  for (int angle : {20, -135}) {
    int width = 0, height = 0;
    const std::string drawn = Resaved(folder, source, angle, 0, 0, &width, &height);
    // Fatal, because the indexing below relies on this size. After a failed save the size is 0 x 0
    // and `drawn`, printed here, holds the status text.
    ASSERT_EQ(drawn.size(), static_cast<size_t>(width) * height) << drawn;
    const double radians = angle * 3.14159265358979323846 / 180;
    EXPECT_NEAR(width, 40 * std::fabs(std::cos(radians)) + 20 * std::fabs(std::sin(radians)), 2.0) << angle;
    // The picture's pixels keep their value and cover its area; the corners
    // of the box are background.
    const size_t inside = static_cast<size_t>(std::count(drawn.begin(), drawn.end(), char(100)));
    const size_t outside = static_cast<size_t>(std::count(drawn.begin(), drawn.end(), char(255)));
    // A sum equal to the size means that no third value occurs: an edge pixel is either picture or
    // background, not a blend.
    EXPECT_EQ(inside + outside, drawn.size()) << angle;
    // Turning keeps the area, 40 x 20 = 800 pixels; the margin of 5 percent takes up the jagged
    // edges.
    EXPECT_NEAR(static_cast<double>(inside), 800.0, 40.0) << angle;
    EXPECT_EQ(drawn[0], char(255)) << angle;
    EXPECT_EQ(drawn[static_cast<size_t>(height / 2) * width + width / 2], char(100)) << angle;
  }
}

// Opens an importer on a fresh 40 x 20 picture. googletest builds a new fixture object for each
// test, so a matrix set in one test cannot reach the next.
class ImporterMatrix : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = folder_.File("picture.png");
    ASSERT_TRUE(test::WritePicture(path_, ImageFormat::Png, 40, 20, 3, test::PatternPixels(40, 20, 3)));
    platform::FSSpec fileSpec = {};
    std::snprintf(fileSpec.path, sizeof fileSpec.path, "%s", path_.c_str());
    ASSERT_EQ(platform::GetGraphicsImporterForFile(&fileSpec, &importer_), platform::noErr);
  }
  // Runs before the members are destroyed, so the importer is closed while the folder and its
  // picture still exist.
  void TearDown() override { platform::CloseComponent(importer_); }

  MatrixRecord Matrix() const {
    MatrixRecord m;
    platform::GraphicsImportGetMatrix(importer_, &m);
    return m;
  }
  platform::Rect Bounds() const {
    platform::Rect r;
    platform::GraphicsImportGetBoundsRect(importer_, &r);
    return r;
  }

  test::TempFolder folder_;
  std::string path_;
  platform::GraphicsImportComponent importer_ = nullptr;
};

// The matrix maps x' = a*x + c*y + tx and y' = b*x + d*y + ty, with 0x10000 for 1.0. For 90 that
// is x' = 20 - y, y' = x: the bottom-left corner (0, 20) lands on (0, 0) and the top-right (40, 0)
// on (20, 40). The entries are compared exactly, so a cosine that is merely close to 0 would fail.
TEST_F(ImporterMatrix, QuarterTurnsAreExactAndLandAtTheOrigin) {
  const struct {
    int angle;
    platform::Fixed a, b, c, d, tx, ty;
  } cases[] = {
      {90, 0, 0x10000, -0x10000, 0, Long2Fix(20), 0},   {-270, 0, 0x10000, -0x10000, 0, Long2Fix(20), 0},
      {-90, 0, -0x10000, 0x10000, 0, 0, Long2Fix(40)},  {270, 0, -0x10000, 0x10000, 0, 0, Long2Fix(40)},
      {180, -0x10000, 0, 0, -0x10000, Long2Fix(40), Long2Fix(20)},
      {-180, -0x10000, 0, 0, -0x10000, Long2Fix(40), Long2Fix(20)},
  };
  for (const auto& c : cases) {
    MatrixRecord identity;
    platform::SetIdentityMatrix(&identity);
    // Resets the importer, so that no case starts from the turn of the one before.
    platform::GraphicsImportSetMatrix(importer_, &identity);
    DoRotate(static_cast<platform::SInt16>(c.angle), importer_, nullptr);
    const MatrixRecord m = Matrix();
    EXPECT_EQ(m.matrix[0][0], c.a) << c.angle;
    EXPECT_EQ(m.matrix[0][1], c.b) << c.angle;
    EXPECT_EQ(m.matrix[1][0], c.c) << c.angle;
    EXPECT_EQ(m.matrix[1][1], c.d) << c.angle;
    EXPECT_EQ(m.matrix[2][0], c.tx) << c.angle;
    EXPECT_EQ(m.matrix[2][1], c.ty) << c.angle;
    const platform::Rect r = Bounds();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
  }
}

TEST_F(ImporterMatrix, AnyOtherAngleTurnsInStepsOfAQuarterAtMost) {
  for (int angle : {200, 20, -20, -200, 135}) {
    MatrixRecord identity;
    platform::SetIdentityMatrix(&identity);
    platform::GraphicsImportSetMatrix(importer_, &identity);
    DoRotate(static_cast<platform::SInt16>(angle), importer_, nullptr);
    const MatrixRecord m = Matrix();
    const double radians = angle * 3.14159265358979323846 / 180;
    // Dividing by 65536 turns 16.16 fixed point into a real number. One fixed step is about
    // 0.000015, so the tolerance leaves room for some six steps of rounding.
    EXPECT_NEAR(m.matrix[0][0] / 65536.0, std::cos(radians), 1e-4) << angle;
    EXPECT_NEAR(m.matrix[0][1] / 65536.0, std::sin(radians), 1e-4) << angle;
    const platform::Rect r = Bounds();
    EXPECT_EQ(r.left, 0) << angle;
    EXPECT_EQ(r.top, 0) << angle;
    const double width = 40 * std::fabs(std::cos(radians)) + 20 * std::fabs(std::sin(radians));
    const double height = 40 * std::fabs(std::sin(radians)) + 20 * std::fabs(std::cos(radians));
    // Each step moves the box back by whole pixels: up to two more.
    EXPECT_NEAR(r.right, width, 2.0) << angle;
    EXPECT_NEAR(r.bottom, height, 2.0) << angle;
  }
}

TEST_F(ImporterMatrix, AngleZeroLeavesTheMatrixAlone) {
  MatrixRecord shifted;
  platform::SetIdentityMatrix(&shifted);
  platform::TranslateMatrix(&shifted, Long2Fix(3), Long2Fix(4));
  platform::GraphicsImportSetMatrix(importer_, &shifted);
  // The other angles tested bring the picture's box to the origin; for 0 the shift by (3, 4) has
  // to survive.
  DoRotate(0, importer_, nullptr);
  EXPECT_EQ(Matrix().matrix[2][0], Long2Fix(3));
  MatrixRecord m = shifted;
  DoRandomTransformation(importer_, 0, &m);
  EXPECT_EQ(std::memcmp(&m, &shifted, sizeof m), 0);
}

// The flip has to mirror within the current bounds, 20 x 40. Mirroring within the picture's own 40
// x 20 would give x' = 40 - (20 - y) = 20 + y, and the first offset would be 20 instead of 0.
TEST_F(ImporterMatrix, AFlipAfterAQuarterTurnUsesTheTurnedSize) {
  MatrixRecord identity;
  platform::SetIdentityMatrix(&identity);
  platform::GraphicsImportSetMatrix(importer_, &identity);
  DoRotate(90, importer_, nullptr);
  DoFlip(true, true, importer_);
  const MatrixRecord m = Matrix();
  // Turned 20 x 40, mirrored both ways: x' = 20 - (20 - y) = y, y' = 40 - x.
  EXPECT_EQ(m.matrix[2][0], 0);
  EXPECT_EQ(m.matrix[2][1], Long2Fix(40));
  const platform::Rect r = Bounds();
  EXPECT_EQ(r.right, 20);
  EXPECT_EQ(r.bottom, 40);
}

TEST(MatrixTransforms, TheMatrixRoadWritesTheFormatTheDestinationNames) {
  test::TempFolder folder;
  const std::string source = folder.File("letters.bmp");
  ASSERT_TRUE(test::WritePicture(source, ImageFormat::Bmp, 3, 2, 1, kLetters));
  MatrixRecord m;
  platform::SetIdentityMatrix(&m);
  // With no offset x' = -y and y' = x, so the 3 x 2 picture covers x from -2 to 0 and y from 0 to
  // 3. The file must still hold the full 2 x 3 picture.
  platform::RotateMatrix(&m, Long2Fix(90), 0, 0); // lands left of the origin: the bounds follow
  for (const char* name : {"turned.png", "turned.tif", "turned.bmp", "turned.jpg"}) {
    const std::string out = folder.File(name);
    CFStringRef from = test::MakeString(source), to = test::MakeString(out);
    EXPECT_EQ(Plugin().saveImageWithTransformation(from, to, m), 0) << name;
    CFRelease(from);
    CFRelease(to);
    const platform::PixelImage image = test::ReadPicture(out);
    ASSERT_EQ(image.header.width, 2) << name;
    ASSERT_EQ(image.header.height, 3) << name;
    // JPEG is lossy, so for it the size alone is compared and not the letters.
    if (std::string(name) != "turned.jpg") {
      EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), "daebfc") << name;
    }
  }
}

} // namespace
} // namespace tessal
