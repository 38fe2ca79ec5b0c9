// The platform stand-ins the export rests on: strings, URLs, file
// references, exclusive creation and the atomic replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "carbon/Files.h"
#include "carbon/SafeFiles.h"
#include "foundation/NSString.h"
#include "imageexport/ExportFixtures.h"

namespace tessal {
namespace {

using platform::CFRelease;
using platform::CFURLRef;

// The string can be released at once because the URL lives on without it; the caller releases the
// URL. The last argument marks the path as no directory.
CFURLRef UrlOf(const std::string& path) {
  platform::CFStringRef text = test::MakeString(path);
  CFURLRef url = platform::CFURLCreateWithFileSystemPath(text, platform::kCFURLPOSIXPathStyle, false);
  CFRelease(text);
  return url;
}

// The cases run in order in one folder: the second meets the file the first one created and gets
// -48. A missing parent folder and the root both give -4960.
TEST(PlatformFiles, CreateFileUsingCFURLCreatesOnlyNewFiles) {
  test::TempFolder folder;
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {folder.File("new.png"), 0},
      {folder.File("new.png"), -48},                 // exists now
      {folder.File("caf\xC3\xA9 \xE2\x82\xAC.jpg"), 0}, // a name beyond ASCII is copied out
      {folder.File("missing/new.png"), -4960},
      {"/", -4960},
  };
  for (const auto& c : cases) {
    CFURLRef url = UrlOf(c.path);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(test::Plugin().createFileUsingCFURL(url), c.status) << c.path;
    CFRelease(url);
    if (c.status == 0) {
      EXPECT_TRUE(test::FileExists(c.path)) << c.path;
    }
  }
  const std::string dangling = folder.File("dangling");
  // The link's own name is taken although its target does not exist. Creation has to answer -48
  // and not follow the link, which would create "nowhere".
  ASSERT_EQ(symlink(folder.File("nowhere").c_str(), dangling.c_str()), 0);
  CFURLRef url = UrlOf(dangling);
  EXPECT_EQ(test::Plugin().createFileUsingCFURL(url), -48);
  EXPECT_FALSE(test::FileExists(folder.File("nowhere")));
  CFRelease(url);
}

TEST(PlatformFiles, StringsHoldWellFormedUtf8Only) {
  // In order: a lead byte without its continuation, an overlong form of '/', an encoded surrogate,
  // a code point above U+10FFFF, and a byte that UTF-8 does not use.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
    EXPECT_EQ(test::MakeString(bad), nullptr) << bad;
  platform::CFStringRef s = test::MakeString("a\xF0\x9F\x98\x80");
  ASSERT_NE(s, nullptr);
  // The length counts UTF-16 units: 1 for 'a' and 2 for the four-byte character.
  EXPECT_EQ(platform::CFStringGetLength(s), 3); // one surrogate pair
  CFRelease(s);
}

TEST(PlatformFiles, UrlsAndReferencesHoldAbsolutePaths) {
  test::TempFolder folder;
  ASSERT_TRUE(test::WriteText(folder.File("a.png"), "x"));
  // The doubled slash and the trailing one must both be gone from the URL's path.
  CFURLRef url = UrlOf(folder.path() + "//a.png/");
  EXPECT_EQ(url->Path(), folder.File("a.png"));
  platform::FSRef ref;
  EXPECT_TRUE(platform::CFURLGetFSRef(url, &ref));
  EXPECT_EQ(std::string(ref.path), folder.File("a.png"));
  CFRelease(url);
  EXPECT_EQ(platform::FSPathMakeRef(folder.File("b.png").c_str(), &ref, nullptr), platform::fnfErr);
  const std::string tooLong = folder.path() + "/" + std::string(1100, 'x');
  EXPECT_EQ(platform::FSPathMakeRef(tooLong.c_str(), &ref, nullptr), platform::fnfErr);
}

// The extension is what follows the last dot of the last path component, with its case kept. A dot
// that begins or ends the name gives none, and a trailing slash is skipped.
TEST(PlatformFiles, ExtensionsAndCaseInsensitiveComparison) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {{"a.jpg", "jpg"}, {"/x/a.b.TIF", "TIF"}, {"/x.png/a", ""}, {".hidden", ""},
               {"/x/a.png/", "png"}, {"noext", ""}, {"a.", ""}};
  for (const auto& c : cases) EXPECT_EQ(platform::PathExtension(c.path), c.extension) << c.path;
  EXPECT_EQ(platform::LocalizedCaseInsensitiveCompare("Jpg", "JPG"), platform::kCFCompareEqualTo);
  // With case set aside "jp" is the beginning of "jpg", and the shorter string sorts first.
  EXPECT_EQ(platform::LocalizedCaseInsensitiveCompare("jp", "JPG"), platform::kCFCompareLessThan);
  EXPECT_EQ(platform::LocalizedCaseInsensitiveCompare("tiff", "TIF"), platform::kCFCompareGreaterThan);
}

TEST(PlatformFiles, ReplaceFileRefusesWhatIsNoRegularFile) {
  test::TempFolder folder;
  const std::string temporary = folder.File("t"), folderTarget = folder.File("sub");
  ASSERT_TRUE(test::WriteText(temporary, "new"));
  ASSERT_EQ(mkdir(folderTarget.c_str(), 0755), 0);
  // The refused call has to leave the temporary file in place, since it still holds the new
  // content.
  EXPECT_EQ(platform::ReplaceFile(temporary, folderTarget), platform::paramErr);
  EXPECT_TRUE(test::FileExists(temporary));
  // A target that does not exist yet is accepted, and success uses up the temporary file.
  EXPECT_EQ(platform::ReplaceFile(temporary, folder.File("fresh")), platform::noErr);
  EXPECT_FALSE(test::FileExists(temporary));
}

} // namespace
} // namespace tessal
