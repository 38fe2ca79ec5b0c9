// Hostile files: wrapped and huge sizes, short data, bad palettes and DPX
// headers that point anywhere. Each is refused with a message or read to
// rows of defined samples, never past a buffer (the sanitizer build runs
// these too).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "noisereduction/ImageFiles.h"
#include "support/HandMadeFiles.h"
#include "support/TempFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using test::Bytes;

// The defaults are the result for a refused file: when CreateReader gives null, Read returns them
// untouched, so "none" goes with no description, no rows and an empty message.
struct Outcome {
  std::string reader = "none"; // the format CreateReader found
  bool described = false;
  int rowsRead = 0;
  std::string message;
};

Outcome Read(const std::string& path) {
  Outcome o;
  std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(path.c_str()));
  if (!reader) return o;
  // DPX is the fallthrough, so a reader of a further format would be reported as "DPX" until it
  // gets its own cast here.
  o.reader = dynamic_cast<NR_TIFReader*>(reader.get())   ? "TIF"
             : dynamic_cast<NR_JPGReader*>(reader.get()) ? "JPG"
             : dynamic_cast<NR_PNMReader*>(reader.get()) ? "PNM"
             : dynamic_cast<NR_BMPReader*>(reader.get()) ? "BMP"
                                                         : "DPX";
  int width = 0, height = 0, samples = 0, bits = 0;
  Ulx_COLOR color = Ulx_UNKNOWN;
  float xres = 0, yres = 0;
  o.described = reader->ReadNextImageInfo(width, height, samples, bits, color, xres, yres) == 1;
  if (o.described) {
    // The buffer is exactly one row as the reader described it, so a reader that writes more than
    // it announced overruns the heap block and the sanitizer build reports it. The cast comes
    // first to keep the product in size_t.
    Bytes row(static_cast<size_t>(width) * samples * (bits / 8));
    while (o.rowsRead < height && reader->ReadNextRow(row.data())) ++o.rowsRead;
  }
  // Fetched after the row loop, so it also covers a row that failed after a good description.
  o.message = reader->GetErrorMessage();
  return o;
}

// Builds a big-endian DPX with a 2048-byte header. The offset is only a header field: the data
// bytes always start at 2048, so a case can point the reader somewhere else.
Bytes Dpx(uint32_t width, uint32_t height, uint16_t elements, uint32_t offset, size_t dataBytes) {
  Bytes b(2048, 0);
  const auto put32 = [&b](size_t at, uint32_t v) {
    // High byte first: 2048 is stored as 0, 0, 8, 0.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  b[0] = 'S', b[1] = 'D', b[2] = 'P', b[3] = 'X';
  put32(4, offset);
  b[770] = static_cast<uint8_t>(elements >> 8);
  b[771] = static_cast<uint8_t>(elements);
  put32(772, width);
  put32(776, height);
  b[780 + 20] = 50;
  b[780 + 23] = 10;
  b[780 + 25] = 1;
  b.resize(2048 + dataBytes, 0x5A);
  return b;
}

TEST(NoiseMalformed, EveryFileFailsCleanly) {
  test::BmpFixture wrapped, huge, shortRows, palette, deep;
  wrapped.width = 0x7FFFFFFF;
  wrapped.height = -0x7FFFFFFF;
  // 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count.
  huge.width = huge.height = 70000;
  shortRows.width = 4;
  shortRows.height = 3;
  shortRows.pixels = Bytes(12, 1); // one stored row of three
  palette.bits = 4;
  palette.width = 4;
  // Four bits can index 16 colours at most, and only one palette entry is stored.
  palette.colorsUsed = 0xFFFFFFF0u;
  palette.palette = {{1, 2, 3}};
  palette.pixels = {0xF0, 0x12, 0, 0};
  deep.bits = 32;
  // A row with a reader, described true and 0 rows means that the header was accepted and the
  // first row failed.
  const struct {
    const char* name;
    Bytes file;
    const char* reader;
    bool described;
    int rows;
  } cases[] = {
      {"wrapped.bmp", test::MakeBmp(wrapped), "none", false, 0},
      {"huge.bmp", test::MakeBmp(huge), "none", false, 0},
      {"short.bmp", test::MakeBmp(shortRows), "BMP", true, 0}, // bottom-up: the top rows are missing
      {"palette.bmp", test::MakeBmp(palette), "none", false, 0}, // the palette runs past the file
      {"deep.bmp", test::MakeBmp(deep), "none", false, 0},
      {"wide.pnm", Bytes{'P', '6', ' ', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', ' ', '1', ' ', '2', '5', '5', '\n'},
       "none", false, 0},
      {"big.pnm", test::Bytes{'P', '5', ' ', '7', '0', '0', '0', '0', ' ', '7', '0', '0', '0', '0', ' ', '2', '5', '5', '\n'},
       "none", false, 0},
      {"cut.pnm", test::Bytes{'P', '5', ' ', '4', ' ', '2', ' ', '2', '5', '5', '\n', 1, 2}, "PNM", true, 0},
      {"offset.dpx", Dpx(2, 2, 1, 0xFFFFFFFFu, 16), "DPX", true, 0},
      {"zero.dpx", Dpx(0, 2, 1, 2048, 16), "none", false, 0},
      {"tall.dpx", Dpx(2, 0xFFFFFFFFu, 1, 2048, 16), "none", false, 0},
      {"elements.dpx", Dpx(2, 2, 0xFFFF, 2048, 16), "none", false, 0},
      {"short.dpx", Dpx(2, 2, 1, 2048, 12), "DPX", true, 1},
      {"inside.dpx", Dpx(2, 2, 1, 4, 16), "DPX", true, 2}, // data taken from the header itself
      {"half.jpg", test::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "none", false, 0},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::WriteBytes(folder.File(c.name), c.file));
    const Outcome o = Read(folder.File(c.name));
    EXPECT_EQ(o.reader, c.reader);
    EXPECT_EQ(o.described, c.described);
    EXPECT_EQ(o.rowsRead, c.rows);
    // Without a reader there is no object to ask for a message. Every described case is at least
    // two rows high, so fewer than two rows means that reading stopped early; a one-row case would
    // need another condition.
    if (o.reader != "none" && o.rowsRead < 2) {
      EXPECT_NE(o.message, "");
    }
  }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
