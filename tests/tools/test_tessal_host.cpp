// The tessal host end to end: it loads the built plug-in, calls entry points
// by name on real photos, checks every argument before any work, and fails
// with one clear line on bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "bitmap/TessalInterface.h"
#include "bundle/Bundle.h"
#include "support/Photos.h"
#include "support/TempFiles.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace host {
namespace {

using test::ProcessResult;

// Resolves links and relative parts, so that two spellings of one library path compare equal. If
// the path cannot be resolved, it comes back as it was given.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// The --list row of one name: its columns split on blanks.
std::vector<std::string> ListRow(const std::string& listing, const std::string& name) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string word; words >> word;) row.push_back(word);
    // The whole first column must match, so a search for Rotate does not stop at RotateFlip. A
    // name without a row gives an empty vector, which Joined turns into an empty text.
    if (!row.empty() && row[0] == name) return row;
  }
  return {};
}

// Puts single blanks between the columns, so the expected texts do not depend on how the listing
// is padded.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

TEST(TessalHostList, ShowsWhatTheLibraryExportsBesideTheHostsCommands) {
  ProcessResult r = Host({"--list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream names(TESSAL_EXPORTED_NAMES_FILE);
  int rows = 0;
  for (std::string name; std::getline(names, name);) {
    if (name.empty()) continue;
    const std::vector<std::string> row = ListRow(r.out, name);
    // Stops the test here if the row is missing or short, because the next lines index into it.
    // Four columns are the name, "exported", "tessal" and at least one word of usage.
    ASSERT_GE(row.size(), 4u) << name << " in\n" << r.out;
    EXPECT_EQ(row[1], "exported") << name;
    EXPECT_EQ(row[2], "tessal") << name << ": the host has no command for it";
    ++rows;
  }
  // If the names file were missing or empty, the loop would check nothing and the test would pass.
  // This lower bound prevents that.
  EXPECT_GE(rows, 21);
  EXPECT_EQ(Joined(ListRow(r.out, "Rotate")), "Rotate exported tessal Rotate ANGLE IN OUT");

  // Another library: the host lists what that file exports, not what it
  // knows.
  r = Host({"--lib", TESSAL_FAKE_PLUGIN_PATH, "--list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Joined(ListRow(r.out, "AutoACE")), "AutoACE exported tessal AutoACE IN OUT");
  // An export the host has no command for is still listed, with "none" in the third column.
  EXPECT_EQ(Joined(ListRow(r.out, "doSomethingNew")), "doSomethingNew exported none");
  // The 34 characters are the 20 of the name, a blank, "not", a blank, "exported" and a last
  // blank. What follows them in the row is left open.
  EXPECT_EQ(Joined(ListRow(r.out, "VedirSuperResolution")).substr(0, 34),
            "VedirSuperResolution not exported ");
}

TEST(TessalHostVersion, PrintsTheProjectVersionAndTheLibraryItLoaded) {
  ProcessResult r = Host({"--version"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string("tessal ") + TESSAL_VERSION + "\nlibrary " + RealPath(TESSAL_PLUGIN_PATH) + "\n");
  r = Host({"--lib", TESSAL_FAKE_PLUGIN_PATH, "--version"});
  EXPECT_NE(r.out.find("library " + RealPath(TESSAL_FAKE_PLUGIN_PATH) + "\n"), std::string::npos) << r.out;
}

// Reads the bitmap back through its header, as the host writes it out.
test::Photo PhotoOf(const bitmap::BYTE* data, const bitmap::BITMAPINFO* info) {
  test::Photo photo;
  // The size is read after the entry point has run, since a turn may have changed it. The absolute
  // values allow for a negative height or width in the header.
  const bitmap::BITMAPINFOHEADER& h = info->bmiHeader;
  photo.width = std::abs(h.biWidth);
  photo.height = std::abs(h.biHeight);
  const int bytesPerPixel = h.biBitCount / 8;
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      // biClrImportant serves here as the number of bytes from one row to the next, so any padding
      // at the end of a row is skipped.
      const bitmap::BYTE* p = data + y * h.biClrImportant + x * bytesPerPixel;
      // Copies the first three bytes in the order they are stored and drops a fourth if there is
      // one.
      photo.rgb.insert(photo.rgb.end(), p, p + 3);
    }
  return photo;
}

TEST(TessalHostCalls, EveryBitmapEntryPointOnTheSamplePhotoMatchesAnInProcessCall) {
  test::TempFolder dir;
  const test::Photo photo = test::LoadPhoto("coffee.png");
  platform::Bundle plugin(TESSAL_PLUGIN_PATH);
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.Error();
  const char* const plain[] = {"AutoACE",     "AutoLACE_Ivro_Ivro", "AutoLACE_Ivro_Kesk",
                               "MirrorHorizontal", "MirrorVertical", "Antique", "Sepia", "Litho",
                               "Solarize",    "SoftGlow", "ColorHue", "ColorSaturation",
                               "ColorTemperature", "FadeRestore", "Metallic", "Oilify",
                               "Posterize",   "ConvertToGrayscale"};
  // Each run is the command name and, for some, its integer. The length of the run later decides
  // which signature the entry point is called with.
  std::vector<std::vector<std::string>> runs;
  for (const char* name : plain) runs.push_back({name});
  runs.push_back({"Rotate", "90"});
  runs.push_back({"Rotate", "-90"});
  runs.push_back({"RotateFlip", "1"});

  for (const std::vector<std::string>& run : runs) {
    const std::string& name = run[0];
    // run.back() is the integer if there is one, otherwise the name again: Rotate90.png,
    // Rotate-90.png, SepiaSepia.png. The two Rotate runs thus get files of their own.
    const std::string out = dir.File(name + run.back() + ".png");
    std::vector<std::string> args = run;
    args.push_back(test::PhotoPath("coffee.png"));
    args.push_back(out);
    const ProcessResult r = Host(args);
    ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << name;

    // Made afresh for each run, because the entry point changes the bitmap in place.
    test::TestBitmap expected = test::TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, 3);
    void* address = plugin.Resolve(name.c_str());
    ASSERT_NE(address, nullptr) << name;
    // The cast must agree with the real signature, as Resolve returns an untyped address. Entry
    // points with an integer take it first, before the data and the header.
    if (run.size() == 1) {
      reinterpret_cast<TessalBitmapEntryPoint>(address)(expected.data(), expected.info());
    } else {
      reinterpret_cast<TessalBitmapEntryPointWithInt>(address)(std::stoi(run[1]), expected.data(),
                                                              expected.info());
    }
    // Going through the header gives the sides as they are after the call, so a quarter turn is
    // compared at its swapped size.
    const test::Photo want = PhotoOf(expected.data(), expected.info());
    const test::Photo got = test::LoadImageFile(out);
    EXPECT_EQ(got.width, want.width) << name;
    EXPECT_EQ(got.height, want.height) << name;
    // PNG loses nothing, so the pixels must agree exactly and no tolerance is needed.
    EXPECT_TRUE(got.rgb == want.rgb) << name << " " << run.back();
  }
}

TEST(TessalHostCalls, UnchangedImagesAreSaidToBeUnchanged) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("coffee.png");
  const test::Photo original = test::LoadPhoto("coffee.png");
  struct Case {
    std::vector<std::string> call;
    const char* says;
  } cases[] = {
      {{"Rotate", "45"}, "Rotate turns by multiples of 90 degrees only"},
      {{"Rotate", "-100"}, "Rotate turns by multiples of 90 degrees only"},
      {{"Oilify"}, "Oilify is a placeholder"},
      {{"RotateFlip", "3"}, "RotateFlip is a placeholder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.call;
    // All cases write to the same name, so a file already there must not stop these commands.
    const std::string out = dir.File("unchanged.png");
    args.push_back(photo);
    args.push_back(out);
    const ProcessResult r = Host(args);
    // Leaving the image alone is no failure: the exit code is 0, and the one line gives the reason
    // and the file.
    ExpectOneLine(r, 0, std::string(c.says) + "; " + out + " holds the image unchanged");
    EXPECT_TRUE(test::LoadImageFile(out).rgb == original.rgb) << c.says;
  }
  // A quarter turn is no news.
  const ProcessResult r = Host({"Rotate", "270", photo, dir.File("turned.png")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(TessalHostCalls, VedirSuperResolutionTakesTheFramesFirstAndFusesThemAtTheirSizeOrTwice) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("coffee.png");
  const test::Photo original = test::LoadPhoto("coffee.png");
  const std::string same = dir.File("same.png"), doubled = dir.File("doubled.png");
  // The last name is OUT and the three before it are frames. The same file may be given more than
  // once.
  ProcessResult r = Host({"VedirSuperResolution", photo, photo, photo, same});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(r.err.empty()) << r.err;
  const test::Photo fused = test::LoadImageFile(same);
  // These two must hold before the loop below, which uses one index for both pixel arrays.
  ASSERT_EQ(fused.width, original.width);
  ASSERT_EQ(fused.height, original.height);
  int worst = 0;
  // The bytes are widened to int before the subtraction, so a difference below zero does not wrap.
  for (size_t i = 0; i < fused.rgb.size(); ++i) worst = std::max(worst, std::abs(fused.rgb[i] - original.rgb[i]));
  EXPECT_LE(worst, 1) << "identical frames come back within one level";

  r = Host({"VedirSuperResolution", "--double", photo, photo, photo, doubled});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const test::Photo big = test::LoadImageFile(doubled);
  EXPECT_EQ(big.width, 2 * original.width);
  EXPECT_EQ(big.height, 2 * original.height);
  // Looks at the middle byte of the pixel in row 20, column 40, to see that the doubled image was
  // filled in. For a doubled width of 1000 that is byte 3 * (20000 + 40) + 1 = 60121.
  EXPECT_NE(big.rgb[3 * (static_cast<size_t>(big.width) * 20 + 40) + 1], 0);
}

// A textured, opaque PNG of width x height.
std::string SmallFrame(const test::TempFolder& dir, const std::string& name, int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // Every fourth byte is the alpha and is 255; the others run through 0 to 250. The first pixels
  // begin 0, 37, 74, 255, 148.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 37) % 251);
  const std::string path = dir.File(name);
  EXPECT_TRUE(WriteRgbaPng(path, width, height, rgba));
  return path;
}

TEST(TessalHostArguments, VedirSuperResolutionIsRefusedBeforeAnyFrameIsDecoded) {
  test::TempFolder dir;
  // 17 is the smallest side accepted. thin fails by its width alone, 16, though it is 40 high, and
  // other differs from the first frame by one column.
  const std::string f1 = SmallFrame(dir, "f1.png", 17, 17), f2 = SmallFrame(dir, "f2.png", 17, 17),
                    f3 = SmallFrame(dir, "f3.png", 17, 17), f4 = SmallFrame(dir, "f4.png", 17, 17),
                    thin = SmallFrame(dir, "thin.png", 16, 40), other = SmallFrame(dir, "other.png", 18, 17),
                    out = dir.File("out.png");
  // Kept because the first two cases put f3 and f4 where OUT belongs. The comparison after the
  // loop shows that neither was overwritten.
  const test::Bytes third = test::ReadBytes(f3), fourth = test::ReadBytes(f4);
  // The last argument always counts as OUT, so three files are two frames, which the odd-number
  // rule refuses. Four files are three frames and pass that rule; there the size of the existing
  // file f4 gives the mistake away. Seventeen frames are odd but above the limit of 15.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  } cases[] = {
      // The output forgotten: the last frame is not overwritten, neither
      // after an odd number of frames nor after an even one.
      {{f1, f2, f3}, 2, "an odd number of frames, 3 to 15, then OUT; got 2 frames"},
      {{f1, f2, f3, f4}, 2, f4 + " is an image of the frames' size, perhaps a frame"},
      {{f1, f2, f3, f1, out}, 2, "got 4 frames"},
      {{f1, f2, f3, f1, f2, f3, f1, f2, f3, f1, f2, f3, f1, f2, f3, f1, f2, out}, 2, "got 17 frames"},
      {{"--double", f1}, 2, "the frames and then OUT"},
      {{thin, thin, thin, out}, 2, "frames must be at least 17 pixels a side: " + thin + " is 16 x 40"},
      {{f1, other, f3, out}, 2, "all frames must have the size of the first (17 x 17): "},
      {{f1, dir.File("none.png"), f3, out}, 1, "cannot read"},
      {{f1, f2, f3, f1}, 2, "the output " + f1 + " is the input " + f1},
      // The extension comes first: the frames need not even exist.
      {{dir.File("a.png"), dir.File("b.png"), dir.File("c.png"), dir.File("out.gif")}, 2, "must end in"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "VedirSuperResolution");
    ExpectOneLine(Host(args), c.exitCode, c.says);
  }
  EXPECT_EQ(test::ReadBytes(f3), third);
  EXPECT_EQ(test::ReadBytes(f4), fourth);
  // No refused case may leave out.png behind. This has to be checked before the run below, which
  // does write it.
  EXPECT_FALSE(test::FileExists(out));

  // The smallest frames it takes are fused.
  const ProcessResult r = Host({"VedirSuperResolution", f1, f2, f3, out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(DecodeWithChannels(out).width, 17);
}

TEST(TessalHostArguments, TheOutputIsCheckedBeforeTheInputIsRead) {
  test::TempFolder dir;
  const std::string photo = dir.File("photo.png"), link = dir.File("link.png");
  // Works on a copy, since several cases name the photo as their own output and the sample must
  // not be at risk.
  ASSERT_TRUE(test::WriteBytes(photo, test::ReadBytes(test::PhotoPath("coffee.png"))));
  // A second name for the same file: comparing the two paths as text would not show that writing
  // to the link overwrites the input.
  ASSERT_EQ(symlink(photo.c_str(), link.c_str()), 0);
  const test::Bytes before = test::ReadBytes(photo);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"AutoACE", dir.File("missing.png"), dir.File("out.gif")}, "must end in .png, .jpg, .jpeg, .bmp or .tga"},
      {{"AutoACE", dir.File("missing.png"), dir.File("out")}, "must end in"},
      {{"Rotate", "90", photo, photo}, "is the input"},
      {{"AutoACE", photo, dir.path() + "/./photo.png"}, "is the input"},
      {{"AutoACE", photo, link}, "is the input"},
      {{"AutoACE", photo, dir.File("no/such/folder/out.png")}, "there is no folder"},
      {{"AutoACE", photo, dir.path() + "/"}, "must end in"},
      {{"AutoACE", photo, ""}, "must end in"},
  };
  // Every case ends with 2, also those whose input does not exist. A missing input with a good
  // output name ends with 1 instead, so the output must have been looked at first.
  for (const Case& c : cases) ExpectOneLine(Host(c.args), 2, c.says);
  EXPECT_EQ(test::ReadBytes(photo), before);
}

TEST(TessalHostArguments, BadCallsFailWithOneLine) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("coffee.png");
  ExpectOneLine(Host({}), 2, "no command given");
  ExpectOneLine(Host({"NoSuchEntry", photo, dir.File("a.png")}), 2, "unknown command NoSuchEntry");
  ExpectOneLine(Host({"AutoACE", photo}), 2, "AutoACE takes IN and OUT");
  ExpectOneLine(Host({"Rotate", "ninety", photo, dir.File("b.png")}), 2, "not an integer: ninety");
  // The number of arguments is checked before their form: otherwise the photo's path would be
  // reported as an angle that is not an integer.
  ExpectOneLine(Host({"Rotate", photo, dir.File("b.png")}), 2, "Rotate takes ANGLE, IN and OUT");
  // Here the call itself is well formed and the work fails, so the exit code is 1, not 2. The same
  // holds for the two plug-in failures that follow.
  ExpectOneLine(Host({"AutoACE", dir.File("missing.png"), dir.File("c.png")}), 1, "cannot read");
  ExpectOneLine(Host({"--lib", dir.File("none.so"), "AutoACE", photo, dir.File("f.png")}), 1,
                "cannot load the plug-in");
  // The host knows this command, but the library named with --lib lacks the entry point, which is
  // a different failure from an unknown command.
  ExpectOneLine(Host({"--lib", TESSAL_FAKE_PLUGIN_PATH, "MirrorVertical", photo, dir.File("g.png")}), 1,
                "the plug-in does not export MirrorVertical");
  // The folder was empty at the start, so this covers the output names of all the calls above at
  // once.
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(TessalHostCalls, TheBufferCorrectionsRecolourUnderAMaskImageAsAnInProcessCall) {
  test::TempFolder dir;
  // The mask is 9 x 7 with its corner at column 6, row 5, so it covers columns 6 to 14 and rows 5
  // to 11, well inside the 24 x 20 image.
  const int w = 24, h = 20, mw = 9, mh = 7, col = 6, row = 5;
  std::vector<uint8_t> rgba(w * h * 4), maskRgba(mw * mh * 4, 0);
  for (int i = 0; i < w * h; ++i) {
    // Red stays within 150 to 239, green within 30 to 69 and blue within 40 to 52, so every pixel
    // is clearly red. The alpha varies from pixel to pixel, so a lost or constant alpha would show
    // in the RGBA run.
    rgba[i * 4] = static_cast<uint8_t>(150 + i % 90);
    rgba[i * 4 + 1] = static_cast<uint8_t>(30 + i % 40);
    rgba[i * 4 + 2] = static_cast<uint8_t>(40 + i % 13);
    rgba[i * 4 + 3] = static_cast<uint8_t>(i * 7);
  }
  std::vector<unsigned char> mask(mw * mh);
  for (int i = 0; i < mw * mh; ++i) {
    const int x = i % mw - 4, y = i / mw - 3;
    // A disc of radius 3 about the mask's middle. Index 4 gives x = 0, y = -3 and 9 <= 9, so it is
    // marked; index 3 gives x = -1, y = -3 and 10, so it is not.
    mask[i] = x * x + y * y <= 9;
    maskRgba[i * 4 + 1] = mask[i] ? 255 : 0; // any colour byte marks a pixel
    // Opaque everywhere, so unmarked pixels are opaque black and the alpha must not count as a
    // mark.
    maskRgba[i * 4 + 3] = 255;
  }
  const std::string in = dir.File("in.png"), maskFile = dir.File("mask.png");
  ASSERT_TRUE(WriteRgbaPng(in, w, h, rgba));
  ASSERT_TRUE(WriteRgbaPng(maskFile, mw, mh, maskRgba));
  platform::Bundle plugin(TESSAL_PLUGIN_PATH);
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.Error();
  using Correct = int (*)(unsigned char*, unsigned char*, int, int, int, int, int, int, int);
  for (int channels : {3, 4}) {
    const char* name = channels == 3 ? "ccmCorrectBufferRGB" : "ccmCorrectBufferRGBA";
    const std::string out = dir.File(std::string(name) + ".png");
    const ProcessResult r = Host({name, in, maskFile, std::to_string(col), std::to_string(row), "4", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<unsigned char> want;
    // Keeps the first three or four bytes of each pixel, so the buffer has the layout this entry
    // point works on; for three channels the alpha is left out.
    for (int i = 0; i < w * h; ++i) want.insert(want.end(), &rgba[i * 4], &rgba[i * 4] + channels);
    std::vector<unsigned char> m = mask;
    // The library takes the last column and row of the mask inclusively: 6 + 9 - 1 = 14 and 5 + 7
    // - 1 = 11. The command line gives only the corner, and the mask image supplies the rest. The
    // final 4 must be the same in both calls.
    ASSERT_EQ(plugin.ResolveAs<Correct>(name)(want.data(), m.data(), w, h, col, row, col + mw - 1, row + mh - 1, 4),
              0);
    const Decoded got = DecodeWithChannels(out);
    // The file must have as many channels as the entry point's buffer, so the RGB command writes
    // no alpha although its input had one.
    ASSERT_EQ(got.channels, channels) << name;
    EXPECT_TRUE(got.pixels == want) << name;
  }
  // A mask that leaves the image is the library's refusal.
  const ProcessResult r = Host({"ccmCorrectBufferRGB", in, maskFile, "16", "0", "0", dir.File("no.png")});
  ExpectOneLine(r, 1, "ccmCorrectBufferRGB failed with result -2");
}

TEST(TessalHostHelp, NamesEveryCommandWithItsArguments) {
  const ProcessResult r = Host({"--help"});
  ASSERT_EQ(r.exitCode, 0);
  for (const char* usage : {"AutoACE IN OUT", "Rotate ANGLE IN OUT", "RotateFlip TYPE IN OUT",
                            "VedirSuperResolution [--double] FRAME1 FRAME2 FRAME3 [...] OUT"})
    EXPECT_NE(r.out.find(usage), std::string::npos) << usage;
}

} // namespace
} // namespace host
} // namespace tessal
