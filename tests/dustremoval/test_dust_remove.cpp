// doDustRemove end to end on small hand-made files: what is marked on a
// flat background, what the border and the dense-block rules clear, the
// detect-only colours, each repair, the output names and the failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Fixtures.h"
#include "bundle/Bundle.h"
#include "dustremoval/DefectImage.h"
#include "dustremoval/DustRemove.h"
#include "dustremoval/ImageFiles.h"
#include "support/HandMadeFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::FileExists;
using test::TempFolder;

// Samples are interleaved, row after row. The zero defaults are what ReadBack returns when a file
// can't be read.
struct Pnm {
  int width = 0, height = 0, samples = 0;
  Bytes pixels;
};

Pnm Flat(int width, int height, int samples, uint8_t value) {
  return {width, height, samples, Bytes(static_cast<size_t>(width) * height * samples, value)};
}

// A value shorter than the pixel repeats its first entry: {160} sets all three samples of a colour
// pixel. A longer one is cut, so {230, 230, 230} also works on a grey image. An empty value is not
// allowed.
void Set(Pnm& image, int row, int col, std::vector<uint8_t> value) {
  for (int k = 0; k < image.samples; ++k)
    image.pixels[(static_cast<size_t>(row) * image.width + col) * image.samples + k] =
        value[static_cast<size_t>(k) < value.size() ? k : 0];
}

// The pointer is valid until the image's pixels are resized or replaced, and the position is not
// checked.
const uint8_t* At(const Pnm& image, int row, int col) {
  return &image.pixels[(static_cast<size_t>(row) * image.width + col) * image.samples];
}

// Anything but one sample gets the colour header, so samples has to be 1 or 3 for the file to
// match its raster.
bool WritePnm(const std::string& path, const Pnm& image) {
  const std::string header = std::string(image.samples == 1 ? "P5" : "P6") + "\n" +
                             std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
  return test::WriteBytes(path, bytes);
}

// Any file our readers take, decoded through them.
Pnm ReadBack(const std::string& path) {
  // Both failure paths return the empty image, so a comparison with real pixels fails rather than
  // crashes.
  Pnm image;
  const std::unique_ptr<ImageReader> reader(TryAllReaderOpen(path.c_str()));
  if (reader == nullptr) return image;
  const std::unique_ptr<Image> read(reader->ReadImage());
  if (read == nullptr) return image;
  image.width = read->GetWidth();
  image.height = read->GetHeight();
  image.samples = read->GetSamplesPerPixel();
  image.pixels = test::PixelsOf(*read);
  return image;
}

// The member order matters, as Remove and Run fill this by position.
struct Outcome {
  int result;
  std::string out, err;
};

// Both streams are captured around the call, and each capture must be fetched before the next one
// starts, or GoogleTest aborts. The default volume of -1 turns the dense-block limit off.
Outcome Remove(const std::string& in, const std::string& out, int mode, int size, double threshold,
           double volume = -1) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::string inPath = in, outPath = out;
  const int result = doDustRemove(&inPath[0], &outPath[0], mode, size, threshold, 1.0, volume);
  Outcome run{result, "", ""};
  run.out = ::testing::internal::GetCapturedStdout();
  run.err = ::testing::internal::GetCapturedStderr();
  return run;
}

// Three samples are read per pixel, so a grey image must not be passed in. An empty image counts
// as 0, which looks the same as finding no marks.
int CountRed(const Pnm& image) {
  int red = 0;
  for (int r = 0; r < image.height; ++r)
    for (int c = 0; c < image.width; ++c) {
      const uint8_t* p = At(image, r, c);
      red += p[0] == 255 && p[1] == 0 && p[2] == 0;
    }
  return red;
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder. Within a test,
// files of the same name replace one another.
class DustRemoveTest : public ::testing::Test {
protected:
  // The extension matters: the output format is chosen from the input's name, so colour images are
  // passed with a .ppm name.
  std::string Input(const Pnm& image, const std::string& name = "in.pgm") {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(WritePnm(path, image));
    return path;
  }
  // The detect-only rendering of `image` (a grey input).
  Pnm Marks(const Pnm& image, int size, double threshold, double volume = -1) {
    // The result is read from marks.ppm although the input is .pgm, because the red marks need a
    // colour file.
    const Outcome run = Remove(Input(image), folder_.File("marks"), DETECT_ONLY, size, threshold, volume);
    EXPECT_EQ(run.result, 0) << run.err;
    return ReadBack(folder_.File("marks.ppm"));
  }
  TempFolder folder_;
};

TEST_F(DustRemoveTest, SpecksOnAFlatBackground) {
  // Size 5 means half 2, so the cleared band is 4 deep: rows and columns 0 to 3 and 36 to 39 of
  // the 40. That is why row 3 and column 36 are lost while row 4 is kept.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> bright; // pixels 60 levels above the background
    int size;
    int marked;
  } cases[] = {
      {"a single pixel is isolated", {{20, 20}}, 5, 0},
      {"two touching pixels stay", {{20, 20}, {20, 21}}, 5, 2},
      {"with half 1 a single pixel stays", {{20, 20}}, 3, 1},
      {"a size of 1 finds nothing", {{20, 20}, {20, 21}}, 1, 0},
      {"an even size finds nothing", {{20, 20}, {20, 21}}, 4, 0},
      {"within half + 2 of the border is cleared", {{3, 20}, {3, 21}, {20, 36}, {21, 36}}, 5, 0},
      {"just inside the band is kept", {{4, 20}, {4, 21}}, 5, 2},
  };
  for (const Case& c : cases) {
    Pnm image = Flat(40, 40, 1, 100);
    for (auto [r, col] : c.bright) Set(image, r, col, {160});
    const Pnm marks = Marks(image, c.size, 20);
    // Without this check an unreadable output would count as 0 marks and satisfy the cases that
    // expect none.
    ASSERT_EQ(marks.samples, 3) << c.what;
    EXPECT_EQ(CountRed(marks), c.marked) << c.what;
  }
}

TEST_F(DustRemoveTest, ANegativeThresholdMarksEverythingInsideTheBorderBand) {
  // On a flat image the difference is 0, which lies above -5 but not above 0. The band of 4 on
  // each side leaves 40 - 8 = 32 rows and columns.
  const Pnm marks = Marks(Flat(40, 40, 1, 100), 5, -5);
  EXPECT_EQ(CountRed(marks), 32 * 32);
  EXPECT_EQ(CountRed(Marks(Flat(40, 40, 1, 100), 5, 0)), 0);
}

TEST_F(DustRemoveTest, EvenSizeIsRefusedByTheMedianAndTheImageComesOutUnchanged) {
  Pnm image = Flat(30, 30, 1, 90);
  Set(image, 10, 10, {200});
  Set(image, 10, 11, {200});
  // 6 is within the accepted range of 1 to 255, so the call itself succeeds. The median just
  // prints its message and the output file is still written.
  const Outcome run = Remove(Input(image), folder_.File("out"), MEDIAN, 6, 20);
  EXPECT_EQ(run.result, 0);
  EXPECT_NE(run.err.find("window size must be an odd number!\n"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBack(folder_.File("out.pgm")).pixels, image.pixels);
}

TEST_F(DustRemoveTest, DenseBlocksAreClearedUnlessTheLimitIsOff) {
  // Shorter side 40: blocks of 4 x 4; limit = volume x (4 x 2) x 0.25.
  Pnm image = Flat(40, 40, 1, 100);
  for (int c = 10; c < 12; ++c) Set(image, 20, c, {170});
  EXPECT_EQ(CountRed(Marks(image, 5, 20, 0)), 0);  // any mark clears its block
  EXPECT_EQ(CountRed(Marks(image, 5, 20, 1)), 2);  // limit 2: two marks are not more
  EXPECT_EQ(CountRed(Marks(image, 5, 20, -1)), 2); // no limit
  // A shorter side of 9 has no blocks at all.
  Pnm narrow = Flat(40, 9, 1, 100);
  // Size 3 clears a band 3 deep, which leaves rows 3 to 5 of the 9, so row 4 is not lost to the
  // border. A volume of 0 would clear the pair if there were any blocks.
  Set(narrow, 4, 20, {170});
  Set(narrow, 4, 21, {170});
  EXPECT_EQ(CountRed(Marks(narrow, 3, 20, 0)), 2);
}

TEST_F(DustRemoveTest, DetectOnlyPaintsMarksPureRedOnAGreyRendering) {
  Pnm image = Flat(40, 40, 3, 0);
  // The three samples differ and vary in different directions, so a rendering that used one sample
  // or a plain average would not pass.
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) Set(image, r, c, {uint8_t(60 + c), uint8_t(80 + r), uint8_t(40)});
  Set(image, 20, 20, {250, 250, 250});
  Set(image, 20, 21, {250, 250, 250});
  const Outcome run = Remove(Input(image, "in.ppm"), folder_.File("marks"), DETECT_ONLY, 5, 20);
  ASSERT_EQ(run.result, 0) << run.err;
  const Pnm marks = ReadBack(folder_.File("marks.ppm"));
  ASSERT_EQ(marks.samples, 3);
  EXPECT_EQ(CountRed(marks), 2);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) {
      const uint8_t* p = At(marks, r, c);
      if (r == 20 && (c == 20 || c == 21)) continue;
      const uint8_t* in = At(image, r, c);
      // The weights add up to 256, so the shift by 8 keeps 255 at 255. The corner pixel {60, 80,
      // 40} gives (4620 + 12000 + 1160) >> 8 = 69.
      EXPECT_EQ(p[0], (77 * in[0] + 150 * in[1] + 29 * in[2]) >> 8);
      EXPECT_EQ(p[1], p[0]);
      EXPECT_EQ(p[2], p[0]);
    }
  EXPECT_EQ(run.out, "dpi = -1 hropt = 2");
  EXPECT_EQ(run.err, "output file is <" + folder_.File("marks.ppm") + ">\n");
}

TEST_F(DustRemoveTest, EveryRepairRestoresAFlatBackgroundAndTouchesOnlyTheMarks) {
  for (int samples : {1, 3}) {
    Pnm image = Flat(48, 48, samples, 120);
    // The first sample varies from 100 to 110, and it is the one a grey image takes. In colour the
    // other two samples are flat.
    for (int r = 0; r < 48; ++r)
      for (int c = 0; c < 48; ++c) Set(image, r, c, {uint8_t(100 + (r * 7 + c * 3) % 11), uint8_t(120), uint8_t(90)});
    Pnm damaged = image;
    // One row of 15 pixels is longer than the window of 5, so pixels in its middle have no clean
    // neighbours along the row.
    for (int c = 15; c < 30; ++c) Set(damaged, 24, c, {230, 230, 230});
    const std::string in = Input(damaged, samples == 1 ? "in.pgm" : "in.ppm");
    for (int mode : {int(MEDIAN), int(CONTEXT), int(DIRECTIONAL)}) {
      const Outcome run = Remove(in, folder_.File("out"), mode, 5, 20);
      ASSERT_EQ(run.result, 0) << run.err;
      const Pnm out = ReadBack(folder_.File(samples == 1 ? "out.pgm" : "out.ppm"));
      ASSERT_EQ(out.samples, samples);
      // The background spans 10 levels, so a value taken from nearby stays within 12. A pixel left
      // at 230 would miss by at least 110.
      for (int c = 15; c < 30; ++c)
        for (int k = 0; k < samples; ++k)
          EXPECT_NEAR(At(out, 24, c)[k], At(image, 24, c)[k], 12) << "mode " << mode << " col " << c;
      for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 48; ++c)
          if (r != 24 || c < 15 || c >= 30) {
            // Outside the scratch the match must be exact, with no tolerance.
            for (int k = 0; k < samples; ++k) ASSERT_EQ(At(out, r, c)[k], At(damaged, r, c)[k]) << mode;
          }
    }
  }
}

TEST_F(DustRemoveTest, UnknownModesRepairNothing) {
  Pnm image = Flat(30, 30, 1, 100);
  Set(image, 12, 12, {200});
  Set(image, 12, 13, {200});
  // The cast gives the list a single type, which the deduction of an initializer list requires. An
  // unknown mode is not an error: the image is still written, unchanged.
  for (int mode : {int(YCC_BI_SELECTIVE), 5, -1, 1000}) {
    const Outcome run = Remove(Input(image), folder_.File("out"), mode, 5, 20);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(ReadBack(folder_.File("out.pgm")).pixels, image.pixels) << mode;
  }
}

TEST_F(DustRemoveTest, OutputFormatFollowsTheInputNameInAnyCase) {
  const Pnm image = Flat(24, 24, 3, 128);
  const std::string pnm = Input(image, "in.ppm");
  struct Case {
    const char* inputName;
    const char* written;
  } cases[] = {{"scan.tif", "a.tif"}, {"scan.TIF", "a.tif"}, {"scan.tiff", "a.tif"}, {"photo.JPG", "a.jpg"},
               {"photo.jpeg", "a.jpg"}, {"photo.jpg", "a.jpg"}, {"in.ppm", "a.ppm"}};
  for (const Case& c : cases) {
    // The input in the named form, made by our own writers.
    const std::string in = folder_.File(c.inputName);
    const Outcome convert = Remove(pnm, in, YCC_BI_SELECTIVE, 3, 20);
    ASSERT_EQ(convert.result, 0) << convert.err;
    // The in.ppm case skips this, since Input has already written that file.
    if (!FileExists(in)) {
      // The path is cut out of the message: "output file is <" is 16 characters long, and the
      // closing ">" with its newline makes up the other 2 of the 18.
      const std::string written = convert.err.substr(16, convert.err.size() - 18);
      ASSERT_EQ(rename(written.c_str(), in.c_str()), 0) << written;
    }
    const Outcome run = Remove(in, folder_.File("a"), MEDIAN, 3, 20);
    ASSERT_EQ(run.result, 0) << c.inputName << run.err;
    EXPECT_EQ(run.err, "output file is <" + folder_.File(c.written) + ">\n") << c.inputName;
    EXPECT_TRUE(FileExists(folder_.File(c.written)));
    // Several cases write the same name, so a leftover file would let the next case pass its
    // existence check without writing anything.
    unlink(folder_.File(c.written).c_str());
  }
}

TEST_F(DustRemoveTest, FailuresGiveTheirMessageANonZeroResultAndNoOutput) {
  const std::string good = Input(Flat(20, 20, 1, 50));
  test::WriteText(folder_.File("junk.pgm"), "not an image at all");
  // The header promises 20 x 20 = 400 bytes and 3 follow, so this file fails in its raster rather
  // than in its header.
  test::WriteText(folder_.File("short.pgm"), "P5\n20 20\n255\nabc");
  mkdir(folder_.File("dir").c_str(), 0700);
  struct Case {
    std::string in, out;
    int size;
    int result;
    std::string message;
  } cases[] = {
      {"", folder_.File("o"), 5, kDustBadArgument, "empty string cannot be used for input file name!\n"},
      {good, "", 5, kDustBadArgument, "empty string cannot be used for output file name!\n"},
      {good, folder_.File("o"), 0, kDustBadArgument, "defect size 0 is outside 1 to 255!\n"},
      {good, folder_.File("o"), 257, kDustBadArgument, "defect size 257 is outside 1 to 255!\n"},
      {folder_.File("missing.pgm"), folder_.File("o"), 5, kDustUnreadableInput,
       "cannot read image file <" + folder_.File("missing.pgm") + ">!\n"},
      {folder_.File("junk.pgm"), folder_.File("o"), 5, kDustUnreadableInput,
       "cannot read image file <" + folder_.File("junk.pgm") + ">!\n"},
      {folder_.File("short.pgm"), folder_.File("o"), 5, kDustUnreadableInput,
       "cannot read image file <" + folder_.File("short.pgm") + ">!\n"},
      {good, folder_.File("dir/none/o"), 5, kDustUnwritableOutput, "cannot open file <"},
  };
  // The message is searched for, not compared whole, because other text may stand around it and
  // the last case gives just the start of its message.
  for (const Case& c : cases) {
    const Outcome run = Remove(c.in, c.out, MEDIAN, c.size, 20);
    EXPECT_EQ(run.result, c.result) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("output file is"), std::string::npos) << run.err;
    // o.pgm is the name a successful run would have written for a .pgm input.
    EXPECT_FALSE(FileExists(folder_.File("o.pgm")));
  }
}

TEST_F(DustRemoveTest, WindowsLargerThanTheImageStayInside) {
  // Size 9 means half 4, so the window is wider than the whole image from any pixel. The test
  // checks that each mode finishes and keeps the width, not what the pixels become.
  Pnm tiny = Flat(3, 3, 3, 80);
  Set(tiny, 1, 1, {250, 250, 250});
  const std::string in = Input(tiny, "tiny.ppm");
  for (int mode : {int(DETECT_ONLY), int(MEDIAN), int(CONTEXT), int(DIRECTIONAL)}) {
    const Outcome run = Remove(in, folder_.File("t"), mode, 9, 20);
    EXPECT_EQ(run.result, 0) << run.err;
    EXPECT_EQ(ReadBack(folder_.File("t.ppm")).width, 3);
  }
}

TEST_F(DustRemoveTest, CmykIsDetectedOnTheKeyInkAndRepairedInEverySample) {
  // Key ink 150 everywhere, a two-pixel speck with less ink.
  auto cmyk = test::MakeImage<CMYKImage>(40, 40, 4, Bytes(40 * 40 * 4, 0));
  Bytes pixels(40 * 40 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 30;
    pixels[i + 1] = 60;
    pixels[i + 2] = 10;
    pixels[i + 3] = 150;
  }
  for (int c : {20, 21}) {
    const size_t i = (static_cast<size_t>(20) * 40 + c) * 4;
    // Less key ink reads as lighter, so the drop from 150 to 40 is far above the threshold of 20.
    // The other inks are changed too, to show that they are repaired along with the key.
    pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
    pixels[i + 3] = 40;
  }
  std::copy(pixels.begin(), pixels.end(), test::StoreOfImage(*cmyk)->data);
  PNMWriter writer;
  ASSERT_EQ(cmyk->SaveImage(&writer, folder_.File("in.ppm").c_str()), 1);
  const Outcome run = Remove(folder_.File("in.ppm"), folder_.File("out"), MEDIAN, 5, 20);
  ASSERT_EQ(run.result, 0) << run.err;
  const Pnm out = ReadBack(folder_.File("out.ppm"));
  ASSERT_EQ(out.samples, 4);
  // The speck is included in this loop, so its two pixels must have regained the background values
  // exactly.
  for (size_t i = 0; i < out.pixels.size(); i += 4) {
    EXPECT_EQ(out.pixels[i], 30);
    EXPECT_EQ(out.pixels[i + 3], 150);
  }
}

using DustRemoveEntryPoint = int (*)(char*, char*, int, int, double, double, double);

// The plug-in as the host loads it, on JPEG files cut short.
class TruncatedJpegThroughThePlugin : public ::testing::Test {
protected:
  TruncatedJpegThroughThePlugin() : plugin_(TESSAL_PLUGIN_PATH) {}
  void SetUp() override {
    ASSERT_TRUE(plugin_.IsLoaded()) << plugin_.Error();
    // The type given here must match the exported function exactly, since nothing checks it at run
    // time. It also turns the whole numbers passed in Run into doubles.
    entry_ = plugin_.ResolveAs<DustRemoveEntryPoint>("doDustRemove");
    ASSERT_NE(entry_, nullptr);
  }
  Bytes Encoded(int size, int components) {
    const std::string path = folder_.File("whole.jpg");
    // Grey is stored as it is, while RGB is stored as YCbCr, the usual form of a colour JPEG.
    const J_COLOR_SPACE color = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    EXPECT_TRUE(tessal::test::WriteJpeg(path, size, size, components, color, components == 1 ? color : JCS_YCbCr,
                                        test::Pattern(size, size, components)));
    return tessal::test::ReadBytes(path);
  }
  Outcome Run(const Bytes& file) {
    const std::string in = folder_.File("cut.jpg");
    EXPECT_TRUE(tessal::test::WriteBytes(in, file));
    std::string inPath = in, outPath = folder_.File("out");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The call runs while the braces are being filled, so the captured text can be added only
    // afterwards.
    Outcome run{entry_(&inPath[0], &outPath[0], 1, 5, 20, 1, -1), "", ""};
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = ::testing::internal::GetCapturedStderr();
    return run;
  }
  platform::Bundle plugin_;
  // The pointer leads into the loaded plug-in, so it is valid only as long as plugin_ is.
  DustRemoveEntryPoint entry_ = nullptr;
  TempFolder folder_;
};

TEST_F(TruncatedJpegThroughThePlugin, EveryCutGivesItsMessageANonZeroResultAndNoOutput) {
  const Bytes whole = Encoded(64, 3);
  // The uncut file has to work first, otherwise the failures below would prove nothing. Removing
  // its output, which also shows that it was written, keeps it from being mistaken for the result
  // of a cut file.
  ASSERT_EQ(Run(whole).result, kDustDone);
  ASSERT_EQ(std::remove(folder_.File("out.jpg").c_str()), 0);
  const char* const inHeader = "cannot read image file <";
  const char* const inRows = "failed reading input image file <";
  const struct {
    size_t keep;
    const char* message;
  } cuts[] = {
      {whole.size() / 8, inHeader},   {whole.size() / 3, inRows},     {whole.size() / 2, inRows},
      {whole.size() - 10, inRows}, {whole.size() - 2, inRows}, // only the end marker is missing
  };
  // The shortest cut fails while the file is being opened, the longer ones while rows are read,
  // hence the two messages. Cutting 2 bytes takes just the end marker, and that is still refused.
  for (const auto& c : cuts) {
    const size_t keep = c.keep;
    const Outcome run = Run(Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
    EXPECT_EQ(run.result, kDustUnreadableInput) << keep << " bytes";
    EXPECT_NE(run.err.find(c.message), std::string::npos) << keep << ": " << run.err;
    EXPECT_EQ(run.out, "") << keep;
    EXPECT_FALSE(FileExists(folder_.File("out.jpg"))) << keep;
  }
}

TEST_F(TruncatedJpegThroughThePlugin, ACutThatCostsOnlyTheLastRowIsRepairedWithThatRowRepeated) {
  // Grey, 65 rows: the cut reaches row 64 alone, which the library takes
  // from the row above, and says so.
  const Bytes whole = Encoded(65, 1);
  // JPEG codes blocks of 8 rows: rows 0 to 63 fill eight of them and row 64 stands alone in the
  // ninth. Losing the last 10 bytes therefore leaves the rows above intact.
  const Outcome run = Run(Bytes(whole.begin(), whole.end() - 10));
  EXPECT_EQ(run.result, kDustDone) << run.err;
  EXPECT_NE(run.err.find("Premature end of JPEG file\nerror reading image data at row 64\n"), std::string::npos)
      << run.err;
  EXPECT_TRUE(FileExists(folder_.File("out.jpg")));
}

} // namespace
} // namespace dustremoval
} // namespace tessal
