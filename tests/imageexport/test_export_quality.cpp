// The export quality: the preference read from its settings file on every
// call, the steps it maps to, and the libjpeg quality of each step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "corefoundation/CFNumber.h"
#include "corefoundation/CFPreferences.h"
#include "imageexport/ExportFixtures.h"
#include "imageexport/ExportQuality.h"

namespace tessal {
namespace {

using imageexport::QualityForFactor;

// The rows sit on and around the edges of the steps: 0.95 still gives 0x400, while 0.9 already
// drops to 0x3FF. The scale does not run down to the end: 0.1 gives the lowest step, but 0.05,
// zero and negative values go back to 0x3FF.
TEST(ExportQuality, StepsOfThePreferenceValue) {
  const struct {
    float q;
    platform::CodecQ quality;
  } cases[] = {
      {1.0f, 0x400}, {0.95f, 0x400}, {0.9f, 0x3FF}, {0.75f, 0x3FF}, {0.7f, 0x300}, {0.6f, 0x300},
      {0.5f, 0x200}, {0.45f, 0x200}, {0.4f, 0x200}, {0.3f, 0x100}, {0.2f, 0x100}, {0.15f, 0x000},
      {0.1f, 0x000}, {0.05f, 0x3FF}, {0.0f, 0x3FF}, {-1.0f, 0x3FF},
  };
  for (const auto& c : cases) EXPECT_EQ(QualityForFactor(c.q), c.quality) << c.q;
}

// A value counts only if the whole text after the equals sign is a finite number, so "0.9x" and
// "nan" fall back to 0.75. Keys are case-sensitive, blanks and a carriage return around the value
// are dropped, and the last of two equal keys wins.
TEST(ExportQuality, PreferenceFileValues) {
  const struct {
    const char* text; // empty: no file
    float factor;
  } cases[] = {
      {"", 0.75f},
      {"JPEGQuality = 0.9\n", 0.9f},
      {"JPEGQuality=0.3", 0.3f},
      {"  JPEGQuality\t=  1  \r\n", 1.0f},
      {"JPEGQuality = high\n", 0.75f},
      {"JPEGQuality = 0.9x\n", 0.75f},
      {"JPEGQuality = nan\n", 0.75f},
      {"JPEGQuality =\n", 0.75f},
      {"# JPEGQuality = 0.2\n", 0.75f},
      {"Other = 0.2\n", 0.75f},
      {"JPEGQuality = 0.2\nJPEGQuality = 0.6\n", 0.6f},
      {"jpegquality = 0.2\n", 0.75f},
      {"JPEGQuality = 8.5e-1\n", 0.85f},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps one row's settings from reaching the next. It is declared
    // before the preferences object and so outlives it.
    test::TempFolder folder;
    test::PreferencesFile preferences(folder, c.text);
    EXPECT_EQ(imageexport::GetJPEGImageCompressionFactor(), c.factor) << c.text;
  }
}

TEST(ExportQuality, TheFileIsReadOnEveryCall) {
  test::TempFolder folder;
  test::PreferencesFile preferences(folder, "JPEGQuality = 0.3\n");
  EXPECT_EQ(imageexport::ExportQuality(), 0x100u);
  // Rewrites the file the reader already points at. A value cached by the first call would still
  // give 0x100 here.
  ASSERT_TRUE(test::WriteText(folder.File("preferences.conf"), "JPEGQuality = 0.95\n"));
  EXPECT_EQ(imageexport::ExportQuality(), 0x400u);
}

TEST(ExportQuality, TheSettingsFileLivesInTheConfigurationFolder) {
  test::TempFolder folder;
  // This variable names a settings file directly, so it has to go before the folder rules can be
  // observed.
  unsetenv("TESSAL_PREFERENCES_FILE");
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  EXPECT_EQ(platform::PreferencesFilePath(kCFPreferencesCurrentApplication), folder.File("tessal.conf"));
  ASSERT_TRUE(test::WriteText(folder.File("tessal.conf"), "JPEGQuality = 0.45\n"));
  EXPECT_EQ(imageexport::GetJPEGImageCompressionFactor(), 0.45f);
  // An empty XDG_CONFIG_HOME counts as unset, which moves the lookup to .config under HOME.
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", folder.path().c_str(), 1);
  EXPECT_EQ(platform::PreferencesFilePath(CFSTR("com.example.host")),
            folder.path() + "/.config/com.example.host.conf");
  // An application name that would climb out of the configuration folder gets an empty path.
  EXPECT_EQ(platform::PreferencesFilePath(CFSTR("../escape")), "");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(ExportQuality, NumbersAndTextComeBackTyped) {
  test::TempFolder folder;
  test::PreferencesFile preferences(folder, "A = 2\nB = two\n");
  platform::CFPropertyListRef a = platform::CFPreferencesCopyAppValue(CFSTR("A"), kCFPreferencesCurrentApplication);
  platform::CFPropertyListRef b = platform::CFPreferencesCopyAppValue(CFSTR("B"), kCFPreferencesCurrentApplication);
  // Stops the test before a null value can reach the type query or the releases. Both values come
  // from a Copy function, so the test releases them.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(platform::CFGetTypeID(a), platform::CFNumberGetTypeID());
  EXPECT_EQ(platform::CFGetTypeID(b), platform::CFStringGetTypeID());
  EXPECT_EQ(platform::CFPreferencesCopyAppValue(CFSTR("C"), kCFPreferencesCurrentApplication), nullptr);
  platform::CFRelease(a);
  platform::CFRelease(b);
}

// A quality between two steps takes the lower one: 0x2FF still gives 75 and 0x300 gives 85.
// Together with the table of preference values, a preference of 0.6 becomes 0x300 and then libjpeg
// quality 85.
TEST(ExportQuality, LibjpegQualityOfEachStep) {
  const struct {
    platform::CodecQ quality;
    int jpeg;
  } cases[] = {{0x400, 100}, {0x3FF, 95}, {0x300, 85}, {0x2FF, 75}, {0x200, 75},
               {0x100, 50},  {0x0FF, 25}, {0x000, 25}};
  for (const auto& c : cases) EXPECT_EQ(platform::JpegQualityFor(c.quality), c.jpeg) << c.quality;
}

} // namespace
} // namespace tessal
