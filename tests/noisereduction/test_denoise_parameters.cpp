// The strength modes, the caps by image size and the parameter file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/TempFiles.h"
#include "noisereduction/DenoiseParameters.h"

namespace tessal {
namespace noisereduction {
namespace {

// Checks how a denoising record is built: a mode fills it, the image size lowers its level and
// range counts, and a text file overrides single fields. This helper produces the mode's values,
// which the other two steps then modify in place. Fields they leave alone keep those values, so
// many checks look for mode 2's numbers to show that nothing was written.
DNPara defaults(int mode) {
  DNPara DN;
  getDefaultDNparaVer6(&DN, mode);
  return DN;
}

TEST(DenoiseParameters, ModeRecords) {
  struct Case {
    int mode;
    float SFlum, SFlumchrom, lambda, stdDecayLum, stdDecayChrom;
  };
  const Case cases[] = {{1, 0.4f, 0.7f, 0.4f, 0.9f, 0.95f},
                        {2, 0.7f, 1.0f, 0.7f, 0.95f, 1.0f},
                        {3, 1.2f, 2.0f, 1.0f, 1.0f, 1.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const DNPara DN = defaults(c.mode);
    EXPECT_EQ(DN.numLevelChrom, 4);
    EXPECT_EQ(DN.numLevelLum, 2);
    EXPECT_EQ(DN.numNoiEstRange, 5);
    EXPECT_EQ(DN.BDH, 3);
    EXPECT_EQ(DN.LUT, 0);
    EXPECT_EQ(DN.DNlevel0Lum, 1);
    EXPECT_EQ(DN.DNlevel0Chrom, 0);
    EXPECT_EQ(DN.DNlevel0Bilat0th, 0);
    EXPECT_EQ(DN.medPostProc, 0);
    EXPECT_EQ(DN.sigma, 0.3f);
    EXPECT_EQ(DN.alpha, 0.01f);
    EXPECT_EQ(DN.lambda, c.lambda);
    EXPECT_EQ(DN.stdDecayLum, c.stdDecayLum);
    EXPECT_EQ(DN.stdDecayChrom, c.stdDecayChrom);
    // The strength is the same at every level, up to kMaxLevels, even though the mode sets fewer
    // levels than that for either plane type.
    for (int k = 0; k < kMaxLevels; ++k) {
      EXPECT_EQ(DN.SFlum[k], c.SFlum);
      EXPECT_EQ(DN.SFlumchrom[k], c.SFlumchrom);
    }
  }
}

TEST(DenoiseParameters, AnyOtherModeIsMedium) {
  const DNPara medium = defaults(2);
  for (int mode : {0, -1, 4, 7}) {
    const DNPara DN = defaults(mode);
    // Compares the whole record byte by byte, so a field missing from the checks above is covered
    // too.
    EXPECT_EQ(std::memcmp(&DN, &medium, sizeof DN), 0) << mode;
  }
}

TEST(DenoiseParameters, CapsBySmallerSide) {
  struct Case {
    int width, height, levels, lumLevels, ranges;
  };
  // The cases sit on both sides of the limits 1500, 750, 400 and 200, and a side equal to a limit
  // belongs to the lower band. Chroma levels run from 4 down to 0, ranges are one more, and
  // luminance levels are the smaller of 2 and the chroma count. Zero and negative sides fall in
  // the lowest band.
  const Case cases[] = {{1501, 2000, 4, 2, 5}, {2000, 1501, 4, 2, 5}, {1500, 2000, 3, 2, 4},
                        {751, 900, 3, 2, 4},   {750, 900, 2, 2, 3},   {401, 401, 2, 2, 3},
                        {400, 5000, 1, 1, 2},  {201, 201, 1, 1, 2},   {200, 5000, 0, 0, 1},
                        {0, 0, 0, 0, 1},       {-5, 100, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    DNPara DN = defaults(2);
    imPara im{};
    im.width = c.width;
    im.height = c.height;
    correctDNparaVer6(&DN, &im);
    EXPECT_EQ(DN.numLevelChrom, c.levels);
    EXPECT_EQ(DN.numLevelLum, c.lumLevels);
    EXPECT_EQ(DN.numNoiEstRange, c.ranges);
  }
}

TEST(DenoiseParameters, CapsNeverRaiseAndKeepLuminanceUnderChroma) {
  // A side of 4000 would allow 4 levels and 5 ranges, so the lower counts must stay. Only
  // luminance changes, from 3 to 2, because it may not exceed chroma.
  DNPara DN = defaults(2);
  DN.numLevelChrom = 2;
  DN.numLevelLum = 3;
  DN.numNoiEstRange = 2;
  imPara im{};
  im.width = im.height = 4000;
  correctDNparaVer6(&DN, &im);
  EXPECT_EQ(DN.numLevelChrom, 2);
  EXPECT_EQ(DN.numLevelLum, 2);
  EXPECT_EQ(DN.numNoiEstRange, 2);
}

// Writes the given text to a file and applies it over mode 2's values. GoogleTest builds a new
// fixture for each test, so no file carries over from one to the next.
class ParameterFile : public ::testing::Test {
protected:
  DNPara read(const std::string& text) {
    const std::string path = folder_.File("para.txt");
    // EXPECT rather than ASSERT, because the ASSERT macros return void and this function returns a
    // record.
    EXPECT_TRUE(test::WriteText(path, text));
    DNPara DN = defaults(2);
    getUserDNparaVer6(&DN, path.c_str());
    return DN;
  }
  test::TempFolder folder_;
};

TEST_F(ParameterFile, StrengthListRepeatsTheLastNumberUpToEntryThree) {
  const DNPara DN = read("SFlum 0.5, 0.6\n");
  EXPECT_EQ(DN.SFlum[0], 0.5f);
  EXPECT_EQ(DN.SFlum[1], 0.6f);
  EXPECT_EQ(DN.SFlum[2], 0.6f);
  EXPECT_EQ(DN.SFlum[3], 0.6f);
  // Entry 4 lies beyond what the list can fill and keeps the mode's 0.7.
  EXPECT_EQ(DN.SFlum[4], 0.7f);
}

TEST_F(ParameterFile, StrengthListUsesAtMostFourNumbers) {
  // The numbers 5 and 6 are dropped. A keyword without numbers leaves its list unchanged.
  const DNPara DN = read("SFlumchrom 1,2,3,4,5,6\nSFlum\n");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(DN.SFlumchrom[k], static_cast<float>(k + 1));
  EXPECT_EQ(DN.SFlumchrom[4], 1.0f);
  EXPECT_EQ(DN.SFlum[0], 0.7f);
}

TEST_F(ParameterFile, IntegersTruncateAndAnEmptyLineStops) {
  // 3.9 is cut to 3 rather than rounded. The sigma line comes after the empty one and is never
  // applied.
  const DNPara DN = read("numLevelLum 3.9\nlambda 0.25\n\nsigma 2\n");
  EXPECT_EQ(DN.numLevelLum, 3);
  EXPECT_EQ(DN.lambda, 0.25f);
  EXPECT_EQ(DN.sigma, 0.3f);
}

TEST_F(ParameterFile, EveryKeywordAndNothingElse) {
  const DNPara DN = read(
      "numLevelChrom 1\nnumNoiEstRange 2\nLUT 1\nDNlevel0Lum 0\nDNlevel0Chrom 1\n"
      "DNlevel0Bilat0th 2\nmedPostProc 1\nalpha 0.5\nstdDecayLum 0.5\nstdDecayChrom 0.25\n"
      "Lambda 9\nBDH 7\nsigma\n");
  EXPECT_EQ(DN.numLevelChrom, 1);
  EXPECT_EQ(DN.numNoiEstRange, 2);
  EXPECT_EQ(DN.LUT, 1);
  EXPECT_EQ(DN.DNlevel0Lum, 0);
  EXPECT_EQ(DN.DNlevel0Chrom, 1);
  EXPECT_EQ(DN.DNlevel0Bilat0th, 2);
  EXPECT_EQ(DN.medPostProc, 1);
  EXPECT_EQ(DN.alpha, 0.5f);
  EXPECT_EQ(DN.stdDecayLum, 0.5f);
  EXPECT_EQ(DN.stdDecayChrom, 0.25f);
  EXPECT_EQ(DN.lambda, 0.7f);
  EXPECT_EQ(DN.BDH, 3);
  EXPECT_EQ(DN.sigma, 0.3f);
}

TEST_F(ParameterFile, LineLongerThanTheBufferIsSkippedWhole) {
  // The first line is 117 characters long. A reader that took it in pieces could apply lambda from
  // the front or mistake the tail for a sigma line. Neither may happen, and the next line must
  // still be read.
  const DNPara DN = read("lambda 0.1" + std::string(100, ' ') + "sigma 5\nalpha 0.125\n");
  EXPECT_EQ(DN.lambda, 0.7f);
  EXPECT_EQ(DN.sigma, 0.3f);
  EXPECT_EQ(DN.alpha, 0.125f);
}

TEST(DenoiseParametersFile, MissingFileChangesNothing) {
  DNPara DN = defaults(3);
  const DNPara before = DN;
  getUserDNparaVer6(&DN, "/nonexistent/para.txt");
  // An empty path counts as a missing file.
  getUserDNparaVer6(&DN, "");
  EXPECT_EQ(std::memcmp(&DN, &before, sizeof DN), 0);
}

} // namespace
} // namespace noisereduction
} // namespace tessal
