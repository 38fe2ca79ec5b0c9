// Image records: allocation with borders and row tables, release and
// ownership, colour and band images, type codes, the region mask, rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::ColourImage;
using test::FailingAllocation;
using test::FloatImage;
using test::Take;

struct ShapeCase {
  int w, h, border;
  const char* error; // null: accepted
};

// Borders from 0 to 64 are accepted, and so are empty images, which still get a row table. The
// case of width -1 with border 99 is wrong twice and fixes the order of the checks: the dimensions
// are reported, not the border.
TEST(ImageAllocation, ChecksDimensionsBeforeTheBorder) {
  const ShapeCase cases[] = {
      {3, 2, 64, nullptr},
      {0, 0, 0, nullptr},
      {0, 5, 2, nullptr},
      {3, 2, 65, "Invalid border size."},
      {3, 2, -1, "Invalid border size."},
      {-1, 2, 99, "Invalid image dimensions."},
      {3, -1, 0, "Invalid image dimensions."},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " border " << c.border);
    VP_STRUCT_FIMG f{};
    VP_STRUCT_BIMG b{};
    const test::Failure ff = Take(vp_alloc_fimg(&f, c.w, c.h, c.border));
    const test::Failure fb = Take(vp_alloc_bimg(&b, c.w, c.h, c.border));
    if (c.error == nullptr) {
      EXPECT_FALSE(ff.failed());
      EXPECT_FALSE(fb.failed());
      EXPECT_NE(f.ptr, nullptr);
      EXPECT_NE(b.ptr, nullptr);
    } else {
      EXPECT_EQ(ff.text(), c.error);
      EXPECT_EQ(ff.code(), VP_ERR_OTHER);
      EXPECT_EQ(fb.text(), c.error);
      EXPECT_EQ(f.ptr, nullptr);
    }
    // This runs for the rejected shapes as well, so releasing a record whose allocation failed has
    // to succeed.
    EXPECT_OK(vp_free_fimg(&f));
    EXPECT_OK(vp_free_bimg(&b));
  }
}

TEST(ImageAllocation, FillsTheRecordAndAddressesTheWholeBorder) {
  VP_STRUCT_FIMG f{};
  // A stale value in the record shows that the allocation resets fields it was not asked about.
  f.border_type_hor = 7;
  EXPECT_OK(vp_alloc_fimg(&f, 5, 3, 2));
  EXPECT_EQ(f.w, 5);
  EXPECT_EQ(f.h, 3);
  EXPECT_EQ(f.type, VP_IMGTYPE_FLOAT);
  EXPECT_EQ(f.border_size, 2);
  EXPECT_EQ(f.contiguous, 1);
  EXPECT_EQ(f.free, nullptr);
  EXPECT_EQ(f.userdata, nullptr);
  EXPECT_EQ(f.border_type_hor, 0);
  // Every addressable pixel is writable (the sanitizer build checks it).
  for (int y = -2; y < 5; ++y)
    for (int x = -2; x < 7; ++x) f.ptr[y][x] = static_cast<float>(x + 10 * y);
  // The last addressable pixel is column 5 + 2 - 1 = 6 of row 3 + 2 - 1 = 4, which holds 6 + 10 *
  // 4.
  EXPECT_EQ(f.ptr[4][6], 46.0f);
  EXPECT_OK(vp_free_fimg(&f));

  VP_STRUCT_BIMG b{};
  // With the largest border a single pixel can be indexed from -64 to 64 in both directions.
  EXPECT_OK(vp_alloc_bimg(&b, 1, 1, 64));
  EXPECT_EQ(b.type, VP_IMGTYPE_UINT8);
  b.ptr[-64][-64] = 1;
  b.ptr[64][64] = 2;
  EXPECT_OK(vp_free_bimg(&b));
}

TEST(ImageAllocation, RowTableOverACallersBlock) {
  // Width 3, height 2, border 1, 4-byte pixels: rows of 20 bytes, row -1
  // starting 4 bytes into the block.
  std::vector<unsigned char> block(5 * 4 * 4);
  // The returned pointer is already moved on by the border, so that ptr[0] is the first image row
  // and ptr[-1] the border row above it. A row takes (3 + 2 * 1) * 4 = 20 bytes.
  void** ptr = vp_alloc_img_ptrs(3, 2, 1, 4, block.data());
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(ptr[-1]), block.data() + 4);
  for (int y = -1; y < 3; ++y)
    EXPECT_EQ(static_cast<unsigned char*>(ptr[y]) - static_cast<unsigned char*>(ptr[-1]), 20 * (y + 1));
  EXPECT_EQ(static_cast<unsigned char*>(ptr[-1]) - 4, block.data()); // ptr[-1][-1]
  // The allocation begins at the entry for row -1, so the border has to be taken off the pointer
  // again before it is freed.
  MemFree(ptr - 1);

  // Here the caller supplies the table, and its entry 0 stands for row -1. The table needs height
  // + 2 * border = 4 entries, and entry 3 is row 2, three rows of 20 bytes further on.
  void* table[4];
  vp_init_img_ptrs(table, 3, 2, 1, 4, block.data());
  EXPECT_EQ(static_cast<unsigned char*>(table[3]), block.data() + 4 + 60);
}

TEST(ImageAllocation, SizesThatOverflowAreOutOfMemory) {
  // INT_MAX + 2 * 64 no longer fits an int, and the product of both sides and the pixel size
  // exceeds 64 bits. The size must be checked before it wraps to a smaller number that an
  // allocator might grant.
  EXPECT_EQ(vp_alloc_img(INT_MAX, INT_MAX, 64, 8), nullptr);
  EXPECT_EQ(vp_alloc_img(-1, 2, 0, 4), nullptr);
  VP_STRUCT_FIMG f{};
  // These dimensions are not negative, so they pass the shape check and the failure is reported as
  // lack of memory.
  const test::Failure failure = Take(vp_alloc_fimg(&f, INT_MAX, INT_MAX, 64));
  EXPECT_EQ(failure.code(), VP_ERR_MALLOC_FAILED);
  EXPECT_EQ(failure.text(), "Out of memory.");
  EXPECT_EQ(f.ptr, nullptr);
}

TEST(ImageAllocation, FailedTableReleasesTheBlock) {
  // The second allocation is the row table; LeakSanitizer checks the block.
  FailingAllocation failing(1);
  // The number given to FailingAllocation counts from 0: the pixel block succeeds and the table
  // fails.
  EXPECT_EQ(vp_alloc_img(4, 4, 1, 4), nullptr);
}

TEST(ImageAllocation, ThePeakCountsWhatWasHeldAtOnce) {
  // A reset sets the peak to what is held at that moment. The differences taken below therefore
  // leave out memory that other code still holds.
  TestResetPeakAllocation();
  const size_t start = TestPeakAllocationBytes();
  {
    FloatImage a(100, 100, 2), b(100, 100, 2);
  }
  const size_t both = TestPeakAllocationBytes() - start;
  // The side of 104 is 100 pixels plus a border of 2 on both sides. It is a lower bound because
  // the row tables count too.
  EXPECT_GE(both, 2 * 104u * 104u * sizeof(float));
  {
    FloatImage a(100, 100, 2);
  }
  EXPECT_EQ(TestPeakAllocationBytes() - start, both) << "the peak stays until the next reset";
  TestResetPeakAllocation();
  // Coming back to the starting value also shows that the images gave back everything they took.
  EXPECT_EQ(TestPeakAllocationBytes(), start);
}

TEST(BlockReuse, LargeBlocksComeBackZeroedWithoutRaisingThePeak) {
  constexpr size_t kLarge = size_t{8} << 20;
  TestResetPeakAllocation();
  const size_t start = TestPeakAllocationBytes();
  {
    // The inner scope ends the reuse before the last reset, which then has to find the kept blocks
    // released.
    const BlockReuse reuse;
    unsigned char* first = static_cast<unsigned char*>(MemAlloc(kLarge));
    ASSERT_NE(first, nullptr);
    // Filling the block with a pattern makes sure that the zeros found later were written when the
    // block was handed out again.
    std::memset(first, 0xA5, kLarge);
    MemFree(first);
    // The peak with one large block held. Reusing that block must not push the peak above this
    // value.
    const size_t once = TestPeakAllocationBytes();
    unsigned char* again = static_cast<unsigned char*>(MemAlloc(kLarge));
    EXPECT_EQ(again, first) << "the kept block is handed out again";
    EXPECT_TRUE(std::all_of(again, again + kLarge, [](unsigned char c) { return c == 0; }));
    std::memset(again, 0x5A, kLarge);
    MemFree(again);
    // The calloc form makes the same promise, so the pattern 0x5A must be gone from its result as
    // well.
    float* zeroed = static_cast<float*>(MemCalloc(kLarge / sizeof(float), sizeof(float)));
    EXPECT_TRUE(std::all_of(zeroed, zeroed + kLarge / sizeof(float), [](float v) { return v == 0.0f; }));
    MemFree(zeroed);
    // A much smaller request takes a fresh block; the kept one is let go
    // first, so that the two are never held together.
    void* half = MemAlloc(kLarge / 2);
    EXPECT_EQ(TestPeakAllocationBytes(), once);
    MemFree(half);
    EXPECT_EQ(TestPeakAllocationBytes(), once);
  }
  TestResetPeakAllocation();
  EXPECT_EQ(TestPeakAllocationBytes(), start) << "the kept blocks go back when the reuse ends";
}

TEST(BlockReuse, PlannedFailuresStillFail) {
  const BlockReuse reuse;
  // Leaves a block of exactly the requested size in reserve. The next request could be met without
  // a new allocation, and the planned failure must win all the same.
  MemFree(MemAlloc(size_t{8} << 20));
  FailingAllocation failing(0);
  EXPECT_EQ(MemAlloc(size_t{8} << 20), nullptr);
}

TEST(ImageRelease, IsIdempotentAndZeroesTheRecord) {
  VP_STRUCT_FIMG never{};
  // A zeroed record and a null pointer both count as already released.
  EXPECT_OK(vp_free_fimg(&never));
  EXPECT_OK(vp_free_fimg(nullptr));

  VP_STRUCT_FIMG f{};
  EXPECT_OK(vp_alloc_fimg(&f, 4, 4, 3));
  EXPECT_OK(vp_free_fimg(&f));
  EXPECT_EQ(f.ptr, nullptr);
  // The bitwise or is 0 only when each of the fields is 0.
  EXPECT_EQ(f.w | f.h | f.type | f.contiguous | f.border_size, 0);
  EXPECT_EQ(f.free, nullptr);
  EXPECT_EQ(f.userdata, nullptr);
  EXPECT_OK(vp_free_fimg(&f));
}

TEST(ImageRelease, RefusesWhileUserdataIsSet) {
  VP_STRUCT_BIMG b{};
  EXPECT_OK(vp_alloc_bimg(&b, 2, 2, 1));
  b.ptr[1][1] = 9;
  int owner = 0;
  b.userdata = &owner;
  // Keeps the table address to show that a refused release changes neither the pointer nor the
  // pixels.
  unsigned char** const table = b.ptr;
  const test::Failure failure = Take(vp_free_bimg(&b));
  EXPECT_EQ(failure.code(), VP_ERR_OTHER);
  EXPECT_EQ(failure.text(), "Userdata pointer is not NULL");
  EXPECT_EQ(b.ptr, table);
  EXPECT_EQ(b.ptr[1][1], 9);
  // Clearing the field lifts the refusal. Without this step the image would leak.
  b.userdata = nullptr;
  EXPECT_OK(vp_free_bimg(&b));
}

TEST(ImageRelease, TableOverACallersBlockLeavesTheBlock) {
  // The block holds (4 + 2) * (3 + 2) = 30 pixels, the image with its border of 1.
  std::vector<float> block(6 * 5, 1.5f);
  VP_STRUCT_FIMG f{};
  EXPECT_OK(vp_alloc_fimg_ptrs(&f, 4, 3, 1, block.data()));
  EXPECT_EQ(f.free, &vp_free_fimg_ptrs);
  EXPECT_EQ(f.ptr[-1] - 1, block.data());
  f.ptr[0][0] = 2.5f;
  // The general release follows the record's free function, which lets go of the table alone.
  // Width and height stay in the record, unlike after the release of an image that owns its
  // pixels.
  EXPECT_OK(vp_free_fimg(&f));
  EXPECT_EQ(f.ptr, nullptr);
  EXPECT_EQ(f.free, nullptr);
  EXPECT_EQ(f.w, 4);
  EXPECT_EQ(f.h, 3);
  // Pixel (0, 0) lies one row of 6 and one column into the block: 6 + 1 = 7.
  EXPECT_EQ(block[7], 2.5f);

  VP_STRUCT_BIMG b{};
  const test::Failure noArea = Take(vp_alloc_bimg_ptrs(&b, 4, 3, 1, nullptr));
  EXPECT_EQ(noArea.code(), VP_ERR_NULL_POINTER);
  EXPECT_EQ(noArea.text(), "NULL image struct or image area");
  // The pixels belong to the caller, so the row table is the first allocation of the call, number
  // 0.
  FailingAllocation failing(0);
  const test::Failure noTable = Take(vp_alloc_bimg_ptrs(&b, 4, 3, 1, block.data()));
  EXPECT_EQ(noTable.code(), VP_ERR_MALLOC_FAILED);
  EXPECT_EQ(noTable.text(), "Could not initialize pointers");
}

TEST(ImageType, PixelSizesAndColourCounts) {
  // The size is that of one element of a row table: a packed 0x42 pixel takes 3 bytes, while the
  // banded 0x242 takes 1 in each band, and both have 3 colours. Type 0x48 has no pixel size and
  // gives 0, yet its colours are still counted.
  const struct {
    VP_IMGTYPE type;
    int sizeofpel;
    int colours;
  } cases[] = {
      {0x42, 3, 3},  {0x242, 1, 3}, {0x44, 6, 3}, {0x22, 4, 4}, {6, 4, 1},    {0xA2, 2, 2},
      {0x2A2, 1, 2}, {0x282, 1, 3}, {7, 8, 1},    {0, 0, 1},    {0x48, 0, 3}, {0x662, 1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vp_imgtype_sizeofpel(c.type), c.sizeofpel) << std::hex << c.type;
    EXPECT_EQ(vp_imgtype_numberofcolors(c.type), c.colours) << std::hex << c.type;
  }
}

TEST(ColourImage, PackedImageIsOneBandRecord) {
  ColourImage img(4, 3, 2, 0x42);
  // A packed image is read through the same record layout as a single band, and its type and
  // release function are found there.
  const VP_STRUCT_IMG* packed = AsBandRecord(img.get());
  EXPECT_EQ(packed->type, 0x42);
  EXPECT_EQ(packed->contiguous, 1);
  EXPECT_EQ(packed->free, &vp_free_bandimg);
  EXPECT_EQ(packed->border_size, 2);
  EXPECT_EQ(packed->userdata, nullptr);
  img.packed8(-2, -2, 0) = 1;
  img.packed8(5, 4, 2) = 2; // last byte of the block
  // Rows lie 4 + 2 * 2 = 8 pixels of 3 bytes apart.
  EXPECT_EQ(static_cast<unsigned char*>(img->ptr[1]) - static_cast<unsigned char*>(img->ptr[0]), 8 * 3);
}

TEST(ColourImage, BandedImageHasOneRecordPerColour) {
  VP_STRUCT_COLORIMG img{};
  EXPECT_OK(vp_alloc_colorimg(&img, 5, 2, 1, 0x242));
  EXPECT_EQ(img.type, 0x242);
  EXPECT_EQ(img.contiguous, 0);
  EXPECT_EQ(img.free, &vp_free_colorimg);
  // The image's own pointer is an alias of the first band's table. It has to be cleared together
  // with that band on release, or it would point at freed memory.
  EXPECT_EQ(img.ptr, img.band[0].ptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(img.band[i].type, VP_IMGTYPE_UINT8);
    EXPECT_EQ(img.band[i].w, 5);
    EXPECT_EQ(img.band[i].free, &vp_free_bandimg);
  }
  // Three colours leave the fourth record empty.
  EXPECT_EQ(img.band[3].ptr, nullptr);
  EXPECT_OK(vp_free_colorimg(&img));
  EXPECT_EQ(img.ptr, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(img.band[i].ptr, nullptr);
  EXPECT_OK(vp_free_colorimg(&img));
}

TEST(ColourImage, FailedBandReleasesTheBandsBefore) {
  // Allocations 0-3 are bands 0 and 1 (block, table); 4 is band 2's block.
  VP_STRUCT_COLORIMG img{};
  {
    FailingAllocation failing(4);
    const test::Failure failure = Take(vp_alloc_colorimg(&img, 6, 6, 2, 0x242));
    EXPECT_EQ(failure.code(), VP_ERR_MALLOC_FAILED);
    EXPECT_EQ(failure.text(), "Out of memory.");
    // The failing band is reported once; undoing the earlier bands adds no error of its own.
    EXPECT_EQ(failure.codes.size(), 1u);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(img.band[i].ptr, nullptr) << i;
}

TEST(ColourImage, BandThatRefusesReleaseKeepsItsPixels) {
  VP_STRUCT_COLORIMG img{};
  EXPECT_OK(vp_alloc_colorimg(&img, 2, 2, 0, 0x242));
  int owner = 0;
  img.band[1].userdata = &owner;
  // The call succeeds although band 1 refuses. The refusal shows only in that band's pointer,
  // which stays set so that the band can be released later.
  EXPECT_OK(vp_free_colorimg(&img));
  EXPECT_EQ(img.band[0].ptr, nullptr);
  EXPECT_NE(img.band[1].ptr, nullptr);
  img.band[1].userdata = nullptr;
  // The second release meets bands 0 and 2 already empty and has to pass over them.
  EXPECT_OK(vp_free_colorimg(&img));
  EXPECT_EQ(img.band[1].ptr, nullptr);
}

TEST(ColourImage, ThreePlaneRecordKeepsItsPlanes) {
  VP_STRUCT_RGBIMG rgb;
  std::memset(&rgb, 0xAB, sizeof rgb);
  // Covers the three plane records as one run of bytes starting at r, which relies on their lying
  // next to each other in the struct.
  unsigned char planes[3 * sizeof(VP_STRUCT_BIMG)];
  std::memcpy(planes, &rgb.r, sizeof planes);
  rgb.userdata = nullptr;
  EXPECT_OK(vp_alloc_rgbimg(&rgb, 7, 5, 10));
  EXPECT_EQ(rgb.type, 0x42);
  // The planes hold nothing but the fill pattern here. Allocating the packed image must not write
  // to them.
  EXPECT_EQ(std::memcmp(planes, &rgb.r, sizeof planes), 0);
  EXPECT_EQ(AsBandRecord(AsColorRecord(&rgb))->border_size, 10);
  // The last colour byte of the last row: 7 * 3 - 1 = 20.
  rgb.ptr[4][20] = 3;
  EXPECT_OK(vp_free_rgbimg(&rgb));
  EXPECT_EQ(rgb.ptr, nullptr);

  VP_STRUCT_YUVIMG yuv{};
  EXPECT_OK(vp_alloc_yuvimg(&yuv, 3, 3, 1));
  EXPECT_EQ(yuv.type, 0x82);
  EXPECT_OK(vp_alloc_bimg(&yuv.y, 3, 3, 1));
  // Releasing the packed image leaves the planes alone, so whoever allocated a plane has to free
  // it separately.
  EXPECT_OK(vp_free_yuvimg(&yuv));
  EXPECT_NE(yuv.y.ptr, nullptr);
  EXPECT_OK(vp_free_bimg(&yuv.y));
}

TEST(ColourImage, BandsOverCallersBlocks) {
  std::vector<unsigned char> y(16, 1), u(16, 2), v(16, 3);
  void* area[3] = {y.data(), u.data(), v.data()};
  VP_STRUCT_COLORIMG img{};
  EXPECT_OK(vp_alloc_yuvimg_ptrs(&img, 4, 4, 0, area));
  EXPECT_EQ(img.type, 0x282);
  EXPECT_EQ(img.free, &vp_free_colorimg_ptrs);
  EXPECT_EQ(img.band[2].ptr[0], v.data());
  EXPECT_EQ(img.band[1].free, &vp_free_bandimg_ptrs);
  // Row 3, column 3 of a 4 wide band without border is byte 3 * 4 + 3 = 15 of the caller's block,
  // which is read back after the release.
  static_cast<unsigned char*>(img.band[1].ptr[3])[3] = 9;
  EXPECT_OK(vp_free_colorimg(&img));
  EXPECT_EQ(u[15], 9);
  EXPECT_EQ(img.band[1].ptr, nullptr);

  VP_STRUCT_COLORIMG packed{};
  // A packed 2 by 2 image needs 2 * 2 * 3 = 12 bytes and fits into one 16-byte block.
  EXPECT_OK(vp_alloc_colorimg_ptrs(&packed, 2, 2, 0, 0x42, area));
  EXPECT_EQ(AsBandRecord(&packed)->free, &vp_free_bandimg_ptrs);
  EXPECT_OK(vp_free_colorimg_ptrs(&packed));
  EXPECT_EQ(packed.ptr, nullptr);
}

TEST(ScopedImage, UnwindingReleasesEverything) {
  // LeakSanitizer checks that the images and the error list are gone.
  try {
    VP_STRUCT_FIMG f{};
    // Each guard is declared after its record. Destruction runs in reverse order, so the guard
    // still finds the record alive.
    ScopedImage<VP_STRUCT_FIMG> fGuard(&f);
    VP_STRUCT_YUVIMG yuv{};
    ScopedImage<VP_STRUCT_YUVIMG> yuvGuard(&yuv);
    VP_STRUCT_FIMG levels[4]{};
    ScopedPyramid<VP_STRUCT_FIMG> levelsGuard(levels, 0, 3);
    EXPECT_OK(vp_alloc_fimg(&f, 8, 8, 2));
    EXPECT_OK(vp_alloc_yuvimg(&yuv, 8, 8, 2));
    // One plane beside the packed image: the guard has to release both, and has to cope with the
    // two planes left empty.
    EXPECT_OK(vp_alloc_bimg(&yuv.u, 8, 8, 2));
    EXPECT_OK(vp_alloc_fimg(&levels[0], 8, 8, 4));
    // Levels 1 and 3 are never allocated, so the pyramid's guard has to accept gaps.
    EXPECT_OK(vp_alloc_fimg(&levels[2], 2, 2, 4));
    throw FatalError(vp_make_error(VP_ERR_OTHER, "stop"), 1);
  } catch (const FatalError& e) {
    EXPECT_EQ(e.exitStatus(), 1);
    ASSERT_NE(e.errors(), nullptr);
  }
}

TEST(RegionMask, ShrinksTheRectangleWithTheLevels) {
  VP_STRUCT_BIMG pyr[3]{};
  ScopedPyramid<VP_STRUCT_BIMG> guard(pyr, 0, 2);
  EXPECT_OK(vp_alloc_bimg(&pyr[0], 16, 12, 1));
  EXPECT_OK(vp_alloc_bimg(&pyr[1], 8, 6, 1));
  EXPECT_OK(vp_alloc_bimg(&pyr[2], 4, 3, 1));
  // Marks the whole block, border included, to tell pixels written as 0 from pixels never written.
  for (int l = 0; l <= 2; ++l)
    std::memset(pyr[l].ptr[-1] - 1, 7, static_cast<size_t>((pyr[l].w + 2) * (pyr[l].h + 2)));
  vp_getrectroimask(pyr, 0, 0, 2, 3, 2, 8, 5);
  // From level to level the first index is halved and rounded up, the last halved and rounded
  // down. Columns 3 to 10 become 2 to 5 and then 1 to 2; rows 2 to 6 become 1 to 3 and then 1 to
  // 1. A coarse pixel is inside when the finer pixel at twice its position is.
  const struct { int level, x1, x2, y1, y2; } spans[] = {{0, 3, 10, 2, 6}, {1, 2, 5, 1, 3}, {2, 1, 2, 1, 1}};
  for (const auto& s : spans) {
    const VP_STRUCT_BIMG& m = pyr[s.level];
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        const bool inside = x >= s.x1 && x <= s.x2 && y >= s.y1 && y <= s.y2;
        ASSERT_EQ(m.ptr[y][x], inside ? 255 : 0) << "level " << s.level << " at " << x << "," << y;
      }
    EXPECT_EQ(m.ptr[-1][-1], 7) << "the border is not written";
  }
  // Levels below finlev are left alone.
  vp_getrectroimask(pyr, 0, 1, 2, 0, 0, 16, 12);
  // The second rectangle covers the full image, so a 0 here is left over from the first call,
  // while level 1 has been rewritten.
  EXPECT_EQ(pyr[0].ptr[0][0], 0);
  EXPECT_EQ(pyr[1].ptr[0][0], 255);
}

TEST(Rounding, HalfAwayFromZeroWithinTheIntRange) {
  // The value is held within the int range, because converting a larger double to int is undefined
  // in C++.
  const struct {
    double in;
    int out;
  } cases[] = {{0.5, 1},  {-0.5, -1},  {2.5, 3},         {-2.5, -3},        {0, 0},
               {1.49, 1}, {-1.49, -1}, {1e300, INT_MAX}, {-1e300, INT_MIN}, {2147483647.4, INT_MAX}};
  for (const auto& c : cases) EXPECT_EQ(vp_nint(c.in), c.out) << c.in;
  // NaN fails every ordered comparison, so a range check alone does not settle it. The result is
  // fixed at INT_MIN.
  EXPECT_EQ(vp_nint(std::numeric_limits<double>::quiet_NaN()), INT_MIN);
}

} // namespace
} // namespace superresolution
} // namespace tessal
