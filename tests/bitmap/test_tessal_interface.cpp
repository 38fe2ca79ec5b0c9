// The plug-in as the host sees it: loaded with dlopen, entry points resolved
// by plain name, and nothing else of ours in its dynamic symbol table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Bundle.h"
#include "Process.h"
#include "TessalInterface.h"
#include "TestBitmap.h"

namespace tessal {
namespace {

using testing::Rgb;
using testing::TestBitmap;

const char* const kBitmapEntryPoints[] = {
    "AutoACE",    "AutoLACE_Ivro_Ivro", "AutoLACE_Ivro_Kesk", "MirrorHorizontal", "MirrorVertical",
    "Antique",    "Sepia",              "Litho",              "Solarize",         "SoftGlow",
    "ColorHue",   "ColorSaturation",    "ColorTemperature",   "FadeRestore",      "Metallic",
    "Oilify",     "Posterize",          "ConvertToGrayscale"};
const char* const kOtherEntryPoints[] = {"Rotate", "RotateFlip", "VedirSuperResolution"};

std::set<std::string> ExportedNamesListedByTheBuild() {
  std::ifstream in(TESSAL_EXPORTED_NAMES_FILE);
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.insert(line);
  return names;
}

class PluginTest : public ::testing::Test {
protected:
  PluginTest() : bundle_(TESSAL_PLUGIN_PATH) {}
  void SetUp() override { ASSERT_TRUE(bundle_.IsLoaded()) << bundle_.Error(); }
  platform::Bundle bundle_;
};

TEST_F(PluginTest, EveryEntryPointResolvesByPlainName) {
  for (const char* name : kBitmapEntryPoints) EXPECT_NE(bundle_.Resolve(name), nullptr) << name;
  for (const char* name : kOtherEntryPoints) EXPECT_NE(bundle_.Resolve(name), nullptr) << name;
  for (const std::string& name : ExportedNamesListedByTheBuild())
    EXPECT_NE(bundle_.Resolve(name.c_str()), nullptr) << name;
  EXPECT_EQ(bundle_.Resolve("_ZN6tessal14CWindowsTessal13ApplyACE_TolvEiiidPhPNS_13tagBITMAPINFOE"),
            nullptr);
  EXPECT_EQ(bundle_.Resolve("printBitmapInfo"), nullptr);
}

TEST_F(PluginTest, DynamicSymbolTableHoldsOnlyTheEntryPoints) {
  const testing::ProcessResult nm =
      testing::RunProcess({"/usr/bin/nm", "-D", "--defined-only", TESSAL_PLUGIN_PATH});
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::set<std::string> defined;
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) defined.insert(name);
  }
  std::set<std::string> expected = ExportedNamesListedByTheBuild();
  for (const char* name : kBitmapEntryPoints) EXPECT_EQ(expected.count(name), 1u) << name;
  EXPECT_EQ(defined, expected);
}

TEST_F(PluginTest, AutoACEWorksThroughTheLoadedLibrary) {
  auto autoACE = bundle_.ResolveAs<TessalBitmapEntryPoint>("AutoACE");
  ASSERT_NE(autoACE, nullptr);
  TestBitmap b(4, 4, 3);
  b.Fill(Rgb{128, 128, 128});
  autoACE(b.data(), b.info());
  EXPECT_EQ(b.Get(3, 3), (Rgb{29, 29, 29}));
}

// A bitmap with some texture, so that any operation would change it.
TestBitmap Gradient(int bytesPerPixel) {
  TestBitmap b(9, 7, bytesPerPixel, 4);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      b.Set(x, y, Rgb{static_cast<BYTE>(20 * x + 30), static_cast<BYTE>(25 * y + 40),
                      static_cast<BYTE>(200 - 10 * x - 5 * y)});
  return b;
}

TEST_F(PluginTest, RefusedHeadersLeaveBufferAndHeaderUntouched) {
  struct Damage {
    const char* what;
    void (*apply)(BITMAPINFO*);
  } damages[] = {
      {"8-bit", [](BITMAPINFO* i) { i->bmiHeader.biBitCount = 8; }},
      {"16-bit", [](BITMAPINFO* i) { i->bmiHeader.biBitCount = 16; }},
      {"last row short", [](BITMAPINFO* i) { i->bmiHeader.biSizeImage = i->bmiHeader.biClrImportant * 6 + 9 * 3 - 1; }},
      {"short stride", [](BITMAPINFO* i) { i->bmiHeader.biClrImportant = 3; }},
      {"zero width", [](BITMAPINFO* i) { i->bmiHeader.biWidth = 0; }},
      {"INT_MIN height", [](BITMAPINFO* i) { i->bmiHeader.biHeight = INT_MIN; }},
  };
  for (const char* name : kBitmapEntryPoints) {
    auto entry = bundle_.ResolveAs<TessalBitmapEntryPoint>(name);
    ASSERT_NE(entry, nullptr) << name;
    for (const Damage& damage : damages) {
      TestBitmap b = Gradient(3);
      damage.apply(b.info());
      const std::vector<BYTE> pixels = b.pixels();
      const BITMAPINFO header = *b.info();
      entry(b.data(), b.info());
      EXPECT_EQ(b.pixels(), pixels) << name << ", " << damage.what;
      EXPECT_EQ(std::memcmp(&header, b.info(), sizeof header), 0) << name << ", " << damage.what;
    }
  }
}

TEST_F(PluginTest, PlaceholdersChangeNothing) {
  auto rotateFlip = bundle_.ResolveAs<void (*)(CWindowsTessal::RotateFlipType, BYTE*, BITMAPINFO*)>(
      "RotateFlip");
  auto oilify = bundle_.ResolveAs<TessalBitmapEntryPoint>("Oilify");
  ASSERT_NE(rotateFlip, nullptr);
  ASSERT_NE(oilify, nullptr);
  for (int bytesPerPixel : {3, 4}) {
    TestBitmap b = Gradient(bytesPerPixel);
    const std::vector<BYTE> pixels = b.pixels();
    const BITMAPINFO header = *b.info();
    rotateFlip(CWindowsTessal::Rotate90FlipNone, b.data(), b.info());
    oilify(b.data(), b.info());
    EXPECT_EQ(b.pixels(), pixels);
    EXPECT_EQ(std::memcmp(&header, b.info(), sizeof header), 0);
  }
}

} // namespace
} // namespace tessal
