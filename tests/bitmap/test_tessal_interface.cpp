// The plug-in as the host sees it: loaded with dlopen, entry points resolved
// by plain name, and nothing else of ours in its dynamic symbol table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/TessalInterface.h"
#include "bundle/Bundle.h"
#include "support/Process.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::Rgb;
using test::TestBitmap;

// Loads the built plug-in for each test and calls its functions through pointers looked up by
// name, as a host would. The fixture owns the loaded library and its set-up stops a test whose
// library did not load, so the test bodies can resolve names at once. Entry points work in place
// on a pixel buffer and a header, so several tests copy both before the call and compare
// afterwards. The name tables here are also checked against the list the build produces, so a new
// bitmap entry point belongs in both.
const char* const kBitmapEntryPoints[] = {
    "AutoACE",    "AutoLACE_Ivro_Ivro", "AutoLACE_Ivro_Kesk", "MirrorHorizontal", "MirrorVertical",
    "Antique",    "Sepia",              "Litho",              "Solarize",         "SoftGlow",
    "ColorHue",   "ColorSaturation",    "ColorTemperature",   "FadeRestore",      "Metallic",
    "Oilify",     "Posterize",          "ConvertToGrayscale"};
const char* const kOtherEntryPoints[] = {"Rotate", "RotateFlip", "VedirSuperResolution"};

// A list file that cannot be opened gives an empty set. The resolve loop over it then checks
// nothing, but the symbol table test still fails, because it looks up the names of
// kBitmapEntryPoints in this set.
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
  // The check is made here and not in the constructor because ASSERT_TRUE returns from the
  // function it stands in, and GoogleTest skips the test body after a fatal failure in SetUp.
  void SetUp() override { ASSERT_TRUE(bundle_.IsLoaded()) << bundle_.Error(); }
  platform::Bundle bundle_;
};

TEST_F(PluginTest, EveryEntryPointResolvesByPlainName) {
  for (const char* name : kBitmapEntryPoints) EXPECT_NE(bundle_.Resolve(name), nullptr) << name;
  for (const char* name : kOtherEntryPoints) EXPECT_NE(bundle_.Resolve(name), nullptr) << name;
  for (const std::string& name : ExportedNamesListedByTheBuild())
    EXPECT_NE(bundle_.Resolve(name.c_str()), nullptr) << name;
  // The mangled name encodes the parameter types as well as the method name, so this string has to
  // follow any change to that signature to keep its meaning.
  EXPECT_EQ(bundle_.Resolve("_ZN6tessal14CWindowsTessal13ApplyACE_TolvEiiidPhPNS_13tagBITMAPINFOE"),
            nullptr);
  EXPECT_EQ(bundle_.Resolve("printBitmapInfo"), nullptr);
}

TEST_F(PluginTest, DynamicSymbolTableHoldsOnlyTheEntryPoints) {
  // The -D option lists the dynamic table, and --defined-only drops imports such as C library
  // functions, which would otherwise show up as extra names.
  const test::ProcessResult nm =
      test::RunProcess({"/usr/bin/nm", "-D", "--defined-only", TESSAL_PLUGIN_PATH});
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::set<std::string> defined;
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) defined.insert(name);
  }
  std::set<std::string> expected = ExportedNamesListedByTheBuild();
  // Without this loop, a name lost from both the build's list and the library would go unnoticed,
  // as the two sets would still be equal. The set comparison after it fails on an extra export as
  // well as on a missing one.
  for (const char* name : kBitmapEntryPoints) EXPECT_EQ(expected.count(name), 1u) << name;
  EXPECT_EQ(defined, expected);
}

TEST_F(PluginTest, AutoACEWorksThroughTheLoadedLibrary) {
  auto autoACE = bundle_.ResolveAs<TessalBitmapEntryPoint>("AutoACE");
  ASSERT_NE(autoACE, nullptr);
  TestBitmap b(4, 4, 3);
  b.Fill(Rgb{128, 128, 128});
  autoACE(b.data(), b.info());
  // The corner pixel is read, so the operation must have reached the last row and column.
  EXPECT_EQ(b.Get(3, 3), (Rgb{29, 29, 29}));
}

// A bitmap with some texture, so that any operation would change it.
TestBitmap Gradient(int bytesPerPixel) {
  TestBitmap b(9, 7, bytesPerPixel, 4);
  // The factors keep the values inside a byte, so no cast wraps: the first two channels end at 190
  // (20 * 8 + 30 and 25 * 6 + 40), and the third falls no lower than 200 - 80 - 30 = 90.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      b.Set(x, y, Rgb{static_cast<BYTE>(20 * x + 30), static_cast<BYTE>(25 * y + 40),
                      static_cast<BYTE>(200 - 10 * x - 5 * y)});
  return b;
}

TEST_F(PluginTest, RefusedHeadersLeaveBufferAndHeaderUntouched) {
  // Each entry spoils one field of an otherwise valid 9 x 7 header, so a refusal can be traced to
  // that field. The stride is held in biClrImportant. For "last row short", seven rows need six
  // strides and 27 bytes of pixels, 32 * 6 + 27 = 219, and the size is set to 218.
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
  auto expectUntouched = [&damages](const std::string& name,
                                    const std::function<void(BYTE*, BITMAPINFO*)>& entry) {
    for (const Damage& damage : damages) {
      TestBitmap b = Gradient(3);
      damage.apply(b.info());
      // Both copies are taken after the damage, so the comparison is with what the entry point was
      // given and not with the valid header.
      const std::vector<BYTE> pixels = b.pixels();
      const BITMAPINFO header = *b.info();
      entry(b.data(), b.info());
      EXPECT_EQ(b.pixels(), pixels) << name << ", " << damage.what;
      EXPECT_EQ(std::memcmp(&header, b.info(), sizeof header), 0) << name << ", " << damage.what;
    }
  };
  for (const char* name : kBitmapEntryPoints) {
    auto entry = bundle_.ResolveAs<TessalBitmapEntryPoint>(name);
    ASSERT_NE(entry, nullptr) << name;
    expectUntouched(name, entry);
  }
  auto rotate = bundle_.ResolveAs<TessalBitmapEntryPointWithInt>("Rotate");
  ASSERT_NE(rotate, nullptr);
  for (int angle : {90, 180, 270, -90, 0, 45})
    expectUntouched("Rotate " + std::to_string(angle),
                    [rotate, angle](BYTE* d, BITMAPINFO* i) { rotate(angle, d, i); });
}

// Each entry point calls its operation with the settings of the entry
// point table.
TEST_F(PluginTest, EntryPointsForwardWithTheirSettings) {
  typedef CWindowsTessal T;
  // AutoACE has its own test above. Oilify is left out because it changes nothing and would fail
  // the last check of the loop below.
  const std::pair<const char*, std::function<void(BYTE*, BITMAPINFO*)>> calls[] = {
      {"AutoLACE_Ivro_Ivro",
       [](BYTE* d, BITMAPINFO* i) {
         // The estimate fills s and m, which the apply step then takes by value, so the order
         // matters. Both AutoLACE entries share this estimate and differ in the apply step.
         int s = 0, m = 0;
         T::EstimateLACE_Ivro(&s, &m, d, i);
         T::ApplyLACE_Ivro(s, m, d, i);
       }},
      {"AutoLACE_Ivro_Kesk",
       [](BYTE* d, BITMAPINFO* i) {
         int s = 0, m = 0;
         T::EstimateLACE_Ivro(&s, &m, d, i);
         T::ApplyLACE_Kesk(s, m, d, i);
       }},
      {"SoftGlow", T::ApplySoftGlow},
      {"ColorHue", [](BYTE* d, BITMAPINFO* i) { T::ApplyColorHueShift(128.0, 0.5, d, i); }},
      {"ColorSaturation", [](BYTE* d, BITMAPINFO* i) { T::ApplyColorSaturationShift(0.5, d, i); }},
      {"ColorTemperature", [](BYTE* d, BITMAPINFO* i) { T::ApplyColorTemperatureShift(128.0, d, i); }},
      {"FadeRestore", T::AutoApplyFadeRestore},
      {"ConvertToGrayscale", [](BYTE* d, BITMAPINFO* i) { T::ConvertToGrayscale(0, 0, d, i); }},
      {"Sepia", T::ApplySepia},
      {"Antique", T::ApplyAntique},
      {"Posterize", T::ApplyPosterize},
      {"Metallic", T::ApplyMetallic},
      {"Solarize", T::ApplySolarize},
      {"Litho", T::ApplyLitho},
      {"MirrorHorizontal", [](BYTE* d, BITMAPINFO* i) { T::MirrorHorizontal(&d, i, nullptr, nullptr); }},
      {"MirrorVertical", [](BYTE* d, BITMAPINFO* i) { T::MirrorVertical(&d, i, nullptr, nullptr); }},
  };
  for (const auto& call : calls) {
    auto entry = bundle_.ResolveAs<TessalBitmapEntryPoint>(call.first);
    ASSERT_NE(entry, nullptr) << call.first;
    // Dark and flat, so that the local contrast estimate asks for a change.
    TestBitmap b(64, 48, 4, 4);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // Away from the bright last column the values run from 20 to 40 (20 + 62 / 4 + 47 / 8).
        // The channels differ within a pixel, which gives ConvertToGrayscale something to change.
        const BYTE v = static_cast<BYTE>(x == 63 ? 200 : 20 + x / 4 + y / 8);
        b.Set(x, y, Rgb{v, static_cast<BYTE>(v + (x % 3)), static_cast<BYTE>(v + 5)});
      }
    TestBitmap expected = b;
    const std::vector<BYTE> before = b.pixels();
    entry(b.data(), b.info());
    call.second(expected.data(), expected.info());
    EXPECT_EQ(b.pixels(), expected.pixels()) << call.first;
    // Equality alone would also hold if the entry point and the direct call both refused the
    // bitmap.
    EXPECT_TRUE(b.pixels() != before) << call.first << " changes nothing";
  }
}

TEST_F(PluginTest, RotateTurnsInsideTheHostsBuffer) {
  auto rotate = bundle_.ResolveAs<TessalBitmapEntryPointWithInt>("Rotate");
  ASSERT_NE(rotate, nullptr);
  TestBitmap b = Gradient(3); // 9 x 7, stride 32, 224 bytes
  TestBitmap original = b;
  BYTE* const buffer = b.data();
  rotate(90, b.data(), b.info());
  EXPECT_EQ(b.data(), buffer);
  // A reference, not a copy: the checks after the second turn read the updated header through it.
  const BITMAPINFOHEADER& h = b.info()->bmiHeader;
  EXPECT_EQ(h.biWidth, 7);
  EXPECT_EQ(h.biHeight, -9);
  EXPECT_EQ(h.biClrImportant, 24u); // 7 x 3 padded to 24: 9 rows fit in 224 bytes
  EXPECT_EQ(h.biSizeImage, 224u);
  // Row 0 of the result is the original's rightmost column, read from top to bottom, so 90 is a
  // counter-clockwise turn.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(std::memcmp(b.data() + y * 24 + x * 3,
                            original.PixelAt(8 - y, x), 3), 0);
  rotate(-90, b.data(), b.info());
  // Turning back restores the width but not the original stride of 32: a row is now 9 x 3 = 27
  // bytes padded to 28.
  EXPECT_EQ(h.biWidth, 9);
  EXPECT_EQ(h.biClrImportant, 28u);
}

TEST_F(PluginTest, PlaceholdersChangeNothing) {
  // The flip type is a plain int at the C boundary: any value a host
  // passes, the enumeration's own and those outside it, is defined.
  auto rotateFlip = bundle_.ResolveAs<void (*)(int, BYTE*, BITMAPINFO*)>("RotateFlip");
  auto oilify = bundle_.ResolveAs<TessalBitmapEntryPoint>("Oilify");
  ASSERT_NE(rotateFlip, nullptr);
  ASSERT_NE(oilify, nullptr);
  for (int bytesPerPixel : {3, 4}) {
    // One bitmap takes all the calls in turn and is compared once at the end, so a change made by
    // any of them has to survive the later calls to be seen.
    TestBitmap b = Gradient(bytesPerPixel);
    const std::vector<BYTE> pixels = b.pixels();
    const BITMAPINFO header = *b.info();
    for (int type : {static_cast<int>(CWindowsTessal::Rotate90FlipNone), 7, 8, -1, INT_MAX, INT_MIN})
      rotateFlip(type, b.data(), b.info());
    oilify(b.data(), b.info());
    EXPECT_EQ(b.pixels(), pixels);
    EXPECT_EQ(std::memcmp(&header, b.info(), sizeof header), 0);
  }
}

} // namespace
} // namespace bitmap
} // namespace tessal
