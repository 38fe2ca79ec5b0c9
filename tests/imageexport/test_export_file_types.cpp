// File-type detection: the importer-to-exporter map, the extension rules
// that decide before the file is looked at, the Finder type code, and the
// first-bytes rules with their answers for a failed test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "imageexport/ExportFixtures.h"

namespace tessal {
namespace {

using platform::FourCharCode;
using platform::OSType;
using test::Bytes;
using test::Plugin;
using test::RefOf;

// Returns a std::string, so the tests compare the detector's answer by content and not by pointer.
// The reference is built from the bare path, so the file need not exist.
std::string InputType(const std::string& path) {
  return platform::CFStringUtf8(Plugin().getInputFileType(RefOf(path)));
}

// Asks the lookup that starts from a path. Its answer for content it cannot place is 0, whereas
// the subtype map tested below answers 0xFFFFFFFF for a subtype it does not hold.
OSType ExportType(const std::string& path) { return Plugin().findExportFileTypeForFilePath(RefOf(path)); }

TEST(FindExportFileType, MapsEveryImporterSubtypeOfTheTableAndNothingElse) {
  const struct {
    const char* importer;
    const char* exporter;
  } cases[] = {
      {"PICT", "PICT"}, {"PCT ", "PICT"}, {"GIFf", "GIFf"}, {"GIF ", "GIFf"}, {"8BPS", "8BPS"},
      {"PSD ", "8BPS"}, {".SGI", ".SGI"}, {"SGI ", ".SGI"}, {"BMPf", "BMPf"}, {"BMP ", "BMPf"},
      {"JPEG", "JPEG"}, {"JPG ", "JPEG"}, {"JPE ", "JPEG"}, {"jp2 ", "jp2 "}, {"JP2 ", "jp2 "},
      {"PNGf", "PNGf"}, {"PNG ", "PNGf"}, {"PDF ", "PDF "}, {"TIFF", "TIFF"}, {"TIF ", "TIFF"},
      {"TPIC", "TPIC"}, {"TGA ", "TPIC"},
  };
  // Several importer spellings fold into one exporter: "JPEG", "JPG " and "JPE " all give "JPEG".
  // The trailing blanks belong to the four-character codes, so "GIF " is a key of its own beside
  // "GIFf".
  for (const auto& c : cases) {
    const OSType importer = test::Code(c.importer);
    const OSType exporter = test::Code(c.exporter);
    EXPECT_EQ(Plugin().findExportFileType(importer), exporter) << c.importer;
  }
  // Keys match by exact case: "TIFF" is mapped above, "tiff" is not. Zero is an unknown subtype
  // like the others and gets no answer of its own.
  for (OSType other : {FourCharCode("PNTG"), FourCharCode("jpeg"), test::Code("tiff"), OSType(0)})
    EXPECT_EQ(Plugin().findExportFileType(other), 0xFFFFFFFFu) << other;
}

// None of these files exists: the extension decides alone.
TEST(FileTypeDetection, ExtensionsDecideWithoutOpeningTheFile) {
  // The two detectors keep different extension lists: gif, giff, psd and tga settle the export
  // type but mean nothing to the input detector. The dir.png/a.tif row shows that only the
  // extension of the last path component counts, and the mixed-case rows that case is ignored.
  const struct {
    const char* name;
    OSType exportType;
    const char* inputType; // null: not in GetInputFileType's table, which then finds no file
  } cases[] = {
      {"a.JPG", FourCharCode("JPEG"), "JPEG"}, {"a.jpe", FourCharCode("JPEG"), "JPEG"},
      {"a.Jpeg", FourCharCode("JPEG"), "JPEG"}, {"a.bmp", FourCharCode("BMPf"), "BMP"},
      {"a.pict", FourCharCode("PICT"), "PICT"}, {"a.PCT", FourCharCode("PICT"), "PICT"},
      {"a.png", FourCharCode("PNGf"), "PNG"},   {"a.pntg", FourCharCode("PNGf"), "PNG"},
      {"a.Pnt", FourCharCode("PNGf"), "PNG"},   {"a.tiff", FourCharCode("TIFF"), "TIFF"},
      {"a.TIF", FourCharCode("TIFF"), "TIFF"},  {"a.giff", FourCharCode("GIFf"), nullptr},
      {"a.gif", FourCharCode("GIFf"), nullptr}, {"a.psd", FourCharCode("8BPS"), nullptr},
      {"a.TGA", FourCharCode("TPIC"), nullptr}, {"dir.png/a.tif", FourCharCode("TIFF"), "TIFF"},
  };
  for (const auto& c : cases) {
    // The parent folder is missing too, so neither a type code nor content can influence the
    // answers.
    const std::string path = "/nonexistent-folder/" + std::string(c.name);
    EXPECT_EQ(ExportType(path), c.exportType) << c.name;
    // A path with no file has no attributes: "JPEG".
    EXPECT_EQ(InputType(path), c.inputType != nullptr ? c.inputType : "JPEG") << c.name;
  }
}

// The rows come mostly in pairs, a full signature and one that breaks off after a matching start.
// "MM" followed by 0 and '*' is TIFF, but with those two bytes swapped it gives 0 and "JPEG". An
// input type of "JPEG" therefore does not prove a JPEG; only the export type tells the default
// from a real match.
TEST(FileTypeDetection, FirstBytesRulesAnswerAtOnceWhenTheirFurtherTestFails) {
  const struct {
    Bytes start;
    OSType exportType;
    const char* inputType;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, FourCharCode("PNGf"), "PNG"},
      {{0x89, 'P', 'N', 'X'}, 0, "JPEG"},
      {{'M', 'M', 0x00, '*'}, FourCharCode("TIFF"), "TIFF"},
      {{'M', 'M', '*', 0x00}, 0, "JPEG"},
      {{'I', 'I', '*', 0x00}, FourCharCode("TIFF"), "TIFF"},
      {{'I', 'I', 0x00, '*'}, 0, "JPEG"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, FourCharCode("JPEG"), "JPEG"},
      {{0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f'}, FourCharCode("JPEG"), "JPEG"},
      {{0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0, 0, 0, 0}, 0, "JPEG"},
      {{0xFF, 0xD9, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, 0, "JPEG"},
      {{'B', 'M'}, FourCharCode("BMPf"), "BMP"},
      {{'B', 'A'}, 0, "JPEG"},
      {{'G', 'I', 'F', '8', '9', 'a'}, 0, "JPEG"},
      {{}, 0, "JPEG"},
  };
  for (const auto& c : cases) {
    // The buffer is zeroed so that bytes after a short row are defined: {'B', 'M'} is followed by
    // 30 zeros, and the empty row is classified as 32 zeros. The longest row has 10 bytes, so the
    // copy stays within bounds.
    unsigned char bytes[32] = {};
    std::copy(c.start.begin(), c.start.end(), bytes);
    const imageexport::FirstBytesAnswer answer = imageexport::ClassifyFirstBytes(bytes);
    EXPECT_EQ(answer.exportType, c.exportType) << c.start.size();
    EXPECT_STREQ(answer.inputType, c.inputType) << c.start.size();
  }
}

TEST(FileTypeDetection, FilesWithoutExtensionAreSniffed) {
  test::TempFolder folder;
  // None of the first four names has a dot, so "tiff" is a plain name and the content decides. In
  // the exif row the length bytes 0x12 0x34 differ from the table above without changing the
  // answer. The last row has an extension that only the export lookup knows: it answers GIFf,
  // while the input detector goes on to the content and ends at its default.
  const struct {
    const char* name;
    Bytes content;
    OSType exportType;
    const char* inputType;
  } cases[] = {
      {"tiff", {'I', 'I', '*', 0x00, 8, 0, 0, 0}, FourCharCode("TIFF"), "TIFF"},
      {"nojfif", {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 1, 2, 3, 4, 5}, 0, "JPEG"},
      {"exif", {0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f', 0, 0}, FourCharCode("JPEG"), "JPEG"},
      {"empty", {}, 0, "JPEG"},
      {"gif.gif", {'G', 'I', 'F', '8', '9', 'a'}, FourCharCode("GIFf"), "JPEG"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(test::WriteBytes(path, c.content));
    EXPECT_EQ(ExportType(path), c.exportType) << c.name;
    EXPECT_EQ(InputType(path), c.inputType) << c.name;
  }
}

// The content is a BMP start throughout, so an answer of BMPf or "BMP" under another type code
// would mean that the code had been passed over.
TEST(FileTypeDetection, AFinderTypeCodeDecidesBeforeTheContent) {
  test::TempFolder folder;
  const std::string path = folder.File("typed");
  ASSERT_TRUE(test::WriteBytes(path, {'B', 'M'}));
  if (!test::SetTypeCode(path, FourCharCode("PNGf"))) GTEST_SKIP() << "no extended attributes here";
  // The code itself, unmapped; the input detector knows only 'PNG '.
  EXPECT_EQ(ExportType(path), FourCharCode("PNGf"));
  // A code the input detector does not know ends the search with the default; going on to the
  // content would have given "BMP".
  EXPECT_EQ(InputType(path), "JPEG");
  const struct {
    const char* code;
    const char* inputType;
  } codes[] = {{"PICT", "PICT"}, {"BMP ", "BMP"}, {"PNG ", "PNG"}, {"TIFF", "TIFF"}, {"GIFf", "JPEG"}};
  // Each pass overwrites the code on the same file. The export lookup returns it as stored, so
  // "BMP " stays "BMP " and is not turned into BMPf as the subtype map would do.
  for (const auto& c : codes) {
    const OSType code = test::Code(c.code);
    ASSERT_TRUE(test::SetTypeCode(path, code));
    EXPECT_EQ(InputType(path), c.inputType) << c.code;
    EXPECT_EQ(ExportType(path), code) << c.code;
  }
}

// Neither name has an extension, so the answer depends on what is found at the path itself. Asking
// for the target last shows that its content is recognisable and that the link alone causes the 0.
TEST(FileTypeDetection, AFinalSymbolicLinkIsNotFollowed) {
  test::TempFolder folder;
  const std::string target = folder.File("target");
  const std::string link = folder.File("link");
  ASSERT_TRUE(test::WriteBytes(target, {'B', 'M'}));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The link has attributes of its own but is no regular file to read.
  EXPECT_EQ(ExportType(link), 0u);
  EXPECT_EQ(InputType(link), "JPEG");
  EXPECT_EQ(ExportType(target), FourCharCode("BMPf"));
}

TEST(FileTypeDetection, DefaultAnswersWhenThePathCannotBeMade) {
  // FSRefMakePath fills a 512-byte buffer: a longer path is the default.
  const std::string longPath = "/" + std::string(600, 'a') + "/file";
  // The path has 606 characters and no extension. The export lookup answers JPEG here, not the 0
  // it gives for a file whose content it cannot place, so callers see two different kinds of
  // "unknown".
  EXPECT_EQ(ExportType(longPath), FourCharCode("JPEG"));
  EXPECT_EQ(InputType(longPath), "JPEG");
  EXPECT_EQ(ExportType(""), FourCharCode("JPEG"));
}

} // namespace
} // namespace tessal
