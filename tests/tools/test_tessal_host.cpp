// The tessal host end to end: it loads the built plug-in, calls entry points
// by name on real photos, and fails with one clear line on bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap/TessalInterface.h"
#include "bundle/Bundle.h"
#include "support/Photos.h"
#include "support/Process.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace host {
namespace {

using test::ProcessResult;
using test::RunProcess;

class TessalHostTest : public ::testing::Test {
protected:
  void SetUp() override { dir_ = test::MakeTempDir(); }
  void TearDown() override {
    for (const std::string& f : created_) std::remove(f.c_str());
    std::remove(dir_.c_str());
  }
  std::string Output(const std::string& name) {
    created_.push_back(dir_ + "/" + name);
    return created_.back();
  }
  static ProcessResult Host(std::vector<std::string> args) {
    args.insert(args.begin(), TESSAL_HOST_PATH);
    return RunProcess(args);
  }
  static void ExpectOneLineError(const ProcessResult& r, int exitCode, const std::string& text) {
    EXPECT_EQ(r.exitCode, exitCode);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  std::string dir_;
  std::vector<std::string> created_;
};

TEST_F(TessalHostTest, ListNamesTheExportedEntryPoints) {
  const ProcessResult r = Host({"--list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"AutoACE", "AutoLACE_Ivro_Ivro", "Rotate", "RotateFlip", "Posterize",
                           "ConvertToGrayscale", "VedirSuperResolution"})
    EXPECT_NE(r.out.find(std::string(name) + "\n"), std::string::npos) << name;
}

TEST_F(TessalHostTest, AutoACEOnTheSamplePhotoMatchesAnInProcessCall) {
  const std::string out = Output("ace.png");
  const ProcessResult r = Host({"AutoACE", test::PhotoPath("coffee.png"), out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const test::Photo result = test::LoadImageFile(out);

  const test::Photo photo = test::LoadPhoto("coffee.png");
  test::TestBitmap expected = test::TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, 3);
  platform::Bundle plugin(TESSAL_PLUGIN_PATH);
  auto autoACE = plugin.ResolveAs<TessalBitmapEntryPoint>("AutoACE");
  ASSERT_NE(autoACE, nullptr);
  autoACE(expected.data(), expected.info());

  ASSERT_EQ(result.width, photo.width);
  ASSERT_EQ(result.height, photo.height);
  size_t differing = 0;
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      const uint8_t* p = result.rgb.data() + (static_cast<size_t>(y) * photo.width + x) * 3;
      differing += !(expected.Get(x, y) == test::Rgb{p[0], p[1], p[2]});
    }
  EXPECT_EQ(differing, 0u);
  EXPECT_NE(result.rgb, photo.rgb);
}

// Reads the bitmap back through its header, as the host writes it out.
test::Photo PhotoOf(const bitmap::BYTE* data, const bitmap::BITMAPINFO* info) {
  test::Photo photo;
  const bitmap::BITMAPINFOHEADER& h = info->bmiHeader;
  photo.width = std::abs(h.biWidth);
  photo.height = std::abs(h.biHeight);
  const int bytesPerPixel = h.biBitCount / 8;
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      const bitmap::BYTE* p = data + y * h.biClrImportant + x * bytesPerPixel;
      photo.rgb.insert(photo.rgb.end(), p, p + 3);
    }
  return photo;
}

TEST_F(TessalHostTest, EveryBitmapEntryPointOnTheSamplePhotoMatchesAnInProcessCall) {
  const test::Photo photo = test::LoadPhoto("coffee.png");
  platform::Bundle plugin(TESSAL_PLUGIN_PATH);
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.Error();
  const char* const plain[] = {"AutoACE",     "AutoLACE_Ivro_Ivro", "AutoLACE_Ivro_Kesk",
                               "MirrorHorizontal", "MirrorVertical", "Antique", "Sepia", "Litho",
                               "Solarize",    "SoftGlow", "ColorHue", "ColorSaturation",
                               "ColorTemperature", "FadeRestore", "Metallic", "Oilify",
                               "Posterize",   "ConvertToGrayscale"};
  struct Run {
    std::string name;
    std::vector<std::string> args;
  };
  std::vector<Run> runs;
  for (const char* name : plain) runs.push_back({name, {name}});
  runs.push_back({"Rotate", {"Rotate", "90"}});
  runs.push_back({"Rotate", {"Rotate", "-90"}});
  runs.push_back({"RotateFlip", {"RotateFlip", "1"}});

  for (const Run& run : runs) {
    const std::string out = Output(run.args[0] + run.args.back() + ".png");
    std::vector<std::string> args = run.args;
    args.push_back(test::PhotoPath("coffee.png"));
    args.push_back(out);
    const ProcessResult r = Host(args);
    ASSERT_EQ(r.exitCode, 0) << run.name << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << run.name;

    test::TestBitmap expected = test::TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, 3);
    void* address = plugin.Resolve(run.name.c_str());
    ASSERT_NE(address, nullptr) << run.name;
    if (run.args.size() == 1) {
      reinterpret_cast<TessalBitmapEntryPoint>(address)(expected.data(), expected.info());
    } else {
      reinterpret_cast<TessalBitmapEntryPointWithInt>(address)(std::stoi(run.args[1]), expected.data(),
                                                              expected.info());
    }
    const test::Photo want = PhotoOf(expected.data(), expected.info());
    const test::Photo got = test::LoadImageFile(out);
    EXPECT_EQ(got.width, want.width) << run.name;
    EXPECT_EQ(got.height, want.height) << run.name;
    EXPECT_TRUE(got.rgb == want.rgb) << run.name << " " << run.args.back();
  }
}

TEST_F(TessalHostTest, VedirSuperResolutionFusesFramesAtTheirSizeOrTwice) {
  const std::string photo = test::PhotoPath("coffee.png");
  const test::Photo original = test::LoadPhoto("coffee.png");
  const std::string same = Output("same.png"), doubled = Output("doubled.png");
  ProcessResult r = Host({"VedirSuperResolution", same, photo, photo, photo});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const test::Photo fused = test::LoadImageFile(same);
  ASSERT_EQ(fused.width, original.width);
  ASSERT_EQ(fused.height, original.height);
  int worst = 0;
  for (size_t i = 0; i < fused.rgb.size(); ++i) worst = std::max(worst, std::abs(fused.rgb[i] - original.rgb[i]));
  EXPECT_LE(worst, 1) << "identical frames come back within one level";

  r = Host({"VedirSuperResolution", "--double", doubled, photo, photo, photo});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const test::Photo big = test::LoadImageFile(doubled);
  EXPECT_EQ(big.width, 2 * original.width);
  EXPECT_EQ(big.height, 2 * original.height);
  EXPECT_NE(big.rgb[3 * (static_cast<size_t>(big.width) * 20 + 40) + 1], 0);
}

TEST_F(TessalHostTest, VedirSuperResolutionRefusesFramesItCannotFuse) {
  const std::string coffee = test::PhotoPath("coffee.png"), rocket = test::PhotoPath("rocket.jpg");
  ExpectOneLineError(Host({"VedirSuperResolution", Output("a.png"), coffee, coffee}), 2, "at least three frames");
  ExpectOneLineError(Host({"VedirSuperResolution", Output("b.png"), coffee, coffee, coffee, coffee}), 2,
                     "odd number of frames");
  ExpectOneLineError(Host({"VedirSuperResolution", Output("c.png"), coffee, rocket, coffee}), 1,
                     "all frames must have the size of the first");
  ExpectOneLineError(Host({"VedirSuperResolution", Output("d.png"), coffee, dir_ + "/none.png", coffee}), 1,
                     "cannot read");
}

TEST_F(TessalHostTest, BadCallsFailWithOneLine) {
  const std::string photo = test::PhotoPath("coffee.png");
  ExpectOneLineError(Host({"NoSuchEntry", photo, Output("a.png")}), 2, "unknown entry point");
  ExpectOneLineError(Host({"AutoACE", photo}), 2, "takes IN and OUT");
  ExpectOneLineError(Host({"Rotate", "ninety", photo, Output("b.png")}), 2, "not an integer");
  ExpectOneLineError(Host({"AutoACE", dir_ + "/missing.png", Output("c.png")}), 1, "cannot read");
  ExpectOneLineError(Host({"AutoACE", photo, dir_ + "/no/such/dir/d.png"}), 1, "cannot write");
  ExpectOneLineError(Host({"AutoACE", photo, Output("e.gif")}), 1, "must end in");
  ExpectOneLineError(Host({"--lib", dir_ + "/none.so", "AutoACE", photo, Output("f.png")}), 1,
                     "cannot load the plug-in");
}

} // namespace
} // namespace host
} // namespace tessal
