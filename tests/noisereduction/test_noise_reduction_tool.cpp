// The tool's road from switch to written rows over files in memory: the
// usage text and every message, exactly; what is read and written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "noisereduction/MemoryNoiseFiles.h"
#include "noisereduction/NoiseReductionTool.h"

namespace tessal {
namespace noisereduction {
namespace {

// The tests compare this with the whole captured error output, so its spelling, spacing and
// leading newline have to match what the tool prints character for character.
const std::string kUsage =
    "\nUsage: denoise -<mode> <input file> <output file> (optional paramter file)\n"
    "Possible switches: -H --> Aggressive noise filtering (smooth)\n"
    "                 : -M --> Medium noise filtering (medium)\n"
    "                 : -L --> Little noise filtering (sharp)\n"
    "Example: denoise -H PICT0005.JPG DNPICT0005.TIF\n"
    "Note that the optional parameters overwrites the default parameters\n"
    "Optional parameters include: SFlum, SFlumchrom, lambda, sigma, alpha\n"
    "numLevelChrom, numLevelLum and numnoiEstRange\n";

using test::MemoryFiles;
using test::MemoryImage;

// Makes an image whose pixels are alike, so a test can tell whether processing changed any of
// them. The 7, 300 and 150 end up as fileColor, xres and yres; the two resolutions differ so that
// swapping them would show. A zero width gives rows of no bytes, and a zero height gives no rows.
MemoryImage constantImage(int width, int height, SampleColor color, int spp, int bits, uint16_t value) {
  MemoryImage image;
  image.description = {width, height, spp, bits, color, 7, 300.0f, 150.0f};
  for (int r = 0; r < height; ++r) {
    // Rows are held as bytes whatever the depth: 5 pixels of 3 samples take 15 bytes at 8 bits and
    // 30 at 16.
    std::vector<uint8_t> row(static_cast<size_t>(width) * spp * (bits / 8));
    for (size_t i = 0; i < row.size(); i += bits / 8) {
      // At 16 bits every sample gets the same value, in the machine's byte order. At 8 bits the
      // samples of a pixel step up by 20, so value 30 with three samples gives 30, 50, 70, a real
      // colour and not a grey.
      if (bits == 16)
        std::memcpy(&row[i], &value, 2);
      else
        row[i] = static_cast<uint8_t>(value + i % spp * 20);
    }
    image.rows.push_back(row);
  }
  return image;
}

struct Outcome {
  int result;
  std::string err;
};

// The defaults form a valid command, so a test passes only what it varies. Googletest allows one
// stderr capture at a time, so this can't be called while another capture is open, and the
// captured text has to be fetched after the tool has returned.
Outcome run(const MemoryFiles& files, const char* in = "in.jpg", const char* out = "out.tif",
            const char* mode = "-M") {
  ::testing::internal::CaptureStderr();
  const int result = runNoiseReduction(in, out, mode, files);
  return {result, ::testing::internal::GetCapturedStderr()};
}

TEST(NoiseReductionTool, AnyOtherSwitchPrintsOnlyTheUsage) {
  // The switch has to match exactly: lower case, a trailing space, a missing or doubled dash, an
  // empty string and null all end in the usage text.
  for (const char* mode : {"-h", "-H ", "", "-X", "H", "--H", static_cast<const char*>(nullptr)}) {
    MemoryFiles files;
    const Outcome o = run(files, "in.jpg", "out.tif", mode);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.err, kUsage) << (mode ? mode : "null");
    EXPECT_EQ(files.record.opened, 0);
  }
}

TEST(NoiseReductionTool, MissingNamesAreReportedBeforeAnyFile) {
  struct Case {
    const char* in;
    const char* out;
    std::string message;
  };
  // With both names empty the input name is the one reported, which fixes the order of the two
  // checks. Null and an empty string count alike as missing.
  const Case cases[] = {{"", "out.tif", "denoise: no input file name specified!\n"},
                        {nullptr, "out.tif", "denoise: no input file name specified!\n"},
                        {"", "", "denoise: no input file name specified!\n"},
                        {"in.jpg", "", "denoise: no output file name specified!\n"},
                        {"in.jpg", nullptr, "denoise: no output file name specified!\n"}};
  for (const Case& c : cases) {
    MemoryFiles files;
    const Outcome o = run(files, c.in, c.out);
    EXPECT_EQ(o.result, -1);
    // The specific message comes first and the usage text follows it in the same output.
    EXPECT_EQ(o.err, c.message + kUsage);
    EXPECT_EQ(files.record.opened, 0);
  }
}

TEST(NoiseReductionTool, UnreadableOrUndescribedInputFailsSilently) {
  MemoryFiles unreadable;
  unreadable.readable = false;
  MemoryFiles undescribed;
  undescribed.image = constantImage(4, 4, SampleColor::Gray, 1, 8, 9);
  undescribed.describes = false;
  MemoryFiles empty;
  // A width of 0 is refused although the description itself can be had.
  empty.image = constantImage(0, 4, SampleColor::Gray, 1, 8, 9);
  for (const MemoryFiles* files : {&unreadable, &undescribed, &empty}) {
    const Outcome o = run(*files);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.err, "");
    // All three inputs fail before a row is read or an output is created, so a failed run leaves
    // no output file behind.
    EXPECT_EQ(files->record.rowsRead, 0);
    EXPECT_EQ(files->record.created, 0);
  }
}

TEST(NoiseReductionTool, MessagesForBadInput) {
  struct Case {
    const char* name;
    MemoryImage image;
    int failReadRow;
    std::string message;
    int rowsRead;
  };
  // A failReadRow of -1 lets every row through. The rowsRead counts pin the order of the checks:
  // depth and buffer size are judged before reading, the colour kind after all 4 rows. Refusing
  // row 2 leaves rows 0 and 1 counted, hence 2.
  const Case cases[] = {
      {"12 bits", constantImage(5, 4, SampleColor::Gray, 1, 8, 9), -1,
       "denoise: Input image should be in 8 bit or 16 bit format!\n", 0},
      {"CMYK", constantImage(5, 4, SampleColor::Other, 4, 8, 9), -1,
       "denoise: Input image should be in RGB or grayscale!\n", 4},
      {"RGB with one sample", constantImage(5, 4, SampleColor::Rgb, 1, 8, 9), -1,
       "denoise: Input image should be in RGB or grayscale!\n", 4},
      {"row 2 refused", constantImage(5, 4, SampleColor::Rgb, 3, 8, 9), 2,
       "denoise: failed reading bmp at row 2!\n", 2},
      {"too large", constantImage(0, 0, SampleColor::Rgb, 3, 16, 9), -1,
       "denoise: cannot allocate 27670116084794523654 bytes buffer!\n", 0},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    files.image = c.image;
    // Just the description changes; the rows stay 8-bit, which does no harm because this case must
    // fail before reading them.
    if (std::string(c.name) == "12 bits") files.image.description.bitsPerSample = 12;
    // Setting the size here avoids building such an image. The message expects 2147483647 x
    // 2147483647 x 3 samples x 2 bytes = 27670116084794523654, which is more than an unsigned
    // 64-bit integer can hold.
    if (std::string(c.name) == "too large") files.image.description.width = files.image.description.height = 2147483647;
    files.failReadRow = c.failReadRow;
    const Outcome o = run(files);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(files.record.rowsRead, c.rowsRead);
    EXPECT_EQ(files.record.created, 0);
  }
}

TEST(NoiseReductionTool, WriteFailuresNameTheRow) {
  MemoryFiles files;
  files.image = constantImage(6, 5, SampleColor::Rgb, 3, 8, 100);
  // Rows count from 0, so this refuses the fourth of the five.
  files.failWriteRow = 3;
  Outcome o = run(files);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.err, "denoise: failed writing image at row 3!\n");
  MemoryFiles unstarted;
  unstarted.image = files.image;
  // A writer that can't start is reported as a failure at row 0, and no row is recorded as
  // written.
  unstarted.starts = false;
  o = run(unstarted);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.err, "denoise: failed writing image at row 0!\n");
  EXPECT_TRUE(unstarted.record.rowsWritten.empty());
}

TEST(NoiseReductionTool, ConstantImagesComeBackIdenticalAtTheirDepthAndColour) {
  struct Case {
    SampleColor color;
    int spp, bits;
    uint16_t value;
  };
  const Case cases[] = {{SampleColor::Gray, 1, 8, 77}, {SampleColor::Gray, 1, 16, 40000},
                        {SampleColor::Rgb, 3, 8, 30}, {SampleColor::Rgb, 3, 16, 1234}};
  for (const Case& c : cases)
    for (const char* mode : {"-L", "-M", "-H"}) {
      SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.spp) + " samples, " + mode);
      MemoryFiles files;
      files.image = constantImage(230, 210, c.color, c.spp, c.bits, c.value);
      const Outcome o = run(files, "in.tif", "out.tif", mode);
      // Stops this case on failure, since the record checked below means nothing unless the run
      // succeeded.
      ASSERT_EQ(o.result, 0) << o.err;
      EXPECT_EQ(o.err, "");
      const ImageDescription& w = files.record.written;
      EXPECT_EQ(w.width, 230);
      EXPECT_EQ(w.height, 210);
      EXPECT_EQ(w.bitsPerSample, c.bits);
      EXPECT_EQ(w.samplesPerPixel, c.spp);
      EXPECT_EQ(w.color, c.color);
      EXPECT_EQ(w.fileColor, 7);
      EXPECT_EQ(w.xres, 300.0f);
      EXPECT_EQ(w.yres, 150.0f);
      // Compares the rows byte for byte, so even a rounding difference of one level in one sample
      // fails.
      EXPECT_EQ(files.record.rowsWritten, files.image.rows);
    }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
