// The export entry points end to end on files the tests make: rotations in
// place for every format, the re-save's failures (which leave no file), the
// scripting road, and failures injected in the middle of a write, after
// which the original is byte for byte what it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "carbon/SafeFiles.h"
#include "corefoundation/CFNumber.h"
#include "imageexport/ExportFixtures.h"
#include "support/HandMadeFiles.h"
#include "support/Photos.h"

namespace tessal {
namespace {

using platform::CFRelease;
using platform::CFStringRef;
using platform::ImageFormat;
using test::Bytes;
using test::Plugin;
using test::RefOf;

// Skips only the two dot entries, so a temporary file with a hidden name would still be listed.
// The names are sorted because readdir promises no order, and a folder that cannot be opened gives
// an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the options form of the export with a single entry, the angle, and returns its status
// unchanged. The tests below use the default angle 0, a plain re-save. The number and the
// dictionary are released only after the call, so they are valid for its whole length.
int Save(const std::string& source, const std::string& destination, int angle = 0) {
  CFStringRef from = test::MakeString(source), to = test::MakeString(destination);
  platform::CFMutableDictionaryRef ops = platform::CFDictionaryCreateMutable();
  platform::CFNumberRef n = platform::CFNumberCreate(platform::kCFNumberIntType, &angle);
  platform::CFDictionarySetValue(ops, CFSTR("rotatingAngle"), n);
  const int status = Plugin().saveImageUsingQuickTime(from, to, ops);
  CFRelease(n);
  CFRelease(ops);
  CFRelease(from);
  CFRelease(to);
  return status;
}

// Gives each test its own folder with a settings file inside. The order of the members matters:
// the folder is built first because the preferences object needs it, and it is destroyed last.
// Tests that count folder entries must allow for the settings file.
class ImageExport : public ::testing::Test {
protected:
  // 0.8 lies in the 0x3FF step, which the JPEG encoder takes as quality 95.
  ImageExport() : preferences_(folder_, "JPEGQuality = 0.8\n") {}
  std::string File(const std::string& name) const { return folder_.File(name); }
  test::TempFolder folder_;
  test::PreferencesFile preferences_;
};

TEST_F(ImageExport, RotateRightAndLeftTurnLosslessFilesInPlacePixelForPixel) {
  const struct {
    const char* name;
    ImageFormat format;
    int channels;
    int bytesPerSample;
  } cases[] = {
      {"rgb.png", ImageFormat::Png, 3, 1},   {"rgba.png", ImageFormat::Png, 4, 1},
      {"grey16.png", ImageFormat::Png, 1, 2}, {"rgba16.png", ImageFormat::Png, 4, 2},
      {"rgb.tif", ImageFormat::Tiff, 3, 1},  {"grey.tif", ImageFormat::Tiff, 1, 1},
      {"rgb16.tif", ImageFormat::Tiff, 3, 2},
      {"rgb.bmp", ImageFormat::Bmp, 3, 1},   {"grey.bmp", ImageFormat::Bmp, 1, 1},
  };
  // Unequal sides expose a swapped width and height. Odd widths also make BMP rows need padding:
  // 37 RGB pixels take 111 bytes, stored as 112, and after the turn 23 pixels take 69 bytes,
  // stored as 72.
  const int width = 37, height = 23;
  for (const auto& c : cases) {
    const std::string path = File(c.name);
    const Bytes pixels = test::PatternPixels(width, height, c.channels, c.bytesPerSample);
    ASSERT_TRUE(test::WritePicture(path, c.format, width, height, c.channels, pixels, c.bytesPerSample));
    // Counts bytes and not samples, so a 16-bit RGBA pixel has 8. The whole pixel has to move as
    // one unit in the expected picture.
    const int pixelBytes = c.channels * c.bytesPerSample;

    ASSERT_TRUE(Plugin().rotateRight(RefOf(path), RefOf(path))) << c.name;
    platform::PixelImage turned = test::ReadPicture(path);
    EXPECT_EQ(turned.header.width, height) << c.name;
    EXPECT_EQ(turned.header.height, width) << c.name;
    // Checked apart from the pixels so that a dropped alpha channel or a cut from 16 to 8 bits
    // shows up under its own name.
    EXPECT_EQ(turned.header.layout.PixelBytes(), static_cast<size_t>(pixelBytes)) << c.name;
    EXPECT_EQ(turned.pixels, test::TransformPixels(pixels, width, height, pixelBytes, 1, false, false)) << c.name;

    // Starts from the file the right turn has just written, so both turns together must give back
    // the first pixels exactly.
    ASSERT_TRUE(Plugin().rotateLeft(RefOf(path), RefOf(path))) << c.name;
    EXPECT_EQ(test::ReadPicture(path).pixels, pixels) << c.name;
  }
  // Nothing but the pictures and the settings is left in the folder.
  EXPECT_EQ(FolderEntries(folder_.path()).size(), std::size(cases) + 1);
}

TEST_F(ImageExport, RotateRightTurnsARealJpegAtThePreferencesQuality) {
  const test::Photo photo = test::LoadPhoto("rocket.jpg");
  ASSERT_GT(photo.width, 0);
  const std::string path = File("rocket.jpg");
  ASSERT_TRUE(test::WriteBytes(path, test::ReadBytes(test::PhotoPath("rocket.jpg"))));
  ASSERT_TRUE(Plugin().rotateRight(RefOf(path), RefOf(path)));
  const test::Photo turned = test::LoadImageFile(path);
  // The sizes must agree before the loop below, which indexes the turned picture by the length of
  // the expected one.
  ASSERT_EQ(turned.width, photo.height);
  ASSERT_EQ(turned.height, photo.width);
  // Re-encoded at libjpeg quality 95: close to the turned original.
  const Bytes expected = test::TransformPixels(photo.rgb, photo.width, photo.height, 3, 1, false, false);
  // JPEG loses detail, so the pixels cannot be compared for equality. The test takes the mean
  // absolute difference per sample, on a scale of 0 to 255, and asks for less than 3. A turn the
  // wrong way would put unrelated pixels on top of each other.
  double error = 0;
  for (size_t i = 0; i < expected.size(); ++i) error += std::abs(int(expected[i]) - int(turned.rgb[i]));
  EXPECT_LT(error / expected.size(), 3.0);
}

TEST_F(ImageExport, RotationsKeepTheResolution) {
  const Bytes pixels = test::PatternPixels(8, 6, 3);
  // The file name has no extension, so the same name serves all four formats and the rotation has
  // to find the format in the content.
  for (ImageFormat format : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Tiff, ImageFormat::Bmp}) {
    const std::string path = File("dense");
    ASSERT_TRUE(test::WriteBytes(path, {}));
    // The header is filled in by hand because WritePicture has no parameter for the resolution.
    platform::ImageHeader header;
    header.width = 8;
    header.height = 6;
    header.xDotsPerInch = header.yDotsPerInch = 300;
    struct Rows : platform::RowProducer {
      const Bytes* pixels;
      // Eight pixels of three one-byte samples make a row of 24 bytes, so row 5, the last, starts
      // at byte 120.
      const unsigned char* Row(int y) override { return pixels->data() + y * 24; }
    } rows;
    rows.pixels = &pixels;
    ASSERT_EQ(platform::WriteImageFile(path.c_str(), format, header, &rows, platform::codecMaxQuality), 0);
    ASSERT_TRUE(Plugin().rotateRight(RefOf(path), RefOf(path)));
    const platform::PixelImage turned = test::ReadPicture(path);
    EXPECT_EQ(turned.header.width, 6);
    // PNG and BMP store whole pixels per metre: 300 dots per inch is about 11811.02, kept as
    // 11811, which reads back slightly under 300. Hence a tolerance and not equality.
    EXPECT_NEAR(turned.header.xDotsPerInch, 300, 0.5) << static_cast<int>(format);
    EXPECT_NEAR(turned.header.yDotsPerInch, 300, 0.5) << static_cast<int>(format);
    unlink(path.c_str());
  }
}

TEST_F(ImageExport, TheQualityPreferenceSetsTheJpegQuality) {
  const std::string source = File("source.jpg");
  ASSERT_TRUE(test::WriteBytes(source, test::ReadBytes(test::PhotoPath("rocket.jpg"))));
  std::vector<size_t> sizes;
  // Each value falls in a different step: 0.25, 0.45, 0.6, 0.8 and 0.95 give libjpeg qualities 50,
  // 75, 85, 95 and 100. Two values in one step would produce files of equal size and break the
  // strict comparison at the end.
  for (const char* q : {"0.25", "0.45", "0.6", "0.8", "0.95"}) {
    // Takes the place of the fixture's 0.8 for this pass. The output name contains the value
    // because a save refuses a destination that already exists.
    test::PreferencesFile preferences(folder_, std::string("JPEGQuality = ") + q + "\n");
    const std::string out = File(std::string("q") + q + ".jpg");
    ASSERT_EQ(Save(source, out), 0) << q;
    sizes.push_back(test::ReadBytes(out).size());
  }
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_LT(sizes[i - 1], sizes[i]) << i;
}

TEST_F(ImageExport, AngleZeroResavesThePictureInItsOwnFormat) {
  const Bytes pixels = test::PatternPixels(9, 5, 3);
  for (ImageFormat format : {ImageFormat::Png, ImageFormat::Tiff, ImageFormat::Bmp}) {
    // Names without an extension leave the content as the only hint of the format, for the source
    // as well as for the check of the copy.
    const std::string source = File("source"), copy = File("copy");
    ASSERT_TRUE(test::WritePicture(source, format, 9, 5, 3, pixels));
    ASSERT_EQ(Save(source, copy), 0);
    FILE* fp = std::fopen(copy.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(platform::SniffImageFormat(fp), format);
    std::fclose(fp);
    EXPECT_EQ(test::ReadPicture(copy).pixels, pixels);
    unlink(source.c_str());
    // The copy has to go before the next format, since a save onto an existing file is refused
    // with -48.
    unlink(copy.c_str());
  }
}

TEST_F(ImageExport, FailuresReturnAStatusAndLeaveNoFile) {
  const std::string png = File("picture.png");
  ASSERT_TRUE(test::WritePicture(png, ImageFormat::Png, 4, 4, 3, test::PatternPixels(4, 4, 3)));
  const std::string gif = File("picture.gif");
  ASSERT_TRUE(test::WriteBytes(gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}));
  const std::string truncated = File("truncated.png");
  Bytes head = test::ReadBytes(png);
  // A PNG signature takes 8 bytes and the header chunk 25, so a cut at 40 keeps the picture's size
  // readable and loses the pixel data. The failure therefore comes from decoding and not from an
  // unknown format.
  head.resize(40);
  ASSERT_TRUE(test::WriteBytes(truncated, head));
  const struct {
    std::string source;
    int status;
  } cases[] = {
      {File("missing.png"), -43}, // fnfErr
      {gif, -2003},               // cantFindHandler: no importer for GIF here
      {truncated, -8960},         // codecErr
      {folder_.path(), -50},      // a folder is no picture file
  };
  for (const auto& c : cases) {
    // The same output name serves every row, which works only because no failed save leaves a file
    // behind.
    const std::string out = File("out.png");
    EXPECT_EQ(Save(c.source, out), c.status) << c.source;
    EXPECT_FALSE(test::FileExists(out)) << c.source;
  }
  // A null path.
  CFStringRef from = test::MakeString(png);
  EXPECT_EQ(Plugin().saveImageUsingQuickTime(from, nullptr, nullptr), -50);
  CFRelease(from);
}

TEST_F(ImageExport, AnExistingDestinationIsRefusedAndUntouched) {
  const std::string png = File("picture.png");
  ASSERT_TRUE(test::WritePicture(png, ImageFormat::Png, 4, 4, 3, test::PatternPixels(4, 4, 3)));
  const std::string existing = File("existing.png");
  ASSERT_TRUE(test::WriteText(existing, "keep me"));
  // The source is a good picture, so the refusal is due to the destination alone. The content is
  // compared afterwards because a file opened for writing too early would already be empty.
  EXPECT_EQ(Save(png, existing), -48); // dupFNErr
  EXPECT_EQ(test::ReadBytes(existing), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  // A missing parent folder: the creation cannot start.
  EXPECT_EQ(Save(png, File("no/such/folder.png")), -4960);
}

TEST_F(ImageExport, TheMatrixRoadRefusesNamesWithoutAnExporter) {
  const std::string png = File("picture.png");
  ASSERT_TRUE(test::WritePicture(png, ImageFormat::Png, 4, 4, 3, test::PatternPixels(4, 4, 3)));
  platform::MatrixRecord identity;
  platform::SetIdentityMatrix(&identity);
  // This road picks the exporter from the destination's name. Recognising a type is not enough:
  // the extension rules know gif, psd and pict, yet no exporter takes them. The name "out" has no
  // extension and no file to look into.
  for (const char* name : {"out.gif", "out.psd", "out", "out.pict"}) {
    CFStringRef from = test::MakeString(png), to = test::MakeString(File(name));
    EXPECT_EQ(Plugin().saveImageWithTransformation(from, to, identity), -2003) << name;
    EXPECT_FALSE(test::FileExists(File(name))) << name;
    CFRelease(from);
    CFRelease(to);
  }
  platform::MatrixRecord flat = identity;
  // With a zero vertical scale the determinant is 1 * 0 - 0 * 0 = 0, so the picture would collapse
  // to a line. The name flat.png is one that can be exported, which leaves the matrix as the
  // reason for -50.
  flat.matrix[1][1] = 0;
  CFStringRef from = test::MakeString(png), to = test::MakeString(File("flat.png"));
  EXPECT_EQ(Plugin().saveImageWithTransformation(from, to, flat), -50);
  CFRelease(from);
  CFRelease(to);
}

TEST_F(ImageExport, RotateImageReplacesAnotherDestinationAndKeepsItsPermissions) {
  const std::string source = File("source.png"), destination = File("destination.png");
  const Bytes pixels = test::PatternPixels(5, 3, 3);
  ASSERT_TRUE(test::WritePicture(source, ImageFormat::Png, 5, 3, 3, pixels));
  // The old destination is not even a picture; a rotation replaces it without needing to read it
  // as one.
  ASSERT_TRUE(test::WriteText(destination, "old"));
  // The mode is set explicitly so that the later check does not depend on the umask. A replacement
  // file has to take this mode over from the file it replaces.
  ASSERT_EQ(chmod(destination.c_str(), 0640), 0);
  ASSERT_TRUE(Plugin().rotateImage(RefOf(source), RefOf(destination), 180));
  // A half turn is two quarter turns, so the picture stays 5 by 3 and only the order of its pixels
  // is reversed.
  EXPECT_EQ(test::ReadPicture(destination).pixels, test::TransformPixels(pixels, 5, 3, 3, 2, false, false));
  struct stat st;
  ASSERT_EQ(stat(destination.c_str(), &st), 0);
  // The mask drops the file-type bits and keeps the permission bits together with set-id and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::ReadPicture(source).pixels, pixels);
}

TEST_F(ImageExport, RotationsRefuseWhatTheyCannotTurnAndKeepTheFile) {
  const std::string target = File("target.png"), link = File("link.png"), gif = File("picture.gif");
  ASSERT_TRUE(test::WritePicture(target, ImageFormat::Png, 4, 3, 3, test::PatternPixels(4, 3, 3)));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const Bytes gifBytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(test::WriteBytes(gif, gifBytes));
  const Bytes before = test::ReadBytes(target);
  // Replacing the path would put a regular file where the link was, so the call must fail even
  // though the link leads to a good picture.
  EXPECT_FALSE(Plugin().rotateRight(RefOf(link), RefOf(link)));
  EXPECT_FALSE(Plugin().rotateLeft(RefOf(gif), RefOf(gif)));
  // The destination exists and is valid here; a source that cannot be read must not cost it its
  // content.
  EXPECT_FALSE(Plugin().rotateRight(RefOf(File("missing.png")), RefOf(target)));
  // The source is fine but the destination is a link: not replaced.
  EXPECT_FALSE(Plugin().rotateRight(RefOf(target), RefOf(link)));
  EXPECT_EQ(test::ReadBytes(target), before);
  EXPECT_EQ(test::ReadBytes(gif), gifBytes);
  // readlink adds no terminating zero. The zeroed buffer and the length reduced by one supply it.
  char resolved[4096] = {};
  ASSERT_GT(readlink(link.c_str(), resolved, sizeof resolved - 1), 0);
  EXPECT_EQ(std::string(resolved), target);
  // The exact list shows two things at once: no name has disappeared, and no temporary file from
  // the four refused calls is left over.
  EXPECT_EQ(FolderEntries(folder_.path()),
            (std::vector<std::string>{"link.png", "picture.gif", "preferences.conf", "target.png"}));
}

TEST_F(ImageExport, PicturesTooLargeToHoldAreRefusedBeforeAnyAllocation) {
  // Headers that promise more than a rectangle's 16-bit side, or more bytes
  // than the codec core's cap; no pixel data follows.
  const struct {
    const char* name;
    int width, height;
  } cases[] = {{"wide.bmp", 40000, 1}, {"tall.bmp", 1, 32768}, {"huge.bmp", 30000, 30000}};
  for (const auto& c : cases) {
    test::BmpFixture fixture;
    fixture.width = c.width;
    fixture.height = c.height;
    ASSERT_TRUE(test::WriteBytes(File(c.name), test::MakeBmp(fixture)));
    EXPECT_EQ(Save(File(c.name), File("out.bmp")), -108) << c.name; // memFullErr
    EXPECT_FALSE(test::FileExists(File("out.bmp"))) << c.name;
  }
}

TEST_F(ImageExport, ImageEventsTurnsAndFlipsInPlace) {
  // Quotes, blanks and a backslash are characters that a quoted command text would have to escape.
  // The picture must still be found under exactly this name.
  const std::string path = File("pic \"quoted\" \\ back.png");
  const Bytes pixels = test::PatternPixels(6, 4, 3);
  ASSERT_TRUE(test::WritePicture(path, ImageFormat::Png, 6, 4, 3, pixels));
  CFStringRef text = test::MakeString(path);
  // No turn and no flip is a valid request: it succeeds and leaves the pixels as they were.
  ASSERT_TRUE(Plugin().applyTransformUsingImageEvents(text, 0, false, false));
  EXPECT_EQ(test::ReadPicture(path).pixels, pixels);
  // The turn comes first, then the flip, and the order shows. The top left pixel of the 6 by 4
  // picture moves to the top right with the turn, and the horizontal flip brings it back to the
  // top left. Flipping first would send it to the bottom right.
  ASSERT_TRUE(Plugin().applyTransformUsingImageEvents(text, 90, true, false));
  EXPECT_EQ(test::ReadPicture(path).pixels, test::TransformPixels(pixels, 6, 4, 3, 1, true, false));
  ASSERT_TRUE(Plugin().applyTransformUsingImageEvents(text, -90, false, true));
  CFRelease(text);
  CFStringRef missing = test::MakeString(File("missing.png"));
  EXPECT_FALSE(Plugin().applyTransformUsingImageEvents(missing, 90, false, false));
  CFRelease(missing);
  EXPECT_FALSE(Plugin().applyTransformUsingImageEvents(nullptr, 90, false, false));
  // One picture and the settings file: the call on the missing path has created nothing.
  EXPECT_EQ(FolderEntries(folder_.path()).size(), 2u);
}

// Runs `body` in a child process whose files cannot grow beyond `limit`
// bytes (writes beyond it fail with EFBIG), as on a disk that fills up.
bool RunWithFileSizeLimit(rlim_t limit, bool (*body)(const std::string&), const std::string& path) {
  // The limit is set in a child because a lowered hard limit cannot be raised again by an ordinary
  // process, and the later tests need to write larger files.
  const pid_t pid = fork();
  if (pid == 0) {
    // By default this signal would end the process at the limit. Ignoring it makes the write
    // return an error, so the export's own failure handling runs.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    // _exit skips destructors, exit handlers and the flushing of copied buffers, so the child
    // neither cleans up the parent's folder nor repeats its output.
    _exit(body(path) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // True only for a normal exit with status 0; a child ended by a signal counts as a failed body.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A plain function because RunWithFileSizeLimit takes a function pointer, which cannot carry
// captured state. TransformInPlace has the same shape for the scripting road.
bool RotateInPlace(const std::string& path) { return Plugin().rotateRight(RefOf(path), RefOf(path)); }

bool TransformInPlace(const std::string& path) {
  CFStringRef text = test::MakeString(path);
  const bool ok = Plugin().applyTransformUsingImageEvents(text, 90, false, false);
  CFRelease(text);
  return ok;
}

TEST_F(ImageExport, AWriteThatFailsHalfwayLeavesTheOriginalByteForByte) {
  const struct {
    const char* name;
    ImageFormat format;
  } cases[] = {{"big.png", ImageFormat::Png}, {"big.tif", ImageFormat::Tiff},
               {"big.bmp", ImageFormat::Bmp}, {"big.jpg", ImageFormat::Jpeg}};
  const test::Photo photo = test::LoadPhoto("rocket.jpg");
  ASSERT_GT(photo.width, 0);
  for (const auto& c : cases) {
    const std::string path = File(c.name);
    ASSERT_TRUE(test::WritePicture(path, c.format, photo.width, photo.height, 3, photo.rgb));
    const Bytes before = test::ReadBytes(path);
    // The limit below is 4096 bytes, so a file of more than twice that size makes sure the output
    // breaks off midway instead of fitting.
    ASSERT_GT(before.size(), 8192u) << c.name;
    EXPECT_FALSE(RunWithFileSizeLimit(4096, RotateInPlace, path)) << c.name;
    // Works on the same file as the rotation before it, so the single comparison that follows
    // covers both roads.
    EXPECT_FALSE(RunWithFileSizeLimit(4096, TransformInPlace, path)) << c.name;
    EXPECT_EQ(test::ReadBytes(path), before) << c.name;
  }
  // Four pictures and the settings file. A partly written temporary file from any of the eight
  // failed runs would raise the count.
  EXPECT_EQ(FolderEntries(folder_.path()).size(), std::size(cases) + 1);
}

// The stream encoders; the TIFF writer's failures are those of the test
// above.
TEST_F(ImageExport, EveryStreamEncoderReportsAFullDisk) {
  const Bytes pixels = test::PatternPixels(200, 100, 3);
  for (ImageFormat format : {ImageFormat::Png, ImageFormat::Bmp, ImageFormat::Jpeg}) {
    // This Linux device accepts being opened and then fails every write with "no space left", so
    // no real disk has to be filled.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    platform::ImageHeader header;
    header.width = 200;
    header.height = 100;
    struct Rows : platform::RowProducer {
      const Bytes* pixels;
      // 200 pixels of three bytes make rows of 600 bytes.
      const unsigned char* Row(int y) override { return pixels->data() + y * 600; }
    } rows;
    rows.pixels = &pixels;
    const platform::OSErr encoded = platform::EncodeImage(full, format, header, &rows, platform::codecMaxQuality);
    // Buffered output may reach the device only when it is flushed, after the encoder has already
    // reported success. The error may therefore show up in either status, and a caller has to
    // check both before trusting the file.
    const platform::OSErr finished = platform::FinishWrittenFile(full);
    EXPECT_TRUE(encoded != platform::noErr || finished != platform::noErr) << static_cast<int>(format);
  }
}

TEST_F(ImageExport, AFolderWithoutWritePermissionKeepsTheOriginal) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  // The locked folder is separate from the fixture's own, so the settings file stays where it was
  // and only the picture's surroundings change.
  const std::string sub = File("locked");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string path = sub + "/picture.png";
  ASSERT_TRUE(test::WritePicture(path, ImageFormat::Png, 8, 8, 3, test::PatternPixels(8, 8, 3)));
  const Bytes before = test::ReadBytes(path);
  // Mode 0555 still allows listing and opening, but no entry can be created, renamed or removed.
  // The picture itself can still be read, so the rotation gets as far as it can without a new file
  // beside the original.
  ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
  EXPECT_FALSE(Plugin().rotateRight(RefOf(path), RefOf(path)));
  EXPECT_FALSE(TransformInPlace(path));
  // Write permission comes back before the checks, since the folder's content could not be deleted
  // without it when the test cleans up.
  chmod(sub.c_str(), 0755);
  EXPECT_EQ(test::ReadBytes(path), before);
  EXPECT_EQ(FolderEntries(sub).size(), 1u);
}

} // namespace
} // namespace tessal
