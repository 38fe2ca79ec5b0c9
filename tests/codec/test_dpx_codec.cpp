// DPX files: the writer's header and data words to the byte, both byte
// orders read to the same samples, and the headers the reader refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/DpxCodec.h"
#include "support/TempFiles.h"

namespace tessal {
namespace codec {
namespace {

using test::Bytes;
using Samples = std::vector<uint16_t>;

// Writes small DPX images, checks the bytes at fixed offsets and reads the files back. Write takes
// the writer through Open, StartImage, one WriteRow per line and Finish; Read opens a file and
// collects rows until one fails. Samples pass in and out as 16-bit values with the 10-bit value in
// the upper bits. The writer's files are big-endian, so the helpers here pick out and patch fields
// byte by byte, whatever the order of the host. LittleEndianTwin turns such a file into the other
// order, and damaged copies of a good file exercise the refusals.
uint32_t Big32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The highest byte goes first, with shifts of 24, 16, 8 and 0. There is no bounds check, so all
// four bytes must lie inside the file.
void SetBig32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void SetBig16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// The little-endian twin of a big-endian file: magic, the swapped fields of
// the file, image and first element records, and every data word reversed.
Bytes LittleEndianTwin(Bytes b) {
  const auto reverse = [&b](size_t at, size_t bytes) { std::reverse(b.begin() + at, b.begin() + at + bytes); };
  // These are absolute offsets, while those added to 780 below count from the start of the first
  // element record. One-byte fields such as the descriptor at 780 + 20 and the bit size at 780 +
  // 23 need no swap.
  for (size_t at : {0, 4, 16, 20, 24, 28, 32, 660}) reverse(at, 4);
  for (size_t at : {768, 770}) reverse(at, 2);
  for (size_t at : {772, 776}) reverse(at, 4);
  for (size_t at : {0, 4, 12, 28, 32, 36}) reverse(780 + at, 4);
  for (size_t at : {24, 26}) reverse(780 + at, 2);
  // Data words are reversed from 8192, where the writer puts them; the bound leaves alone a tail
  // shorter than a word.
  for (size_t at = 8192; at + 4 <= b.size(); at += 4) reverse(at, 4);
  return b;
}

ImageLayout Layout(int width, int height, SampleColor color) {
  ImageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.color = color;
  layout.samplesPerPixel = SamplesOfColor(color);
  // This is the depth of the caller's samples; the file itself stores 10 bits for each.
  layout.bitsPerSample = 16;
  return layout;
}

// The samples must hold width * height * samplesPerPixel values, as rows are addressed by offset
// without a check. The first refused step ends the writing with false.
bool Write(const std::string& path, const ImageLayout& layout, const Samples& samples) {
  DpxWriteFile writer(WriteTarget::Beside, "Tarvex Labs");
  if (writer.Open(path.c_str()) != FileStatus::Ok || writer.StartImage(layout) != FileStatus::Ok) return false;
  const size_t row = static_cast<size_t>(layout.width) * layout.samplesPerPixel;
  for (int y = 0; y < layout.height; ++y)
    if (writer.WriteRow(samples.data() + y * row) != FileStatus::Ok) return false;
  // Finish has to succeed too, as it is the call that reports an image with missing rows.
  return writer.Finish() == FileStatus::Ok;
}

Samples Read(const std::string& path, FileStatus* status = nullptr) {
  DpxReadFile reader(NativeDpxByteOrder());
  FileStatus s = reader.Open(path.c_str());
  Samples all;
  if (s == FileStatus::Ok) {
    Samples row(static_cast<size_t>(reader.Layout().width) * reader.Layout().samplesPerPixel);
    for (int y = 0; y < reader.Layout().height && s == FileStatus::Ok; ++y) {
      s = reader.ReadRow(row.data());
      // The row is added even when its read failed, so the samples mean something only if the
      // status is Ok.
      all.insert(all.end(), row.begin(), row.end());
    }
  }
  if (status != nullptr) *status = s;
  return all;
}

// 10-bit values as the 16-bit samples a caller hands in and gets back.
Samples Tenths(std::initializer_list<unsigned> values) {
  Samples s;
  // 1 becomes 64 and 1023 becomes 65472. Values above 1023 would lose their top bits in the cast.
  for (unsigned v : values) s.push_back(static_cast<uint16_t>(v << 6));
  return s;
}

TEST(DpxWriter, AFourByTwoGreyImageIsThreeWordsAfterTheHeader) {
  test::TempFolder folder;
  const std::string path = folder.File("g.dpx");
  ASSERT_TRUE(Write(path, Layout(4, 2, SampleColor::Gray), Tenths({1, 2, 3, 4, 5, 6, 7, 8})));
  const Bytes file = test::ReadBytes(path);
  // Eight samples at three to a word need three words, so the size is 8192 + 12.
  ASSERT_EQ(file.size(), 8204u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "SDPX");
  EXPECT_EQ(Big32(file, 4), 8192u);                 // ImageOffset
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[8])), "V1.0");
  EXPECT_EQ(Big32(file, 16), 8204u);                // FileSize
  EXPECT_EQ(Big32(file, 24), 1664u);                // GenericSize
  EXPECT_EQ(Big32(file, 28), 384u);                 // IndustrySize
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[160])), "Tarvex Labs");
  EXPECT_EQ(Big32(file, 772), 4u);                  // PixelsPerLine
  EXPECT_EQ(Big32(file, 776), 2u);                  // LinesPerElement
  EXPECT_EQ(file[780 + 20], 6);                     // Descriptor: luminance
  EXPECT_EQ(file[780 + 23], 10);                    // BitSize
  EXPECT_EQ(Big32(file, 780 + 12), 1023u);          // HighData
  EXPECT_EQ(Big32(file, 780 + 28), 8192u);          // DataOffset
  EXPECT_EQ(Big32(file, 780 + 36), 8u);             // EndOfImagePadding
  EXPECT_EQ(Big32(file, 780 + 72), 0xFFFFFFFFu);    // element 1 undefined
  // The generic and industry parts end at 1664 + 384 = 2048; from their last byte here and the
  // last byte before the data, the test expects the 0xFF filler.
  EXPECT_EQ(file[2047], 0xFF);
  EXPECT_EQ(file[8191], 0xFF);
  // The first sample takes the lowest ten bits. Lines are not padded to a word: the second word
  // holds 4 from the first line and 5 and 6 from the second.
  EXPECT_EQ(Big32(file, 8192), 1u | 2u << 10 | 3u << 20);
  EXPECT_EQ(Big32(file, 8196), 4u | 5u << 10 | 6u << 20);
  EXPECT_EQ(Big32(file, 8200), 7u | 8u << 10); // third position zero
}

TEST(DpxReader, BothByteOrdersDeliverTheSameSamples) {
  test::TempFolder folder;
  const struct {
    ImageLayout layout;
    Samples samples;
  } cases[] = {
      {Layout(4, 2, SampleColor::Gray), Tenths({1, 2, 3, 4, 5, 6, 7, 8})},
      {Layout(1, 5, SampleColor::Gray), Tenths({1023, 0, 512, 7, 9})}, // narrower than a word
      {Layout(2, 2, SampleColor::Rgb), Tenths({1023, 0, 0, 1, 2, 3, 512, 256, 128, 1023, 1023, 1023})},
  };
  // Both files are overwritten on each pass, so after the loop b.dpx holds the last case. The
  // patch below relies on that being the RGB one.
  for (const auto& c : cases) {
    const std::string big = folder.File("b.dpx"), little = folder.File("l.dpx");
    ASSERT_TRUE(Write(big, c.layout, c.samples));
    ASSERT_TRUE(test::WriteBytes(little, LittleEndianTwin(test::ReadBytes(big))));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(test::ReadBytes(little).data()), 4), "XPDS");
    EXPECT_EQ(Read(big), c.samples);
    EXPECT_EQ(Read(little), c.samples);
  }
  // Only bits 31 to 22 set: red at its top, green and blue 0.
  Bytes file = test::ReadBytes(folder.File("b.dpx"));
  SetBig32(file, 8192, 0xFFC00000u);
  ASSERT_TRUE(test::WriteBytes(folder.File("red.dpx"), file));
  const Samples red = Read(folder.File("red.dpx"));
  // The ten set bits are 1023, delivered as 1023 * 64 = 65472. Red sits at the top of its word,
  // whereas a grey word is filled from the bottom.
  EXPECT_EQ(Samples(red.begin(), red.begin() + 3), (Samples{65472, 0, 0}));
}

TEST(DpxReader, RefusesHeadersItCannotDeliverAndShortData) {
  test::TempFolder folder;
  const std::string good = folder.File("g.dpx");
  ASSERT_TRUE(Write(good, Layout(4, 2, SampleColor::Gray), Tenths({1, 2, 3, 4, 5, 6, 7, 8})));
  const Bytes file = test::ReadBytes(good);
  // Works on a fresh copy each time, so a case differs from the good file in its one change.
  const auto with = [&file](auto change) {
    Bytes b = file;
    change(b);
    return b;
  };
  // The two short headers end at different places: 700 bytes stop before the image fields at 768,
  // and 1000 stop after the first element record but before byte 2048. Cutting the last 4 bytes
  // removes samples 7 and 8, so the second row fails.
  const struct {
    Bytes file;
    FileStatus status;
  } cases[] = {
      {Bytes(file.begin(), file.begin() + 700), FileStatus::ShortHeader},
      {Bytes(file.begin(), file.begin() + 1000), FileStatus::ShortHeader},
      {with([](Bytes& b) { b[0] = 'X'; }), FileStatus::NotFormat},
      {with([](Bytes& b) { SetBig16(b, 770, 2); }), FileStatus::Elements},
      {with([](Bytes& b) { SetBig16(b, 770, 0); }), FileStatus::Elements},
      {with([](Bytes& b) { b[780 + 23] = 12; }), FileStatus::BitsPerSample},
      {with([](Bytes& b) { SetBig16(b, 780 + 24, 2); }), FileStatus::Packing},
      {with([](Bytes& b) { b[780 + 20] = 52; }), FileStatus::ColorSpace},
      {with([](Bytes& b) { SetBig32(b, 772, 0xFFFFFFFFu); }), FileStatus::ImageSize},
      {with([](Bytes& b) { SetBig32(b, 776, 0x20000000u); }), FileStatus::ImageSize},
      {with([](Bytes& b) { SetBig32(b, 4, 0xFFFFFFF0u); }), FileStatus::ShortRead}, // data far beyond the end
      {Bytes(file.begin(), file.end() - 4), FileStatus::ShortRead},
      {with([](Bytes& b) { b[780 + 23] = 8; }), FileStatus::BitsPerSample}, // opens, its rows are refused
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(test::WriteBytes(folder.File("bad.dpx"), c.file));
    FileStatus status = FileStatus::Ok;
    Read(folder.File("bad.dpx"), &status);
    // The index of the case is printed on failure; the subtraction works because c is a reference
    // into the array.
    EXPECT_EQ(status, c.status) << &c - cases;
  }
}

TEST(DpxWriter, RowsBeyondTheImageAndImagesCutShortAreRefused) {
  test::TempFolder folder;
  const std::string path = folder.File("s.dpx");
  DpxWriteFile writer(WriteTarget::Beside, "Tarvex Labs");
  const Samples row = Tenths({1, 2, 3});
  EXPECT_EQ(writer.WriteRow(row.data()), FileStatus::NotOpen);
  ASSERT_EQ(writer.Open(path.c_str()), FileStatus::Ok);
  ASSERT_EQ(writer.StartImage(Layout(1, 2, SampleColor::Rgb)), FileStatus::Ok);
  EXPECT_EQ(writer.WriteRow(row.data()), FileStatus::Ok);
  // One row of two was written, so Finish refuses the image and no file is left under the final
  // name. The same writer can then be opened again.
  EXPECT_EQ(writer.Finish(), FileStatus::Incomplete);
  EXPECT_FALSE(test::FileExists(path));
  ASSERT_EQ(writer.Open(path.c_str()), FileStatus::Ok);
  ASSERT_EQ(writer.StartImage(Layout(1, 1, SampleColor::Rgb)), FileStatus::Ok);
  EXPECT_EQ(writer.WriteRow(row.data()), FileStatus::Ok);
  // A surplus row is refused without spoiling the image: Finish still succeeds, and the file holds
  // the header and one word, 8192 + 4 bytes.
  EXPECT_EQ(writer.WriteRow(row.data()), FileStatus::BeyondImage);
  EXPECT_EQ(writer.Finish(), FileStatus::Ok);
  EXPECT_EQ(test::ReadBytes(path).size(), 8196u);
}

} // namespace
} // namespace codec
} // namespace tessal
