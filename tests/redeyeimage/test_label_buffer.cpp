// The streaming connected-component labelling of the red-eye library:
// which pixels join which sub-blob and blob, how blobs are classified, and
// how merged blobs keep their type.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Images.h"
#include "redeyeimage/LabelBuffer.h"

namespace tessal {
namespace redeyeimage {
namespace {

// B black, W white, G grey, g grey edge, C colour, c colour edge.
PIXLABEL LabelOf(char c) {
  switch (c) {
  case 'B': return BLACK_PIX;
  case 'G': return GRAY_PIX;
  case 'g': return GRAYEDGE_PIX;
  case 'C': return COLOR_PIX;
  case 'c': return COLOREDGE_PIX;
  case 'e': return WHITEEDGE_PIX;
  default: return WHITE_PIX;
  }
}

// Adds the rows of `grid` in order, every pixel with chroma `chroma`.
void Feed(LabelBuffer& labels, const std::vector<std::string>& grid, int firstRow = 0,
          double chroma = 0.0) {
  for (size_t i = 0; i < grid.size(); ++i)
    for (size_t j = 0; j < grid[i].size(); ++j)
      labels.AddPixel(firstRow + int(i), int(j), LabelOf(grid[i][j]), chroma);
}

SubBlob* SubBlobRoot(LabelBuffer& labels, int i, int j) {
  return labels.buf[size_t(i % labels.m_bHeight) * labels.m_bWidth + j].pSB->GetRoot();
}

BLOBTYPE TypeAt(LabelBuffer& labels, int i, int j) {
  BLOBTYPE type;
  PIXLABEL label;
  labels.GetBlobInfoAt(i, j, type, label);
  return type;
}

struct Pixel {
  int i, j;
};

TEST(LabelBuffer, RegionsMeetByTheUnionRules) {
  struct Case {
    const char* name;
    std::vector<std::string> grid;
    Pixel a, b;          // two pixels of the case
    bool sameSubBlob;    // their sub-blob roots
    bool sameBlob;       // their blob identities
  };
  const Case cases[] = {
      // Rule 1: the pixel's class left and upper-right, another above.
      {"strokes of one class", {"BWB", "BB"}, {0, 0}, {0, 2}, true, true},
      // Rule 2 before rule 3: the upper-right stroke stays its own sub-blob.
      {"dark strokes under white", {"BWB", "GB"}, {0, 0}, {0, 2}, false, true},
      {"joins the upper-left sub-blob", {"BWB", "GB"}, {1, 1}, {0, 0}, true, true},
      {"a new class shares its neighbour's blob", {"BWB", "GB"}, {1, 0}, {0, 0}, false, true},
      // Rule 3: upper-left and upper-right of the pixel's class.
      {"meeting from above", {"BWB", "WB"}, {0, 0}, {0, 2}, true, true},
      // Rule 4: dark upper-left and upper-right of other classes.
      {"dark classes from above", {"BWG", "WB"}, {0, 0}, {0, 2}, false, true},
      // No union in the last column: no upper-right neighbour.
      {"last column", {"BWB", "WWB"}, {0, 0}, {0, 2}, false, false},
      {"unrelated strokes", {"BWWB", "BWWB"}, {1, 0}, {1, 3}, false, false},
      // In the first column the upper-right neighbour counts.
      {"diagonal", {"WB", "BW"}, {0, 1}, {1, 0}, true, true},
  };
  for (const Case& c : cases) {
    LabelBuffer labels(int(c.grid[0].size()), 2);
    ASSERT_TRUE(labels.Ready());
    Feed(labels, c.grid);
    EXPECT_EQ(SubBlobRoot(labels, c.a.i, c.a.j) == SubBlobRoot(labels, c.b.i, c.b.j), c.sameSubBlob)
        << c.name;
    EXPECT_EQ(labels.GetBlobIDAt(c.a.i, c.a.j) == labels.GetBlobIDAt(c.b.i, c.b.j), c.sameBlob) << c.name;
  }
}

TEST(LabelBuffer, AWindowOfOneRowConnectsAlongRowsOnly) {
  for (int window : {1, 2}) {
    LabelBuffer labels(2, window);
    Feed(labels, {"BB"});
    const int above = labels.GetBlobIDAt(0, 1);
    Feed(labels, {"BW"}, 1);
    EXPECT_EQ(labels.GetBlobIDAt(1, 0) == above, window == 2) << window;
  }
}

TEST(LabelBuffer, WhitePixelsAreBackground) {
  LabelBuffer labels(4, 3);
  Feed(labels, {"WWWW", "WeWW", "WWWW"});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      BLOBTYPE type = UNDETERMINED_BLOB;
      PIXLABEL label = UNDETERMINED_PIX;
      labels.GetBlobInfoAt(i, j, type, label);
      EXPECT_EQ(type, BACKGROUND);
      EXPECT_EQ(label, i == 1 && j == 1 ? WHITEEDGE_PIX : WHITE_PIX);
    }
  // White regions carry their own sub-blob identity.
  EXPECT_EQ(labels.GetBlobIDAt(0, 0), labels.GetBlobIDAt(2, 3));
}

TEST(LabelBuffer, BlobsAreClassifiedAtTheirEdges) {
  struct Case {
    const char* name;
    std::vector<std::string> grid; // window 4: m_maxCharHeight 3
    double chroma;
    BLOBTYPE type; // of the pixel at (0, 0)
  };
  const Case cases[] = {
      {"box height 3 is big", {"B", "B", "B", "B"}, 0, BIG_BLOB},
      {"box height 2 is not", {"BBBBBB", "BBBBBW", "BWWWWW", "WWWWWW"}, 0, BLACKTEXT},
      {"10 pixels are text", {"BBBBBBBBBB"}, 0, BLACKTEXT},
      {"9 pixels are a picture", {"BBBBBBBBBW"}, 0, PICTURE},
      {"grey pixels", {"GGGGGGGGGG"}, 0, GRAYBLOB},
      {"grey edges count as dark", {"GGGGGggggggB"}, 0, BLACKTEXT},
      {"colour over 60 %", {"CCCCCCCBBBB"}, 0, COLORBLOB},
      {"colour at 60 %", {"CCCCCCBBBB"}, 0, BLACKTEXT},
      {"mean chroma over the threshold", {"BBBBBBBBBB"}, 15.5, COLORBLOB},
      {"mean chroma at the threshold", {"BBBBBBBBBB"}, 15.0, BLACKTEXT},
  };
  for (const Case& c : cases) {
    LabelBuffer labels(int(c.grid[0].size()), 4);
    Feed(labels, c.grid, 0, c.chroma);
    EXPECT_EQ(TypeAt(labels, 0, 0), c.type) << c.name;
  }
}

TEST(LabelBuffer, TwoBigSubBlobsMakeAPicture) {
  Blob::m_inhibitTH = 200;
  struct Case {
    int black, grey;
    BLOBTYPE type;
  };
  for (const Case& c : {Case{201, 201, PICTURE}, Case{200, 201, GRAYBLOB}, Case{201, 200, BLACKTEXT}}) {
    const std::string row = std::string(size_t(c.black), 'B') + std::string(size_t(c.grey), 'G');
    LabelBuffer labels(int(row.size()), 3);
    Feed(labels, {row});
    EXPECT_EQ(TypeAt(labels, 0, 0), c.type) << c.black << " + " << c.grey;
  }
}

TEST(LabelBuffer, ATypeIsKeptOnceQueried) {
  LabelBuffer labels(12, 6);
  Feed(labels, {"BBBBBBBBBBBB", "BWWWWWWWWWWW"});
  EXPECT_EQ(TypeAt(labels, 0, 0), BLACKTEXT);
  Feed(labels, {"BWWWWWWWWWWW", "BWWWWWWWWWWW", "BWWWWWWWWWWW", "BWWWWWWWWWWW"}, 2);
  EXPECT_EQ(TypeAt(labels, 5, 0), BLACKTEXT); // now 5 rows tall, but already typed
}

TEST(LabelBuffer, MergedCoresKeepBigAndPictureTypes) {
  struct Case {
    BLOBTYPE left, right, result;
  };
  const Case cases[] = {
      {BLACKTEXT, BIG_BLOB, BIG_BLOB}, {BIG_BLOB, BLACKTEXT, BIG_BLOB},  {BIG_BLOB, PICTURE, BIG_BLOB},
      {GRAYBLOB, PICTURE, PICTURE},    {UNDETERMINED_BLOB, BLACKTEXT, UNDETERMINED_BLOB},
      {PICTURE, COLORBLOB, PICTURE},
  };
  for (const Case& c : cases) {
    BlobCore left, right;
    left.m_type = c.left;
    right.m_type = c.right;
    right.m_nTotPix = 3;
    right.gBigSb = true;
    left += right;
    EXPECT_EQ(left.m_type, c.result) << c.left << " + " << c.right;
    EXPECT_EQ(left.m_nTotPix, 3);
    EXPECT_EQ(left.gBigSb, c.left != BIG_BLOB && c.right != BIG_BLOB && c.right != PICTURE);
  }
}

TEST(LabelBuffer, StrokesLongerThanTheWindowStayOneBlob) {
  LabelBuffer labels(5, 3);
  int id = -1;
  for (int row = 0; row < 20; ++row) {
    // A stroke that wanders between columns 1 and 3, next to white.
    const std::string line = row % 4 < 2 ? "WBBWW" : "WWBBW";
    Feed(labels, {line}, row);
    if (row < 2) continue;
    const int oldest = row - 2;
    const int col = oldest % 4 < 2 ? 1 : 2;
    if (id < 0) id = labels.GetBlobIDAt(oldest, col);
    EXPECT_EQ(labels.GetBlobIDAt(oldest, col), id) << row;
    EXPECT_EQ(TypeAt(labels, oldest, col), BIG_BLOB);
  }
}

TEST(LabelBuffer, IdentitiesCountOnAndWrap) {
  const int saved = BlobCore::bCoreCreated;
  BlobCore::bCoreCreated = INT_MAX;
  BlobCore last, next;
  EXPECT_EQ(last.m_id, INT_MAX);
  EXPECT_EQ(next.m_id, INT_MIN);
  SubBlobCore::sbCoreCreated = INT_MAX;
  SubBlobCore sub, wrapped;
  EXPECT_EQ(wrapped.m_id, INT_MIN);
  BlobCore::bCoreCreated = saved;
}

TEST(LabelBuffer, ABufferWithoutTagsIsNotReady) {
  for (int size : {0, -1}) {
    const std::string printed = test::Printed([&] {
      LabelBuffer labels(size, 3);
      EXPECT_FALSE(labels.Ready());
    });
    EXPECT_EQ(printed, "LabelBuffer: constructor failed to allocate working memory!\n");
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
