// The host's image-export commands: each on real files, compared with the
// same entry point called in this process, and refused with one line when
// the call is wrong.
#include <gtest/gtest.h>

#include <string>

#include "HostRuns.h"
#include "carbon/Files.h"
#include "imageexport/ImageExport.h"
#include "support/Photos.h"

namespace tessal {
namespace host {
namespace {

// Makes the file reference that the in-process calls take. It uses EXPECT because ASSERT cannot be
// used in a function that returns a value.
platform::FSRef RefOf(const std::string& path) {
  platform::FSRef ref;
  EXPECT_EQ(platform::FSPathMakeRef(path.c_str(), &ref, nullptr), platform::noErr) << path;
  return ref;
}

// Gives each test a scratch folder and a preferences file named in the environment, where
// in-process calls and a child that inherits the environment can both find it. Byte comparisons of
// JPEG files depend on the two sides using one quality.
class HostImageExport : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TESSAL_PREFERENCES_FILE", dir_.File("preferences.conf").c_str(), 1);
    ASSERT_TRUE(test::WriteText(dir_.File("preferences.conf"), "JPEGQuality = 0.6\n"));
  }
  // The folder goes away with the fixture, so the variable must not outlive it and point the next
  // test at a deleted file.
  void TearDown() override { unsetenv("TESSAL_PREFERENCES_FILE"); }
  // Copies a sample photo into the scratch folder, because several commands rewrite their file in
  // place and the sample must stay as it is.
  std::string Copy(const std::string& photo, const std::string& name) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(test::WriteBytes(path, test::ReadBytes(test::PhotoPath(photo))));
    return path;
  }
  test::TempFolder dir_;
};

TEST_F(HostImageExport, QuarterTurnsInPlaceMatchInProcessCalls) {
  for (const char* photo : {"rocket.jpg", "coffee.png"}) {
    // Two copies of the same bytes, one turned by the host and one in this process, so that the
    // files can be compared byte for byte after the same steps.
    const std::string byHost = Copy(photo, std::string("host-") + photo);
    const std::string here = Copy(photo, std::string("here-") + photo);
    test::ProcessResult r = Host({"RotateRight", byHost});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.empty() && r.err.empty()) << r.out << r.err;
    // Source and destination are the same file, to match the host's in-place turn.
    ASSERT_TRUE(::RotateRight(RefOf(here), RefOf(here)));
    EXPECT_EQ(test::ReadBytes(byHost), test::ReadBytes(here)) << photo;
    // The host's RotateLeft is matched below by RotateImage with -90. Both files go through the
    // same number of saves, which matters for the JPEG, where another lossy save could change the
    // bytes.
    ASSERT_EQ(Host({"RotateLeft", byHost}).exitCode, 0);
    ASSERT_EQ(Host({"RotateImage", "180", byHost}).exitCode, 0);
    ASSERT_TRUE(::RotateImage(RefOf(here), RefOf(here), -90));
    ASSERT_TRUE(::RotateImage(RefOf(here), RefOf(here), 180));
    EXPECT_EQ(test::ReadBytes(byHost), test::ReadBytes(here)) << photo;
  }
}

TEST_F(HostImageExport, ResavesMatchInProcessCalls) {
  const std::string photo = Copy("coffee.png", "coffee.png");
  const std::string byHost = dir_.File("host.tif"), here = dir_.File("here.tif");
  test::ProcessResult r = Host({"SaveImageWithTransformation", photo, byHost, "-90", "h"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  platform::MatrixRecord m;
  platform::SetIdentityMatrix(&m);
  // The turn comes first and the horizontal flip, a scale of -1 in x, second. With a quarter turn
  // the order matters: swapping the two calls would give a different picture.
  platform::RotateMatrix(&m, platform::Long2Fix(-90), 0, 0);
  platform::ScaleMatrix(&m, -platform::kFixed1, platform::kFixed1, 0, 0);
  platform::CFStringRef from = platform::CFStringCreateWithCString(photo.c_str(), platform::kCFStringEncodingUTF8);
  platform::CFStringRef to = platform::CFStringCreateWithCString(here.c_str(), platform::kCFStringEncodingUTF8);
  EXPECT_EQ(::SaveImageWithTransformation(from, to, m), 0);
  // Strings from a Create call belong to the caller, so both are released here.
  platform::CFRelease(from);
  platform::CFRelease(to);
  EXPECT_EQ(test::ReadBytes(byHost), test::ReadBytes(here));

  // The rotation road, and the scripting road in place, give one picture.
  const std::string resaved = dir_.File("resaved.png");
  // This must run before the next command, which rewrites photo, the source of both results.
  ASSERT_EQ(Host({"SaveImageUsingQuickTime", photo, resaved, "90", "v"}).exitCode, 0);
  ASSERT_EQ(Host({"ApplyTransformUsingImageEvents", photo, "90", "v"}).exitCode, 0);
  EXPECT_EQ(test::ReadBytes(resaved), test::ReadBytes(photo));
  // resaved exists from the run above, and the command refuses to replace it.
  ExpectOneLine(Host({"SaveImageUsingQuickTime", photo, resaved, "0", "none"}), 1, "status -48 (the destination exists)");
  ExpectOneLine(Host({"SaveImageWithTransformation", photo, dir_.File("x.gif"), "0", "none"}), 1, "status -2003");
}

TEST_F(HostImageExport, TypesAndMatricesArePrinted) {
  // The name has no extension, so the type cannot come from it.
  const std::string jpeg = Copy("rocket.jpg", "noext"); // 640 x 427
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"GetInputFileType", jpeg}, "JPEG\n"},
      {{"FindExportFileTypeForFilePath", jpeg}, "'JPEG'\n"},
      {{"FindExportFileType", "TGA "}, "'TPIC'\n"},
      {{"FindExportFileType", "PNTG"}, "0xFFFFFFFF\n"},
      {{"DoRotate", "90", jpeg}, "matrix 0.00000 1.00000 -1.00000 0.00000 427.00000 0.00000\nbounds 0 0 427 640\n"},
      {{"DoRandomTransformation", "-180", jpeg},
       "matrix -1.00000 0.00000 0.00000 -1.00000 640.00000 427.00000\nbounds 0 0 640 427\n"},
      {{"DoFlip", "h", jpeg}, "matrix -1.00000 0.00000 0.00000 1.00000 640.00000 0.00000\nbounds 0 0 640 427\n"},
  };
  // In the 90 degree case the matrix sends (x, y) to (427 - y, x): the shift of 427 keeps the
  // turned picture at non-negative coordinates, and the bounds swap from 640 x 427 to 427 x 640.
  for (const auto& c : cases) {
    const test::ProcessResult r = Host(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  ASSERT_EQ(Host({"CreateFileUsingCFURL", dir_.File("empty")}).exitCode, 0);
  EXPECT_TRUE(test::ReadBytes(dir_.File("empty")).empty());
  // The first run created this file, so the second one fails on it.
  ExpectOneLine(Host({"CreateFileUsingCFURL", dir_.File("empty")}), 1, "status -48");
}

TEST_F(HostImageExport, WrongCallsAreRefusedWithOneLine) {
  const std::string photo = Copy("coffee.png", "coffee.png");
  const struct {
    std::vector<std::string> args;
    // 2 where the words themselves are refused, 1 where they are well formed but the work fails.
    int exitCode;
    // A part of the expected line; an empty string accepts any wording.
    std::string says;
  } cases[] = {
      {{"RotateRight"}, 2, "RotateRight takes FILE"},
      {{"RotateLeft", dir_.File("missing.png")}, 1, "no such file"},
      {{"RotateImage", "ninety", photo}, 2, "ANGLE must be whole degrees"},
      {{"SaveImageUsingQuickTime", photo, dir_.File("o.png"), "90", "sideways"}, 2, "FLIPS is none, h, v or hv"},
      {{"SaveImageWithTransformation", photo, photo, "90", "none"}, 2, ""},
      {{"FindExportFileType", "JPEG2"}, 2, "four-character"},
      {{"ApplyTransformUsingImageEvents", dir_.File("missing.png"), "90", "none"}, 1, "could not transform"},
  };
  for (const auto& c : cases) ExpectOneLine(Host(c.args), c.exitCode, c.says);
  // A folder in place of a file passes the check of the words and fails in the turn itself, hence
  // status 1.
  const test::ProcessResult r = Host({"RotateRight", dir_.path()});
  ExpectOneLine(r, 1, "could not turn");
}

} // namespace
} // namespace host
} // namespace tessal
