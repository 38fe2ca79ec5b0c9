// The noise-reduction commands: doNoiseReduction with its words checked by
// the host, the plug-in's main handed the words as they are, and the buffer
// functions on the sample photo against in-process calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "noisereduction/NoiseReduction.h"
#include "noisereduction/ColorCorrection.h"
#include "noisereduction/NumberImprint.h"
#include "noisereduction/RowScaler.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace host {
namespace {

using test::ProcessResult;

TEST(TessalHostNoiseReduction, DenoisesAPhotoAsAnInProcessCallDoes) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("rocket.jpg");
  // This output word has no extension and the one for main below ends in .tif, yet both runs are
  // expected to leave a .tif file: host.tif and main.tif.
  const ProcessResult r = Host({"doNoiseReduction", "-M", photo, dir.File("host")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const ProcessResult m = Host({"main", "-M", photo, dir.File("main.tif")});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  // Writable strings, because the call is handed plain char pointers into them.
  std::string in = photo, out = dir.File("direct"), mode = "-M";
  ASSERT_EQ(doNoiseReduction(&in[0], &out[0], &mode[0]), 0);
  const test::Bytes direct = test::ReadBytes(dir.File("direct.tif"));
  // Rules out a match between files that are both empty.
  EXPECT_FALSE(direct.empty());
  EXPECT_TRUE(test::ReadBytes(dir.File("host.tif")) == direct);
  EXPECT_TRUE(test::ReadBytes(dir.File("main.tif")) == direct);
}

TEST(TessalHostNoiseReduction, BadWordsAreRefusedAndFailuresLeaveNoFile) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("rocket.jpg");
  ExpectOneLine(Host({"doNoiseReduction", "-M", photo}), 2, "doNoiseReduction takes -L, -M or -H, then IN and OUT");
  // The strength letters are case-sensitive: -M is accepted above and -m is refused.
  ExpectOneLine(Host({"doNoiseReduction", "-m", photo, dir.File("o")}), 2, "the strength is -L, -M or -H, not -m");
  ExpectOneLine(Host({"doNoiseReduction", "-M", photo, photo}), 2, "");
  // The tool's own usage text, then the host's line.
  const ProcessResult r = Host({"main", "-X", photo, dir.File("o")});
  EXPECT_EQ(r.exitCode, 1);
  // Searching backwards from position 0 can match only at the start of the text, so this checks
  // how the message begins.
  EXPECT_EQ(r.err.rfind("\nUsage: denoise -<mode> <input file> <output file>", 0), 0u) << r.err;
  const std::string tail = "tessal: main failed with result -1\n";
  // Keeps the start position of the substr below from wrapping around.
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  // The words are well formed here, so the failure comes from the entry point, with status 1
  // rather than 2.
  const ProcessResult unreadable = Host({"doNoiseReduction", "-H", dir.File("missing.jpg"), dir.File("o")});
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_EQ(unreadable.err, "tessal: doNoiseReduction failed with result -1\n");
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// Runs the whole-image and the row-by-row commands at three sizes and expects one picture from
// them per size and bit depth, namely what ScaleImage8 or ScaleImage16 gives in this process.
TEST(TessalHostNoiseReduction, EveryRowScalerCommandMatchesAnInProcessScale) {
  test::TempFolder dir;
  const test::Photo photo = test::LoadPhoto("coffee.png");
  struct Size {
    int width, height, mode;
  };
  // Each size has a different mode and a different width; the width is part of the output name, so
  // the sizes do not overwrite each other's files.
  const Size sizes[] = {{251, 97, -1}, {700, 450, 1}, {300, 500, 0}};
  const std::vector<std::string> commands8 = {"ScaleImage8", "TZ_Scale_Image_Begin", "TZ_Scale_Send_Row",
                                              "TZ_Scale_Get_Row", "TZ_Scale_Image_End", "TZ_Scale_Copy_Row",
                                              "TZ_Scale_Send_Selected_Row"};
  std::vector<std::string> commands16 = {"ScaleImage16"};
  // Starts at 1 because ScaleImage8 swaps its 8 for 16, while the other names get 16 appended.
  for (size_t i = 1; i < commands8.size(); ++i) commands16.push_back(commands8[i] + "16");
  for (const Size& size : sizes) {
    // Tight RGB with no row padding: 251 x 97 needs 73041 bytes.
    std::vector<uint8_t> in = photo.rgb, want(size_t(size.width) * size.height * 3);
    ASSERT_EQ(ScaleImage8(in.data(), photo.width, photo.height, 3, size.mode, want.data(), size.width, size.height), 0);
    std::vector<uint16_t> wide(in.size()), scaled(want.size());
    // Multiplying by 257 spreads 0 to 255 over the full 16-bit range: 255 becomes 65535, and 200
    // becomes 51400, whose high byte is 200 again.
    for (size_t i = 0; i < in.size(); ++i) wide[i] = uint16_t(in[i] * 257);
    ASSERT_EQ(ScaleImage16(wide.data(), photo.width, photo.height, 3, size.mode, scaled.data(), size.width,
                           size.height), 0);
    std::vector<uint8_t> want16(want.size());
    // Narrowed after scaling, by dropping the low byte without rounding. The result may differ
    // from want, so the 16-bit commands have their own reference.
    for (size_t i = 0; i < scaled.size(); ++i) want16[i] = uint8_t(scaled[i] >> 8);

    for (int bits : {8, 16})
      for (const std::string& command : bits == 8 ? commands8 : commands16) {
        const std::string out = dir.File(command + std::to_string(size.width) + ".png");
        const test::ProcessResult r = Host({command, std::to_string(size.width), std::to_string(size.height),
                                            std::to_string(size.mode), test::PhotoPath("coffee.png"), out});
        ASSERT_EQ(r.exitCode, 0) << command << ": " << r.err;
        const test::Photo got = test::LoadImageFile(out);
        EXPECT_EQ(got.width, size.width) << command;
        EXPECT_EQ(got.height, size.height) << command;
        EXPECT_TRUE(got.rgb == (bits == 8 ? want : want16)) << command << " to " << size.width;
      }
  }
}

TEST(TessalHostNoiseReduction, RowScalerCommandsRefuseBadSizesBeforeReadingTheImage) {
  test::TempFolder dir;
  const std::string missing = dir.File("missing.png"), out = dir.File("out.png");
  // The input does not exist, so a message about the size shows that the words are checked before
  // the file is opened.
  ExpectOneLine(Host({"ScaleImage8", "0", "5", "1", missing, out}), 2, "1 to 32767");
  ExpectOneLine(Host({"TZ_Scale_Send_Row16", "5", "40000", "1", missing, out}), 2, "1 to 32767");
  ExpectOneLine(Host({"ScaleImage16", "five", "5", "1", missing, out}), 2, "not an integer");
  // OUT is left off.
  ExpectOneLine(Host({"TZ_Scale_Copy_Row", "5", "5", "1", missing}), 2, "takes WIDTH, HEIGHT, MODE, IN and OUT");
  // A row longer than the scaler holds fails after reading, writing nothing.
  const test::ProcessResult r = Host({"ScaleImage8", "20000", "2", "1", test::PhotoPath("coffee.png"), out});
  // 20000 lies within 1 to 32767 and passes the check of the words; the scaler then refuses it,
  // which gives status 1 instead of 2.
  ExpectOneLine(r, 1, "refused the sizes");
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// The photo's pixels as the host hands them to a grey function.
std::vector<uint8_t> GreyOf(const test::Photo& photo) {
  std::vector<uint8_t> grey;
  // The weights add up to 256, so the shift keeps the result within a byte: white gives 255, and
  // pure red gives 77 * 255 >> 8 = 76. These must stay equal to the host's own weights, or the
  // grey comparisons fail.
  for (size_t at = 0; at < photo.rgb.size(); at += 3)
    grey.push_back(uint8_t((77 * photo.rgb[at] + 150 * photo.rgb[at + 1] + 29 * photo.rgb[at + 2]) >> 8));
  return grey;
}

// Repeats each grey value three times, because the host's output is loaded back as RGB even for a
// grey command.
std::vector<uint8_t> AsRgb(const std::vector<uint8_t>& grey) {
  std::vector<uint8_t> rgb;
  for (uint8_t v : grey) rgb.insert(rgb.end(), {v, v, v});
  return rgb;
}

// An 8-bit buffer through a 16-bit function: widened by 257, high bytes back.
template <typename Call>
std::vector<uint8_t> Through16(const std::vector<uint8_t>& samples, Call call) {
  // call gets a bare pointer and works in place on this copy, so samples stays unchanged and the
  // caller's function must know the image size itself.
  std::vector<uint16_t> wide(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) wide[i] = uint16_t(samples[i] * 257);
  call(wide.data());
  std::vector<uint8_t> back(samples.size());
  for (size_t i = 0; i < wide.size(); ++i) back[i] = uint8_t(wide[i] >> 8);
  return back;
}

// Works out the expected picture of each command in this process first, then runs the host on the
// same photo and compares the pixels of the file it writes.
TEST(TessalHostNoiseReduction, CorrectionAndImprintCommandsMatchInProcessCalls) {
  test::TempFolder dir;
  const test::Photo photo = test::LoadPhoto("coffee.png");
  const int w = photo.width, h = photo.height;
  struct Run {
    std::vector<std::string> args; // the command and its values before IN OUT
    std::vector<uint8_t> want;     // RGB
  };
  std::vector<Run> runs;
  std::vector<uint8_t> rgb = photo.rgb, grey = GreyOf(photo);
  // The correction and imprint functions overwrite their buffer. rgb is therefore reset from
  // photo.rgb before the colour imprint, and g from grey before the grey one; otherwise the
  // imprint would land on corrected pixels.
  ColorCorrect8(w, h, rgb.data());
  runs.push_back({{"ColorCorrect8"}, rgb});
  runs.push_back({{"ColorCorrect16"}, Through16(photo.rgb, [&](uint16_t* d) { ColorCorrect16(w, h, d); })});
  std::vector<uint8_t> g = grey;
  ColorCorrectGray8(w, h, g.data());
  runs.push_back({{"ColorCorrectGray8"}, AsRgb(g)});
  runs.push_back({{"ColorCorrectGray16"}, AsRgb(Through16(grey, [&](uint16_t* d) { ColorCorrectGray16(w, h, d); }))});
  rgb = photo.rgb;
  // The number and the value after it must match the words given to the host on the next line. The
  // same pairing holds for the other imprint runs.
  ImprintNumberColor8(-2026, 1, w, h, rgb.data());
  runs.push_back({{"ImprintNumberColor8", "-2026", "1"}, rgb});
  runs.push_back({{"ImprintNumberColor16", "77", "0"},
                  Through16(photo.rgb, [&](uint16_t* d) { ImprintNumberColor16(77, 0, w, h, d); })});
  g = grey;
  ImprintNumberGray8(31, 0, w, h, g.data());
  runs.push_back({{"ImprintNumberGray8", "31", "0"}, AsRgb(g)});
  runs.push_back({{"ImprintNumberGray16", "123456", "5"},
                  AsRgb(Through16(grey, [&](uint16_t* d) { ImprintNumberGray16(123456, 5, w, h, d); }))});
  for (const Run& run : runs) {
    // Each command occurs once in runs, so its name is enough to keep the output files apart.
    const std::string out = dir.File(run.args[0] + ".png");
    std::vector<std::string> args = run.args;
    // The input and output follow the command's own values, the order the host expects.
    args.push_back(test::PhotoPath("coffee.png"));
    args.push_back(out);
    const test::ProcessResult r = Host(args);
    ASSERT_EQ(r.exitCode, 0) << run.args[0] << ": " << r.err;
    const test::Photo got = test::LoadImageFile(out);
    EXPECT_EQ(got.width, w) << run.args[0];
    EXPECT_EQ(got.height, h) << run.args[0];
    EXPECT_TRUE(got.rgb == run.want) << run.args[0];
  }
  ExpectOneLine(Host({"ImprintNumberGray8", "x", "1", test::PhotoPath("coffee.png"), dir.File("o.png")}), 2,
                "not an integer");
  ExpectOneLine(Host({"ColorCorrect8", test::PhotoPath("coffee.png")}), 2, "takes IN and OUT");
}

} // namespace
} // namespace host
} // namespace tessal
