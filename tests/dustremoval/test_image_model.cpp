// The pixel store and the image base: allocation rules, crops and
// duplicates, shared stores, and loading from a reader that fails rows.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>

#include "Fixtures.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::MakeImage;
using test::PixelsOf;
using test::StoreOfImage;

// A refused request leaves the store empty, so the same object can go through three refusals and
// still take the 3 x 4 x 2 allocation. The arguments are samples per pixel, width and height, in
// that order.
TEST(ImageData, AllocatesOnlyAnEmptyStoreOfPositiveSize) {
  ImageData store;
  EXPECT_EQ(store.AllocMemory(3, 0, 2), 0);
  EXPECT_EQ(store.AllocMemory(3, 2, -1), 0);
  EXPECT_EQ(store.AllocMemory(INT_MAX, INT_MAX, INT_MAX), 0); // product beyond size_t
  EXPECT_EQ(store.data, nullptr);
  ASSERT_EQ(store.AllocMemory(3, 4, 2), 1);
  EXPECT_EQ(store.m_width, 4);
  EXPECT_EQ(store.m_height, 2);
  EXPECT_EQ(store.m_samplesPerPixel, 3);
  // The store now owns a buffer, so even a smaller request is turned down and the sizes of the
  // first allocation stay in force.
  EXPECT_EQ(store.AllocMemory(1, 1, 1), 0);
  EXPECT_EQ(store.m_width, 4);
}

TEST(ImageData, ReallocationKeepsBytesAndSkipsNoChange) {
  ImageData store;
  ASSERT_EQ(store.AllocMemory(1, 4, 2), 1);
  for (int i = 0; i < 8; ++i) store.data[i] = static_cast<unsigned char>(i);
  unsigned char* before = store.data;
  // Asking for the geometry already held counts as success and keeps the same buffer, so pointers
  // into it stay good.
  EXPECT_EQ(store.ReAllocMemory(1, 4, 2), 1);
  EXPECT_EQ(store.data, before);
  // The one-argument form changes only the samples per pixel: 3 * 4 * 2 gives 24 bytes. The old 8
  // bytes stay packed at the front; they are not spread out to the new pixel positions.
  ASSERT_EQ(store.ReAllocMemory(3), 1);
  EXPECT_EQ(store.ByteCount(), 24u);
  EXPECT_EQ(Bytes(store.data, store.data + 8), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(store.ReAllocMemory(0), 0);
  EXPECT_EQ(store.m_samplesPerPixel, 3);
}

TEST(ImageData, CropPacksTheRectangleToTheStart) {
  ImageData store;
  ASSERT_EQ(store.AllocMemory(2, 4, 3), 1);
  for (int i = 0; i < 24; ++i) store.data[i] = static_cast<unsigned char>(i);
  // The order is left, top, right, bottom, with right and bottom exclusive. A row takes 4 * 2 = 8
  // bytes, so the crop starts at byte 8 + 2 = 10 in row 1 and at 16 + 2 = 18 in row 2.
  common::tagRECT roi = {1, 1, 3, 3};
  ASSERT_EQ(store.CropData(roi), 1);
  EXPECT_EQ(store.m_width, 2);
  EXPECT_EQ(store.m_height, 2);
  EXPECT_EQ(Bytes(store.data, store.data + 8), (Bytes{10, 11, 12, 13, 18, 19, 20, 21}));
}

TEST(ImageDataDeathTest, CropOutsideTheImageIsAProgrammingError) {
  ImageData store;
  ASSERT_EQ(store.AllocMemory(1, 4, 3), 1);
  // Each rectangle breaks one check: zero width, right edge 5 in a width of 4, bottom edge 4 in a
  // height of 3.
  common::tagRECT empty = {2, 0, 2, 3}, wide = {0, 0, 5, 3}, low = {0, 1, 4, 4};
  EXPECT_DEATH(store.CropData(empty), "roi.right>roi.left");
  EXPECT_DEATH(store.CropData(wide), "roi.left>=0 && roi.right<=m_width");
  EXPECT_DEATH(store.CropData(low), "roi.top>=0 && roi.bottom<=m_height");
}

TEST(ImageData, DuplicateIsAnIndependentStoreWithNoHolder) {
  ImageData store;
  ASSERT_EQ(store.AllocMemory(1, 3, 2), 1);
  for (int i = 0; i < 6; ++i) store.data[i] = static_cast<unsigned char>(10 + i);
  std::snprintf(store.m_name, sizeof store.m_name, "frame");
  std::snprintf(store.m_descrip, sizeof store.m_descrip, "8-bit Gray level");
  store.m_xres = 300;
  store.m_yres = 150;
  // The copy starts with a count of zero, so no image will release it and the caller has to delete
  // it.
  std::unique_ptr<ImageData> copy(store.Duplicate(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getRefCount(), 0);
  EXPECT_NE(copy->data, store.data);
  EXPECT_EQ(Bytes(copy->data, copy->data + 6), Bytes(store.data, store.data + 6));
  EXPECT_STREQ(copy->m_name, "frame");
  EXPECT_STREQ(copy->m_descrip, "8-bit Gray level");
  EXPECT_EQ(copy->m_xres, 300);
  EXPECT_EQ(copy->m_yres, 150);
  EXPECT_EQ(copy->m_bytesPerSample, 1);

  // Columns 1 and 2 of the rows 10 11 12 and 13 14 15 are copied. The second rectangle ends at
  // column 4 of 3, which here yields null, whereas CropData ends the process.
  common::tagRECT right = {1, 0, 3, 2}, outside = {2, 0, 4, 2};
  copy.reset(store.Duplicate(&right));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_width, 2);
  EXPECT_EQ(Bytes(copy->data, copy->data + 4), (Bytes{11, 12, 14, 15}));
  EXPECT_EQ(store.Duplicate(&outside), nullptr);
}

TEST(Image, ASharedStoreDiesWithTheLastImage) {
  auto first = std::make_unique<test::Open<GRAYImage>>();
  auto second = std::make_unique<test::Open<RGBImage>>();
  ASSERT_EQ(first->AllocMemory(1, 2, 2), 1);
  // This plain pointer does not add to the count, so it must not be used once both images are
  // gone.
  ImageData* store = first->imdata;
  second->imdata = store;
  EXPECT_EQ(store->getRefCount(), 2);
  first.reset();
  EXPECT_EQ(store->getRefCount(), 1);
  EXPECT_EQ(second->GetWidth(), 2);
  second.reset(); // the store goes with it (the sanitizer build checks for leaks)
}

TEST(Image, DescriptionAndNameAreBoundedCopies) {
  GRAYImage image;
  EXPECT_STREQ(image.GetImageDescription(), "8-bit Gray level");
  const std::string longText(400, 'd');
  image.SetImageDescription(longText.c_str());
  EXPECT_EQ(std::string(image.GetImageDescription()), longText.substr(0, 255));
  image.SetImageName(longText.c_str());
  EXPECT_EQ(std::string(image.GetImageName()).size(), 119u);
}

// A reader of a given image that fails the rows it is told to.
class ScriptedReader : public ImageReader {
public:
  // LoadImage is called without OpenInputFile in these tests, so the size and colour fields have
  // to be set here.
  ScriptedReader(int width, int height, std::set<int> failing) : failing_(failing) {
    m_width = width;
    m_height = height;
    m_samplesPerPixel = 1;
    m_colorSpace = GRAY;
  }
  Image* ReadImage() override { return nullptr; }
  int OpenInputFile(const char*) override { return 1; }
  void CloseInputFile() override {}
  int ReadNextRow(unsigned char* data) override {
    // The row number advances on failure too, so a failed row is never retried and the next call
    // delivers the one after it.
    const int row = m_next_row++;
    if (failing_.count(row)) {
      // If the load kept this byte, the pixel comparison would show it.
      data[0] = 0xEE; // a half-written row
      return 0;
    }
    for (int x = 0; x < m_width; ++x) data[x] = static_cast<unsigned char>(row * 10 + x);
    return 1;
  }

private:
  std::set<int> failing_;
};

// With four rows, rows 2 and 3 may fail. Each is filled from the row above in the image, so when
// both fail they both end up as row 1: 10, 11. A failure at row 1 stops the load at once, with one
// message.
TEST(Image, LoadToleratesFailuresInTheLastTwoRowsOnly) {
  const struct {
    std::set<int> failing;
    int result;
    Bytes pixels;
    std::string printed;
  } cases[] = {
      {{}, 1, {0, 1, 10, 11, 20, 21, 30, 31}, ""},
      {{3}, 1, {0, 1, 10, 11, 20, 21, 20, 21}, "error reading image data at row 3\n"},
      {{2, 3}, 1, {0, 1, 10, 11, 10, 11, 10, 11},
       "error reading image data at row 2\nerror reading image data at row 3\n"},
      {{1}, 0, {}, "error reading image data at row 1\n"},
  };
  for (const auto& c : cases) {
    GRAYImage image;
    ASSERT_EQ(image.AllocMemory(1, 2, 4), 1);
    // The reader counts its rows and cannot rewind, so every case needs a new one.
    ScriptedReader reader(2, 4, c.failing);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(image.LoadImage(&reader), c.result);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    if (c.result) {
      EXPECT_EQ(PixelsOf(image), c.pixels);
    }
  }
}

TEST(Image, LoadRefusesNoReaderAndReadersOfAnotherSize) {
  GRAYImage image;
  ASSERT_EQ(image.AllocMemory(1, 2, 2), 1);
  EXPECT_EQ(image.LoadImage(nullptr), 0);
  ScriptedReader wider(3, 2, {});
  EXPECT_EQ(image.LoadImage(&wider), 0);
  GRAYImage single;
  ASSERT_EQ(single.AllocMemory(1, 2, 1), 1);
  ScriptedReader failing(2, 1, {0});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(single.LoadImage(&failing), 1); // the only row is one of the last two
  ::testing::internal::GetCapturedStderr();
  // There is no row above to repeat, so the row is zeroed and the half-written 0xEE is gone.
  EXPECT_EQ(PixelsOf(single), (Bytes{0, 0}));
}

TEST(Image, CropAndAllocMemoryForwardToTheStore) {
  auto image = MakeImage<RGBImage>(2, 2, 3, test::Pattern(2, 2, 3));
  ASSERT_NE(image, nullptr);
  const Bytes before = PixelsOf(*image);
  common::tagRECT bottom = {0, 1, 2, 2};
  EXPECT_EQ(image->Crop(bottom), 1);
  // A row is 2 * 3 = 6 bytes, so keeping only the lower row leaves the bytes from 6 on.
  EXPECT_EQ(PixelsOf(*image), Bytes(before.begin() + 6, before.end()));
  EXPECT_EQ(image->AllocMemory(3, 1u << 31, 1), 0);
}

} // namespace
} // namespace dustremoval
} // namespace tessal
