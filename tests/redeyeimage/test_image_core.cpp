// The image core: holders, the message sink, the three stores, Copy and
// operator>> over a fake reader and writer, the pixel accessors and the
// answers of the colour classes to what they do not support.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "FakeFiles.h"
#include "Images.h"
#include "StreamedImages.h"
#include "redeyeimage/ColorImages.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::FakeReader;
using test::FakeWriter;
using test::MemoryImage;
using test::PixelsOf;
using test::Printed;
using test::RowPattern;
using test::StreamedImage;

// Reaches the LHC tables of the class.
class OpenLHC : public test::Open<RR_LHCImage> {
public:
  using RR_LHCImage::gamma_lut;
};

// The writer starts as a bare pointer, and the first holder brings its count to 1. The inner block
// ends before the flag is read because both holders must be gone by then. The flag lives outside
// the writer, so it can still be checked after the object has been deleted.
TEST(RedEyeHolder, ResultsCarryCountOneAndDieWithTheLastHolder) {
  bool destroyed = false;
  auto* writer = new FakeWriter;
  writer->destroyed = &destroyed;
  {
    SmartPtr<RR_ImageWriter> first(writer);
    EXPECT_EQ(writer->getRefCount(), 1);
    // Copying a holder shares the one writer and adds a count, so the end of the block has to drop
    // two counts before the writer dies.
    SmartPtr<RR_ImageWriter> second = first;
    EXPECT_EQ(writer->getRefCount(), 2);
    second = first; // the same object again: counted up before down
    EXPECT_EQ(writer->getRefCount(), 2);
  }
  EXPECT_TRUE(destroyed);
}

// Each message gets one newline added after its text. The cut applies to the formatted text and
// not to the newline: 300 characters come out as 255 plus the newline, 256 in all.
TEST(RedEyeMessage, NullPrintsNothingAndLongTextsAreCutTo255) {
  EXPECT_EQ(Printed([] { Ovk_Message(nullptr); }), "");
  EXPECT_EQ(Printed([] { Ovk_Message("row %d", 7); }), "row 7\n");
  const std::string longText(300, 'x');
  EXPECT_EQ(Printed([&] { Ovk_Message("%s", longText.c_str()); }), std::string(255, 'x') + "\n");
}

// The arguments are samples per pixel, width and height, so (3, 4, 2) gives rows of 3 * 4 = 12
// bytes. A refused allocation answers 0 and leaves the store as it was, which is why the width is
// still 0 after three refusals and the first valid call can succeed.
TEST(RedEyeStore, AllocationsRefuseBadSizesAndKeepTheStore) {
  RAMImageData store;
  EXPECT_EQ(store.GetInputRowPointer(0), nullptr); // no buffer yet
  EXPECT_EQ(store.AllocRAMBuffer(3, 0, 4), 0);
  EXPECT_EQ(store.AllocRAMBuffer(3, 4, -1), 0);
  // 4 samples * 0x40000000 pixels is 2^32 bytes. In 32-bit arithmetic that product wraps to 0, so
  // the size has to be checked before it is used to allocate.
  EXPECT_EQ(store.AllocRAMBuffer(4, 0x40000000, 1), 0); // row longer than an int
  EXPECT_EQ(store.GetBufWidth(), 0);
  ASSERT_EQ(store.AllocRAMBuffer(3, 4, 2), 1);
  // A second allocation is refused even for identical sizes; changing a store that has a buffer
  // goes through ReAllocRAMBuffer.
  EXPECT_EQ(store.AllocRAMBuffer(3, 4, 2), 0); // already has a buffer
  unsigned char* first = store.GetInputRowPointer(0);
  first[0] = 42;
  // Row 1 starts 12 bytes after row 0, with no padding between rows. Row 2 of this two-row buffer
  // is 2 modulo 2, which is row 0 again, so a row number past the end gives a valid pointer and
  // not null.
  EXPECT_EQ(store.GetInputRowPointer(1), first + 12);
  EXPECT_EQ(store.GetInputRowPointer(2), first); // rows taken modulo the buffer's rows
  EXPECT_EQ(store.GetOutputRowPointer(1), first + 12);
  EXPECT_EQ(store.FlashOutputRow(), 1);

  // Asking for the sizes the store already has counts as success. The overloads differ in what
  // they change: three arguments set all sizes, two set width and height, and one sets the samples
  // per pixel.
  EXPECT_EQ(store.ReAllocRAMBuffer(3, 4, 2), 1);
  ASSERT_EQ(store.ReAllocRAMBuffer(4, 5), 1);
  EXPECT_EQ(store.GetBufWidth(), 4);
  EXPECT_EQ(store.GetBufHeight(), 5);
  // The row pointer is fetched again here because a reallocation may move the buffer, after which
  // the pointer taken earlier must not be used.
  EXPECT_EQ(store.GetInputRowPointer(0)[0], 42); // bytes kept
  // With one sample per pixel and the width still 4, the distance between rows shrinks from 12
  // bytes to 4.
  ASSERT_EQ(store.ReAllocRAMBuffer(1), 1);
  EXPECT_EQ(store.GetSamplesPerPixel(), 1);
  EXPECT_EQ(store.GetInputRowPointer(1) - store.GetInputRowPointer(0), 4);
  // Zero samples are refused and the earlier value of 1 stays in force.
  EXPECT_EQ(store.ReAllocRAMBuffer(0), 0);
  EXPECT_EQ(store.GetSamplesPerPixel(), 1);
}

// Which rows a streamed image gives after it has read rows 0 to `readUpTo`
// through a ring of `ring` rows.
struct RingCase {
  // Number of rows the store keeps at a time. After row r has been read, the rows from r - ring +
  // 1 to r can still be fetched, as far as they exist.
  int ring;
  int readUpTo;
  std::vector<int> held;
  // Rows that must give null: those already pushed out of the ring, and those that would skip past
  // the next unread row. With ring 3 and rows 0 to 5 read, row 2 has been overwritten, and row 7
  // would skip row 6.
  std::vector<int> refused;
};

// The image is 5 pixels wide with 3 samples, so a row is 15 bytes and row n starts at byte n * 15
// of the pattern. Held rows are compared with the pattern to show that the ring returns the row
// asked for and not another one sharing its slot.
TEST(RedEyeStore, StreamedRowsComeForwardThroughTheRing) {
  const RingCase cases[] = {
      {1, 4, {4}, {3, 6, 0}},
      {3, 5, {3, 4, 5}, {2, 7}},
      {8, 2, {0, 1, 2}, {4}},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE("ring " + std::to_string(c.ring));
    const Bytes pixels = RowPattern(5, 10, 3);
    auto* reader = new FakeReader(5, 10, Ovk_RGB, pixels);
    SmartPtr<RR_Image> image = StreamedImage<RR_RGBImage>(reader, c.ring);
    // Rows are requested in order from 0, since a streamed store moves ahead one row at a time and
    // refuses to jump.
    for (int row = 0; row <= c.readUpTo; ++row) ASSERT_NE(image->GetInputRowPointer(row), nullptr);
    for (int row : c.held) {
      const unsigned char* line = image->GetInputRowPointer(row);
      ASSERT_NE(line, nullptr) << row;
      EXPECT_EQ(std::memcmp(line, pixels.data() + row * 15, 15), 0) << row;
    }
    for (int row : c.refused) EXPECT_EQ(image->GetInputRowPointer(row), nullptr) << row;
    // The count also shows that the refused requests did not advance the reader: for ring 3 it
    // stays at 6 after rows 0 to 5.
    EXPECT_EQ(reader->rowsRead, c.readUpTo + 1); // nothing read twice
    // An image fed by a reader is input only, so it has no output rows and nothing to flush.
    EXPECT_EQ(image->GetOutputRowPointer(0), nullptr);
    EXPECT_EQ(image->GetImageData()->FlashOutputRow(), 0);
  }
}

// The extra holder keeps the reader alive after the image is gone, so its close count can still be
// read. Closing therefore has to tolerate a second call: once when row 2, the last, has been read,
// and once when the image lets the reader go.
TEST(RedEyeStore, TheReaderClosesAtItsLastRowAndAgainOnRelease) {
  bool destroyed = false;
  auto* reader = new FakeReader(2, 3, Ovk_GRAY, RowPattern(2, 3, 1));
  reader->destroyed = &destroyed;
  SmartPtr<RR_ImageReader> keep(reader);
  {
    SmartPtr<RR_Image> image = StreamedImage<RR_GRAYImage>(reader, 1);
    image->GetInputRowPointer(0);
    image->GetInputRowPointer(1);
    EXPECT_EQ(reader->closes, 0);
    image->GetInputRowPointer(2);
    EXPECT_EQ(reader->closes, 1);
    // Closing the reader does not empty the ring: the last row is still held and can be fetched,
    // while row 0 left the one-row ring long before.
    EXPECT_NE(image->GetInputRowPointer(2), nullptr);
    EXPECT_EQ(image->GetInputRowPointer(0), nullptr); // no rereading after the close
  }
  EXPECT_EQ(reader->closes, 2);
  EXPECT_FALSE(destroyed);
  keep = nullptr;
  EXPECT_TRUE(destroyed);
}

// The row before the failure is delivered normally. The failing row gives null, not the stale
// contents of the ring.
TEST(RedEyeStore, AFailedReadGivesNoRow) {
  auto* reader = new FakeReader(2, 4, Ovk_GRAY, RowPattern(2, 4, 1));
  reader->failAtRow = 1;
  SmartPtr<RR_Image> image = StreamedImage<RR_GRAYImage>(reader, 1);
  EXPECT_NE(image->GetInputRowPointer(0), nullptr);
  EXPECT_EQ(image->GetInputRowPointer(1), nullptr);
}

// The writer gets its colour type and resolution when the image is constructed, but it is opened
// on the first request for an output row. Rows then go out strictly in order, each one finished by
// FlashOutputRow before the next is handed out.
TEST(RedEyeStore, AStreamedResultOpensItsWriterAndTakesOnlyTheNextRow) {
  bool destroyed = false;
  auto* writer = new FakeWriter;
  writer->destroyed = &destroyed;
  SmartPtr<RR_ImageWriter> held(writer);
  {
    RR_RGBImage image(4, 2, 300, 150, writer);
    EXPECT_EQ(writer->GetImageColor(), Ovk_RGB);
    EXPECT_EQ(writer->GetXResolution(), 300.f);
    EXPECT_EQ(writer->opens, 0); // opened at the first output row
    EXPECT_EQ(image.GetInputRowPointer(0), nullptr);
    // Row 1 is refused because row 0 comes first, yet even this refused request opens the writer,
    // as the next check shows.
    EXPECT_EQ(image.GetOutputRowPointer(1), nullptr);
    EXPECT_EQ(writer->opens, 1);
    unsigned char* row = image.GetOutputRowPointer(0);
    // The row pointer is the writer's own buffer, not a copy, so the bytes put there are what the
    // flush passes on.
    ASSERT_EQ(row, writer->GetOutputBuffer());
    std::memset(row, 9, 12);
    EXPECT_EQ(image.GetImageData()->FlashOutputRow(), 1);
    // The flush moves the position on to row 1. Row 0 is now behind it and cannot be requested
    // again, while row 1 is given without a second open.
    EXPECT_EQ(image.GetOutputRowPointer(0), nullptr);
    EXPECT_NE(image.GetOutputRowPointer(1), nullptr);
    EXPECT_EQ(writer->opens, 1);
  }
  // Releasing the result closed the writer; the caller's holder keeps it.
  EXPECT_EQ(writer->closes, 1);
  EXPECT_FALSE(destroyed);
  held = nullptr;
  EXPECT_TRUE(destroyed);
}

// Right and bottom are exclusive: left 2, top 1, right 5, bottom 3 gives 3 columns and 2 rows. In
// the second case right 50 and bottom 40 are cut to 6 and 5, leaving 6 - 4 = 2 columns and 5 - 2 =
// 3 rows. The resolution is carried over to the copy.
TEST(RedEyeCopy, CopiesTheRectangleClampedToTheImage) {
  struct Case {
    tagRECT rect;
    int left, top, width, height;
  };
  const Case cases[] = {
      {{2, 1, 5, 3}, 2, 1, 3, 2},
      {{4, 2, 50, 40}, 4, 2, 2, 3}, // past the right and bottom edges
      {{0, 0, 6, 5}, 0, 0, 6, 5},
  };
  const Bytes pixels = RowPattern(6, 5, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left * 100 + c.top);
    SmartPtr<RR_Image> source = MemoryImage<RR_RGBImage>(6, 5, pixels);
    // Copy takes a pointer to a rectangle that is not const, so it gets a local one and the table
    // stays constant.
    tagRECT rect = c.rect;
    SmartPtr<RR_Image> copy = source->Copy(&rect, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getRefCount(), 1);
    EXPECT_EQ(copy->GetWidth(), c.width);
    EXPECT_EQ(copy->GetHeight(), c.height);
    EXPECT_EQ(copy->GetXResolution(), 72.f);
    EXPECT_EQ(copy->GetYResolution(), 96.f);
    // The source offset is the row times 6 pixels plus the left column, times 3 bytes. For the
    // first case and y = 0 that is (1 * 6 + 2) * 3 = 24.
    for (int y = 0; y < c.height; ++y)
      EXPECT_EQ(std::memcmp(copy->GetInputRowPointer(y), pixels.data() + ((c.top + y) * 6 + c.left) * 3,
                            c.width * 3),
                0);
  }
}

// The messages list top, left, bottom, right, unlike the left, top, right, bottom order of
// tagRECT, and they show the values as passed, before clamping: right 9 is printed although the
// image is 6 wide. A negative left is refused, not moved to 0. The GRAY class words its message
// differently from the others, so the texts are compared exactly.
TEST(RedEyeCopy, InvalidRectanglesAreRefusedWithTheClassMessage) {
  struct Case {
    tagRECT rect;
    std::function<SmartPtr<RR_Image>()> make;
    const char* message;
  };
  const Case cases[] = {
      {{1, 2, 4, 2}, [] { return MemoryImage<RR_RGBImage>(6, 5, RowPattern(6, 5, 3)); },
       "RR_RGBImage::Copy>> Invalid rectangle spec: (2,1,2,4)\n"},
      {{3, 0, 3, 4}, [] { return MemoryImage<RR_GRAYImage>(6, 5, RowPattern(6, 5, 1)); },
       "RR_GRAYImage::Copy>> invalid rectangle spec (0,3,4,3)\n"},
      {{-1, 0, 3, 4}, [] { return MemoryImage<RR_CMYKImage>(6, 5, RowPattern(6, 5, 4)); },
       "RR_CMYKImage::Copy>> Invalid rectangle spec: (0,-1,4,3)\n"},
      {{6, 0, 9, 4}, [] { return MemoryImage<RR_LHCImage>(6, 5, RowPattern(6, 5, 3)); },
       "RR_LHCImage::Copy>> Invalid rectangle spec: (0,6,4,9)\n"}, // clamped to nothing
      {{0, 5, 2, 9}, [] { return MemoryImage<RR_RGBImage>(6, 5, RowPattern(6, 5, 3)); },
       "RR_RGBImage::Copy>> Invalid rectangle spec: (5,0,9,2)\n"},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> image = c.make();
    tagRECT rect = c.rect;
    SmartPtr<RR_Image> copy;
    EXPECT_EQ(Printed([&] { copy = image->Copy(&rect, nullptr); }), c.message);
    EXPECT_EQ(copy, nullptr);
  }
}

// The ring holds one row, but PixelsOf and later callers need the whole result at once, so the
// copy must own its own pixels. Rows are 7 * 4 = 28 bytes, and the first two rows make 56.
TEST(RedEyeCopy, AFileImageCopiesIntoOneContiguousBufferAndClosesItsReader) {
  const Bytes pixels = RowPattern(7, 4, 4);
  auto* reader = new FakeReader(7, 4, Ovk_CMYK, pixels);
  SmartPtr<RR_Image> image = StreamedImage<RR_CMYKImage>(reader, 1);
  tagRECT rect{0, 0, 7, 2};
  SmartPtr<RR_Image> top = image->Copy(&rect, nullptr);
  ASSERT_NE(top, nullptr);
  // The rectangle ends after row 1, but the source is still read through row 3. Reaching the last
  // row is what makes the reader close.
  EXPECT_EQ(reader->rowsRead, 4); // read on to the end
  EXPECT_EQ(reader->closes, 1);
  EXPECT_EQ(std::string(top->GetImageDescription()), "32-bit CMYK color");
  EXPECT_EQ(PixelsOf(*top), Bytes(pixels.begin(), pixels.begin() + 2 * 28));

  auto* again = new FakeReader(7, 4, Ovk_CMYK, pixels);
  // The holder of the source image is a temporary that ends with this statement, so the copy is
  // examined after that holder has gone and must not depend on it.
  SmartPtr<RR_Image> whole = StreamedImage<RR_CMYKImage>(again, 1)->Copy(nullptr, nullptr);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(PixelsOf(*whole), pixels);
}

// The one-row ring can feed the copy because rows are taken in order and each is written before
// the next is read. The rectangle covers columns 1 and 2 of rows 2 to 4, and in a 3-byte row these
// are bytes 7, 8, then 10, 11, then 13, 14.
TEST(RedEyeCopy, AStreamedCopyGoesRowByRowIntoTheWriter) {
  const Bytes pixels = RowPattern(3, 6, 1);
  auto* reader = new FakeReader(3, 6, Ovk_GRAY, pixels);
  SmartPtr<RR_Image> image = StreamedImage<RR_GRAYImage>(reader, 1);
  SmartPtr<RR_ImageWriter> writer(new FakeWriter);
  // The inner cast turns the holder into its raw base pointer; the outer one then goes down to the
  // fake, whose extra fields the checks need.
  auto* fakeWriter = static_cast<FakeWriter*>(static_cast<RR_ImageWriter*>(writer));
  tagRECT rect{1, 2, 3, 5};
  SmartPtr<RR_Image> copy = image->Copy(&rect, writer);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(fakeWriter->complete);
  EXPECT_EQ(fakeWriter->GetImageWidth(), 2);
  EXPECT_EQ(fakeWriter->GetImageHeight(), 3);
  EXPECT_EQ(fakeWriter->GetXResolution(), 72.f);
  const Bytes expected = {pixels[7], pixels[8], pixels[10], pixels[11], pixels[13], pixels[14]};
  EXPECT_EQ(fakeWriter->written, expected);
  EXPECT_EQ(copy->GetInputRowPointer(0), nullptr); // written, never read
}

// Failures on the reading side, on the writing side and at the final completion all end in a null
// result. The row in a message is the source row: with top 2, a failure at row 1 is reported even
// though that row is not copied, because a streamed source has to be read through the rows above
// the rectangle.
TEST(RedEyeCopy, FailuresDeleteTheResultWithTheRowMessage) {
  struct Case {
    const char* name;
    int readerFailsAt;
    int writerFailsAt;
    // The writer accepts all rows but fails to finish the file. This surfaces as a failed output
    // row at the last row, 3 of the 4, with the same text as a refused row.
    bool completionFails;
    int top;
    const char* message;
  };
  const Case cases[] = {
      {"row above the rectangle", 1, -1, false, 2, "RR_RGBImage::Copy>> failed GetInputRowPointer at row 1\n"},
      {"row of the rectangle", 3, -1, false, 2, "RR_RGBImage::Copy>> failed GetInputRowPointer at row 3\n"},
      {"row not taken", -1, 1, false, 0, "RR_RGBImage::Copy>> failed GetOutputRowPointer at row 1\n"},
      {"file not completed", -1, -1, true, 0, "RR_RGBImage::Copy>> failed GetOutputRowPointer at row 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* reader = new FakeReader(2, 4, Ovk_RGB, RowPattern(2, 4, 3));
    reader->failAtRow = c.readerFailsAt;
    SmartPtr<RR_Image> image = StreamedImage<RR_RGBImage>(reader, 1);
    bool destroyed = false;
    auto* writer = new FakeWriter;
    writer->destroyed = &destroyed;
    writer->failAtRow = c.writerFailsAt;
    writer->failCompletion = c.completionFails;
    tagRECT rect{0, c.top, 2, 4};
    SmartPtr<RR_Image> copy;
    // The writer is handed over without a holder in the test, so the failed result takes it along
    // when it is deleted. The pointer must not be used after this call; the flag outside tells
    // what happened to it.
    EXPECT_EQ(Printed([&] { copy = image->Copy(&rect, writer); }), c.message);
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(destroyed); // the deleted result released its writer
  }
}

// operator>> answers 1 for a finished file and 0 for a failure. It sets the writer up from the
// image, as the colour type and the resolution show, then passes the rows on in order.
TEST(RedEyeWrite, WritesEveryRowAndReportsEachFailure) {
  const Bytes pixels = RowPattern(3, 4, 3);
  SmartPtr<RR_Image> image = MemoryImage<RR_LHCImage>(3, 4, pixels);
  // This writer lives on the stack, so no holder may ever be the last to release it: that would
  // delete an object that was not created with new.
  FakeWriter writer;
  EXPECT_EQ(*image >> &writer, 1);
  EXPECT_TRUE(writer.complete);
  EXPECT_EQ(writer.written, pixels);
  EXPECT_EQ(writer.GetImageColor(), Ovk_LHC);
  EXPECT_EQ(writer.GetYResolution(), 96.f);

  // Each case pairs a source image with one fault. In the last one the source is itself bound to a
  // writer and has no readable rows, so the copy stops at row 0 although the target is in order.
  struct Case {
    std::function<SmartPtr<RR_Image>()> make;
    int failOpen, failAtRow;
    bool nullWriter;
    const char* message;
  };
  const Case cases[] = {
      {[] { return MemoryImage<RR_RGBImage>(2, 2, RowPattern(2, 2, 3)); }, 0, -1, true,
       "a NULL RR_ImageWriter was passed to operator >>!\n"},
      {[] { return MemoryImage<RR_GRAYImage>(2, 2, RowPattern(2, 2, 1)); }, 0, -1, true,
       "a NULL RR_ImageWriter was passed to RR_GRAYImage operator >>!\n"},
      {[] { return MemoryImage<RR_GRAYImage>(2, 2, RowPattern(2, 2, 1)); }, 1, -1, false,
       "RR_GRAYImage operator>> Cannot open output RR_Image file <fake>\n"},
      {[] { return MemoryImage<RR_CMYKImage>(2, 2, RowPattern(2, 2, 4)); }, 1, -1, false,
       "RR_CMYKImage operator>> cannot open output RR_Image file <fake>\n"},
      {[] { return MemoryImage<RR_RGBImage>(2, 2, RowPattern(2, 2, 3)); }, 0, 1, false,
       "RR_RGBImage operator>> error writing output row 1\n"},
      {[] { return SmartPtr<RR_Image>(new RR_LHCImage(2, 2, 0, 0, new FakeWriter)); }, 0, -1, false,
       "RR_LHCImage operator>> failed GetInputRowPointer at row 0\n"},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> source = c.make();
    FakeWriter target;
    target.failOpen = c.failOpen;
    target.failAtRow = c.failAtRow;
    // Starting at -1 makes sure that the 0 checked below came from the operator.
    int result = -1;
    EXPECT_EQ(Printed([&] { result = *source >> (c.nullWriter ? nullptr : &target); }), c.message);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(target.IsFileOpen()); // an unfinished file is not left open
  }
}

// The single channels give 76 + 149 + 28 = 253, yet white must give 255, so rounding has to happen
// once, after the sum. Weights of 77, 150 and 29 over 256, rounded down, reproduce the table:
// 0x123456 gives (18 * 77 + 52 * 150 + 86 * 29) / 256 = 11680 / 256 = 45.
TEST(RedEyePixels, GreyStoresTheLuminanceOfTheColour) {
  struct Case {
    unsigned color;
    unsigned char grey;
  };
  const Case cases[] = {{0xFFFFFF, 255}, {0x000000, 0}, {0xFF0000, 76}, {0x00FF00, 149},
                        {0x0000FF, 28},  {0x808080, 128}, {0x123456, 45}};
  RR_GRAYImage image(2, 2, 0, 0, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(image.SetPixelColor(1, 1, c.color), 1);
    EXPECT_EQ(image.GetPixelGrayscale(1, 1), c.grey) << std::hex << c.color;
    // Multiplying by 0x010101 puts the grey into all three channels, so 76 (0x4C) reads back as
    // 0x4C4C4C. The colour first stored is not recoverable.
    EXPECT_EQ(image.GetPixelColor(1, 1), c.grey * 0x010101u);
  }
  EXPECT_EQ(image.SetPixelGrayscale(0, 1, 17), 1);
  EXPECT_EQ(image.GetPixelColor(0, 1), 0x111111u);
  // Outside the image: nothing written, no message.
  EXPECT_EQ(Printed([&] {
              EXPECT_EQ(image.SetPixelColor(2, 0, 0), 0);
              EXPECT_EQ(image.SetPixelGrayscale(0, 2, 0), 0);
              // 0xFFFFFFFF lies outside the 24-bit colours and can be told from a real pixel. The
              // 255 from GetPixelGrayscale cannot: it is also the value of white.
              EXPECT_EQ(image.GetPixelColor(0, 2), 0xFFFFFFFFu);
              EXPECT_EQ(image.GetPixelGrayscale(2, 0), 255);
            }),
            "");
}

// Positions are row, then column, while the constructor takes width, then height. Return codes
// differ by class: RGB answers 0 for a stored pixel, -1 for a position outside and -2 for a row it
// cannot get, whereas GRAY answers 1 for success and 0 for a position outside.
TEST(RedEyePixels, RgbPacksRedGreenBlueAndRefusesOutsidePositions) {
  RR_RGBImage image(3, 2, 0, 0, nullptr);
  EXPECT_EQ(image.SetPixelColor(1, 2, 0x123456), 0);
  // Column 2 starts 2 * 3 = 6 bytes into its row. Red comes first in memory and sits in the
  // highest of the three colour bytes of the packed value.
  const unsigned char* pixel = image.GetInputRowPointer(1) + 6;
  EXPECT_EQ(pixel[0], 0x12);
  EXPECT_EQ(pixel[1], 0x34);
  EXPECT_EQ(pixel[2], 0x56);
  EXPECT_EQ(image.GetPixelColor(1, 2), 0x123456u);
  EXPECT_EQ(image.GetPixelColor(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(image.SetPixelColor(2, 0, 0), -1);
  EXPECT_EQ(image.SetPixelColor(0, 3, 0), -1);

  RR_RGBImage streamed(3, 2, 0, 0, new FakeWriter); // rows never readable
  EXPECT_EQ(Printed([&] { EXPECT_EQ(streamed.SetPixelColor(0, 0, 1), -2); }),
            "RR_RGBImage::SetPixelColor>> failed GetInputRowPointer at row 0\n");
  EXPECT_EQ(Printed([&] { EXPECT_EQ(streamed.GetPixelColor(1, 0), 0xFFFFFFFFu); }),
            "RR_RGBImage::GetPixelColor>> failed GetInputRowPointer at row 1\n");

  RR_CMYKImage cmyk(2, 2, 0, 0, nullptr);
  EXPECT_EQ(cmyk.GetPixelColor(0, 0), 0u);
  EXPECT_EQ(cmyk.SetPixelColor(0, 0, 0xFFFFFF), 0);
}

// Question marks replace the numbers both for positions outside the image and for rows that cannot
// be read, as in the images bound to a writer. The caller provides the text buffer, so the length
// of the longest text matters: four CMYK values of 255 take 30 characters plus the terminator.
TEST(RedEyePixels, PixelInfoTexts) {
  struct Case {
    std::function<SmartPtr<RR_Image>()> make;
    unsigned row, col;
    const char* text;
  };
  // Three pixels: lowest, highest and a middle one. The bytes are scaled to 0..100, -180..180 and
  // 0..133, with fractions dropped: 100 * 100 / 255 = 39.2 gives 39, 127 * 360 / 255 - 180 = -0.7
  // gives 0, and 40 * 133 / 255 = 20.9 gives 20.
  const Bytes lhc = {0, 0, 0, 255, 255, 255, 100, 127, 40};
  const Case cases[] = {
      {[] { return MemoryImage<RR_RGBImage>(1, 1, {1, 22, 255}); }, 0, 0, "R: 1, G: 22, B: 255"},
      {[] { return MemoryImage<RR_GRAYImage>(2, 1, {0, 200}); }, 0, 1, "I: 200"},
      {[] { return MemoryImage<RR_CMYKImage>(1, 1, {255, 255, 255, 255}); }, 0, 0,
       "C: 255, M: 255, Y: 255, K: 255"},
      {[&] { return MemoryImage<RR_LHCImage>(3, 1, lhc); }, 0, 0, "L: 0, H: -180, C: 0"},
      {[&] { return MemoryImage<RR_LHCImage>(3, 1, lhc); }, 0, 1, "L: 100, H: 180, C: 133"},
      {[&] { return MemoryImage<RR_LHCImage>(3, 1, lhc); }, 0, 2, "L: 39, H: 0, C: 20"},
      {[] { return MemoryImage<RR_RGBImage>(1, 1, {1, 2, 3}); }, 1, 0, "R: ?, G: ?, B: ?"},
      {[] { return MemoryImage<RR_GRAYImage>(1, 1, {1}); }, 0, 1, "I: ?"},
      {[] { return SmartPtr<RR_Image>(new RR_CMYKImage(1, 1, 0, 0, new FakeWriter)); }, 0, 0,
       "C: ?, M: ?, Y: ?, K: ?"},
      {[] { return SmartPtr<RR_Image>(new RR_LHCImage(1, 1, 0, 0, new FakeWriter)); }, 0, 0,
       "L: ?, H: ?, C: ?"},
  };
  for (const Case& c : cases) {
    // The 8 bytes past the field are filled with a marker, so a text written too far overwrites it
    // instead of other memory and is noticed below.
    char info[kPixelInfoBytes + 8];
    std::memset(info, '#', sizeof info);
    c.make()->GetPixelInfo(c.row, c.col, info);
    EXPECT_STREQ(info, c.text);
    EXPECT_EQ(info[kPixelInfoBytes], '#'); // nothing beyond the field
  }
}

TEST(RedEyeClasses, DescriptionTypeSamplesAndGammaTable) {
  struct Case {
    std::function<RR_Image*()> make;
    const char* description;
    int type, samples;
  };
  const Case cases[] = {
      {[] { return new RR_RGBImage(2, 3, 0, 0, nullptr); }, "24-bit RGB color", Ovk_RGB, 3},
      {[] { return new RR_GRAYImage(2, 3, 0, 0, nullptr); }, "8-bit Gray level", Ovk_GRAY, 1},
      {[] { return new RR_CMYKImage(2, 3, 0, 0, nullptr); }, "32-bit CMYK color", Ovk_CMYK, 4},
      {[] { return new RR_LHCImage(2, 3, 0, 0, nullptr); }, "24-bit LHC color", Ovk_LHC, 3},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> image(c.make());
    EXPECT_STREQ(image->GetImageDescription(), c.description);
    EXPECT_EQ(image->GetImageType(), c.type);
    EXPECT_EQ(image->GetSamplesPerPixel(), c.samples);
    // Rows 0 and 2 are two rows apart, each 2 pixels wide, with no padding: 2 * 2 * 3 = 12 bytes
    // for RGB and 16 for CMYK.
    EXPECT_EQ(image->GetInputRowPointer(2) - image->GetInputRowPointer(0), 2 * 2 * c.samples);
  }
  OpenLHC lhc;
  const int index[] = {0, 1, 2, 3, 64, 128, 192, 255};
  // The values match 255 * (i / 255)^(1 / 2.2) rounded to nearest: entry 1 is 20.5 and becomes 21,
  // entry 128 is 186.4 and becomes 186. The low entries are sampled densely because the curve is
  // steepest there.
  const int value[] = {0, 21, 28, 34, 136, 186, 224, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lhc.gamma_lut[index[i]], value[i]) << index[i];
}

// A failed allocation in the constructor prints a message but still leaves an object, so callers
// have to check the rows and not just the pointer. Copy without a rectangle means the whole image,
// here top 0, left 0, bottom 4, right 0, which is empty and refused like an explicit empty one.
TEST(RedEyeClasses, AZeroSizedImageHasNoRows) {
  SmartPtr<RR_Image> image;
  EXPECT_EQ(Printed([&] { image = new RR_GRAYImage(0, 4, 0, 0, nullptr); }),
            "RR_GRAYImage constructor>> failed allocating RAMBuffer for RAMImageData object!\n");
  EXPECT_EQ(image->GetInputRowPointer(0), nullptr);
  SmartPtr<RR_Image> copy;
  EXPECT_EQ(Printed([&] { copy = image->Copy(nullptr, nullptr); }),
            "RR_GRAYImage::Copy>> invalid rectangle spec (0,0,4,0)\n");
  EXPECT_EQ(copy, nullptr);
}

// Converting to the space an image already has must not hand back the same pixels. Clearing a
// pixel in the copy and comparing the source with its original bytes shows that the two share no
// buffer.
TEST(RedEyeClasses, SameSpaceConversionsAreIndependentCopies) {
  const Bytes pixels = RowPattern(3, 2, 3);
  SmartPtr<RR_Image> image = MemoryImage<RR_RGBImage>(3, 2, pixels);
  SmartPtr<RR_Image> copy = image->ToRGB(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetInputRowPointer(0), image->GetInputRowPointer(0));
  copy->SetPixelColor(0, 0, 0);
  EXPECT_EQ(PixelsOf(*image), pixels);
  EXPECT_NE(SmartPtr<RR_Image>(new RR_GRAYImage(1, 1, 0, 0, nullptr))->ToGRAY(nullptr), nullptr);
  EXPECT_NE(SmartPtr<RR_Image>(new RR_CMYKImage(1, 1, 0, 0, nullptr))->ToCMYK(nullptr), nullptr);
  EXPECT_NE(SmartPtr<RR_Image>(new RR_LHCImage(1, 1, 0, 0, nullptr))->ToLHC(nullptr), nullptr);
}

// Unsupported calls return null, or 0 for PageAnalProc, and most explain themselves in a message.
// The hints differ by operation: KIThresholding on CMYK names GRAY or LHC, TextEnhBackgndRmv names
// RGB. The last case covers Rotate and Scale2Size, which refuse without printing anything.
TEST(RedEyeClasses, UnsupportedOperationsAnswerWithTheirHint) {
  SmartPtr<RR_Image> gray(new RR_GRAYImage(1, 1, 0, 0, nullptr));
  SmartPtr<RR_Image> cmyk(new RR_CMYKImage(1, 1, 0, 0, nullptr));
  SmartPtr<RR_Image> lhc(new RR_LHCImage(1, 1, 0, 0, nullptr));
  SmartPtr<RR_Image> out0, out1;
  struct Case {
    std::function<bool()> call; // true when the answer is null or 0
    const char* message;
  };
  const Case cases[] = {
      {[&] { return lhc->PartialDotErrorDiffusion("m", "t", nullptr) == nullptr; },
       "PartialDotErrorDiffusion cannot be performed on LHC images!\n Hint: convert the RR_Image to RGB!\n\n"},
      {[&] { return cmyk->KIThresholding(3, nullptr) == nullptr; },
       "No implementation of KIThresholding on CMYK color space!\n Hint: convert the RR_Image to GRAY or LHC!\n\n"},
      {[&] { return cmyk->HistogramEq(nullptr) == nullptr; },
       "No implementation of HistogramEq on CMYK color space!\n Hint: convert the RR_Image to GRAY!\n\n"},
      {[&] { return cmyk->EdgeDetect(nullptr) == nullptr; },
       "No implementation of EdgeDetect on CMYK color space!\n Hint: convert the RR_Image to GRAY!\n\n"},
      {[&] { return cmyk->TextEnhBackgndRmv(1, 2, 3, nullptr) == nullptr; },
       "No implementation of TextEnhBackgndRmv on CMYK color space!\n Hint: convert the RR_Image to RGB!\n\n"},
      {[&] { return lhc->TextEnhBackgndRmv(1, 2, 3, nullptr) == nullptr; },
       "No implementation of TextEnhBackgndRmv on LHC color space!\n Hint: convert the RR_Image to RGB!\n\n"},
      {[&] { return cmyk->PageAnalProc(0, 0, 0, 0, 0, 0, out0, out1, nullptr, nullptr) == 0; },
       "No implementation of PageAnalProc on CMYK color space!\n Hint: convert the RR_Image to RGB!\n\n"},
      {[&] { return lhc->PageAnalProc(0, 0, 0, 0, 0, 0, out0, out1, nullptr, nullptr) == 0; },
       "No implementation of PageAnalProc on LHC color space!\n Hint: convert the RR_Image to RGB!\n\n"},
      {[&] { return gray->AutoContrastAdj(nullptr) == nullptr; },
       "This algorithm is not defined on this RR_Image format yet\n"},
      {[&] { return gray->AutoLevelAdj(nullptr, 1) == nullptr; },
       "This algorithm is not defined on this RR_Image format yet\n"},
      {[&] { return cmyk->AutoContrastAdj(nullptr) == nullptr; },
       "This algorithm is not defined on this RR_Image format yet\n"},
      {[&] { return cmyk->AutoLevelAdj(nullptr, 0) == nullptr; },
       "This algorithm is not defined on this RR_Image format yet\n"},
      {[&] { return cmyk->Rotate(90) == nullptr && gray->Scale2Size(2, 2) == nullptr; }, ""},
  };
  for (const Case& c : cases) {
    bool refused = false;
    // The call runs inside Printed so that its message is captured, and its answer is passed out
    // through the flag, which starts as false so that a missing refusal fails the check.
    EXPECT_EQ(Printed([&] { refused = c.call(); }), c.message);
    EXPECT_TRUE(refused) << c.message;
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
