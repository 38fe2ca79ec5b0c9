// Both labellings on small maps (diagonal contact, a U whose arms meet
// below, the last row, the 29999-label limit), the size and shape filter,
// the sorted container with its row index, the overlap rates and the
// duplicate removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "redeye/RunLabelling.h"

namespace tessal {
namespace redeye {
namespace {

// Arguments go left, right, top, bottom, and both ends belong to the box: Rect(5, 14, 5, 14) is 10
// by 10 and its GetSize() is 100.
SRECT Rect(int left, int right, int top, int bottom) {
  SRECT r;
  r.left = static_cast<short>(left), r.right = static_cast<short>(right);
  r.top = static_cast<short>(top), r.bottom = static_cast<short>(bottom);
  return r;
}

// The grey square starts equal to the box; tests that need the two to differ overwrite grayRect.
// The caller owns the result until a container accepts it.
CRectComp* Comp(const SRECT& rect, int size = 0) {
  CRectComp* c = new CRectComp;
  c->rect = c->grayRect = rect;
  c->size = static_cast<short>(size);
  return c;
}

// Rows of '#' (foreground, value 1) and '.'.
std::vector<unsigned char> Map(const std::vector<std::string>& rows) {
  std::vector<unsigned char> map;
  for (const std::string& row : rows)
    for (char c : row) map.push_back(c == '#' ? 1 : 0);
  return map;
}

struct Component {
  int left, right, top, bottom, size;
  bool operator==(const Component& o) const {
    return left == o.left && right == o.right && top == o.top && bottom == o.bottom && size == o.size;
  }
};

std::vector<Component> Components(const CRectLink& list) {
  std::vector<Component> out;
  for (CRectComp* c = list.GetHeader(); c; c = c->next)
    out.push_back({c->rect.left, c->rect.right, c->rect.top, c->rect.bottom, c->size});
  return out;
}

// The pixels at row 0, column 0 and row 1, column 1 touch only at a corner and must stay two
// components. The U's arms start on rows 0 and 1 and meet on row 3, so its 1 + 2 + 2 + 3 pixels
// must end as one component of 8.
TEST(RunLabelling, BothLabellingsAgreeOnFourConnectedComponents) {
  const std::vector<std::string> rows = {
      "#.....#...",
      ".#....#.#.",
      "......#.#.",
      "......###.",
      "..........",
      "##.......#",
  };
  const int w = 10, h = 6;
  std::vector<unsigned char> map = Map(rows);
  CRectLink runs;
  ASSERT_EQ(FastConnectnessLabel(map.data(), w, h, &runs, 0, 100), 1);
  // Emitted when the row after their last is processed, newest group first.
  const std::vector<Component> want = {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}, {6, 8, 0, 3, 8}, {9, 9, 5, 5, 1},
                                       {0, 1, 5, 5, 2}};
  EXPECT_EQ(Components(runs), want);
  for (CRectComp* c = runs.GetHeader(); c; c = c->next) EXPECT_EQ(c->edgeIndex, 0xFF);

  cImage image(h, w, map.data());
  CRectLink* fills = nullptr;
  std::unique_ptr<UShortMatrix> labels(ConnectnessLabel(&image, fills, 0, 0));
  std::unique_ptr<CRectLink> owned(fills);
  ASSERT_TRUE(labels);
  // Flood fill numbers components by their first pixel in row-major order. The U is met at row 0,
  // column 6, before the pixel at row 1, so it gets label 2 and the lone pixel label 3.
  const std::vector<Component> raster = {{0, 0, 0, 0, 1}, {6, 8, 0, 3, 8}, {1, 1, 1, 1, 1}, {0, 1, 5, 5, 2},
                                         {9, 9, 5, 5, 1}};
  EXPECT_EQ(Components(*fills), raster);
  EXPECT_EQ(labels->p[0], 1);
  EXPECT_EQ(labels->p[6], 2);
  EXPECT_EQ(labels->p[w + 1], 3);
  EXPECT_EQ(labels->p[3 * w + 7], 2) << "the U's bottom joins its arms";
}

TEST(RunLabelling, BothLabellingsAgreeOnRandomBlobsOfEveryRowLength) {
  // Rows are read sixteen bytes at a time: widths around that, with runs
  // that cross the sixteen-byte steps and end at the row's end.
  std::mt19937 random(9);
  for (const int w : {7, 16, 17, 31, 32, 33, 47, 64, 70}) {
    const int h = 40;
    std::vector<unsigned char> map(static_cast<size_t>(w) * h, 0);
    for (int blob = 0; blob < w * h / 40; ++blob) {
      const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
      const int bw = 1 + static_cast<int>(random() % 9), bh = 1 + static_cast<int>(random() % 5);
      for (int r = y; r < std::min(h, y + bh); ++r)
        for (int c = x; c < std::min(w, x + bw); ++c) map[r * w + c] = 1 | 2;
    }
    // Flipping bit 2 clears it inside blobs and sets it outside, so plane 2 gets holes and stray
    // pixels while plane 1 keeps the solid blobs.
    for (unsigned char& v : map)
      if (random() % 23 == 0) v ^= 2; // the other bit plane, with holes
    for (const unsigned char plane : {1, 2}) {
      std::vector<unsigned char> single(map.size());
      for (size_t i = 0; i < map.size(); ++i) single[i] = map[i] & plane ? 1 : 0;
      CRectLink runs;
      ASSERT_EQ(FastConnectnessLabel(map.data(), w, h, &runs, plane, 1, 100), 1);
      cImage image(h, w, single.data());
      CRectLink* fills = nullptr;
      std::unique_ptr<UShortMatrix> labels(ConnectnessLabel(&image, fills, 1, 100));
      std::unique_ptr<CRectLink> owned(fills);
      std::vector<Component> fast = Components(runs), flood = Components(*fills);
      // The labellings emit in different orders. Comparing all five fields leaves no ties between
      // unlike components, so equal sets sort into equal lists.
      const auto order = [](const Component& a, const Component& b) {
        return std::tie(a.top, a.left, a.bottom, a.right, a.size) < std::tie(b.top, b.left, b.bottom, b.right, b.size);
      };
      std::sort(fast.begin(), fast.end(), order);
      std::sort(flood.begin(), flood.end(), order);
      // Two empty lists would compare equal and prove nothing.
      ASSERT_FALSE(fast.empty());
      EXPECT_EQ(fast, flood) << w << " plane " << int(plane);
    }
  }
}

TEST(RunLabelling, BitPlanesAndLimits) {
  std::vector<unsigned char> map(12 * 12, 0);
  for (int c = 3; c < 8; ++c) map[10 * 12 + c] = 4; // a one-row run of 5 at row 10, bit 4
  CRectLink list;
  EXPECT_EQ(FastConnectnessLabel(map.data(), 12, 12, &list, 2, 1, 100), 0) << "no pixel in bit plane 2";
  EXPECT_EQ(FastConnectnessLabel(map.data(), 12, 12, &list, 0, 1, 100), 0) << "a mask of 0";
  // The result is 1 because plane 4 holds pixels, even though the only component is then filtered
  // out and the list stays empty.
  EXPECT_EQ(FastConnectnessLabel(map.data(), 12, 12, &list, 4, 1, 100), 1);
  EXPECT_EQ(list.GetRectNum(), 0) << "rejected by the aspect limit, 5 > 2.3";
  // The 3 x 3 block covers columns 4 to 6 and rows 9 to 11 over the run at columns 3 to 7.
  // Together they make a 5 x 3 box with 9 + 2 = 11 pixels, whose aspect of 1.67 passes.
  for (int r = 9; r < 12; ++r)
    for (int c = 4; c < 7; ++c) map[r * 12 + c] = 4;
  EXPECT_EQ(FastConnectnessLabel(map.data(), 12, 12, &list, 4, 1, 100), 1);
  ASSERT_EQ(list.GetRectNum(), 1);
  EXPECT_TRUE(Components(list)[0] == (Component{3, 7, 9, 11, 11})) << "emitted by the final consolidation";
  EXPECT_EQ(list.GetHeader()->edgeIndex, 4);
}

TEST(RunLabelling, FloodFillStopsAt29999Labels) {
  const int w = 400, h = 160; // 200 x 80 isolated pixels, twice over
  cImage image(h, w, static_cast<unsigned char>(0));
  int n = 0;
  for (int r = 0; r < h; r += 2)
    for (int c = 0; c < w; c += 2) image.p[r * w + c] = 1, ++n;
  cImage bigger(2 * h, w, static_cast<unsigned char>(0));
  // The source's last row, 159, is empty, so the second copy starting at row 160 doesn't touch the
  // first and all 32000 pixels stay separate.
  std::copy(image.p, image.p + image.size(), bigger.p);
  std::copy(image.p, image.p + image.size(), bigger.p + image.size());
  ASSERT_EQ(2 * n, 32000);
  CRectLink* list = nullptr;
  std::unique_ptr<UShortMatrix> labels(ConnectnessLabel(&bigger, list, 0, 0));
  std::unique_ptr<CRectLink> owned(list);
  EXPECT_EQ(list->GetRectNum(), 29999);
  // This is row 318, column 0, a set pixel. At 200 labels on every second row, the 29999 labels
  // run out at row 298, so it is left without one.
  EXPECT_EQ(labels->p[bigger.size() - 2 * w], kUnlabelled);
}

TEST(FilterRects, SizeAspectAndFillLimits) {
  // Option 1 allows a box area up to 2.5 times the pixel count, hence 10 for 4 pixels and 7.5 for
  // 3. Option 2 is looser: 2 x 4 with 2 pixels passes at 4 times, and 1 pixel fails at 8 times.
  struct Case {
    int w, h, size, option, keep;
  } cases[] = {
      {3, 3, 4, 1, 1}, {3, 3, 3, 1, 0},  // 9 is not above 10; 9 > 7.5
      {3, 7, 21, 1, 0}, {4, 7, 28, 1, 1}, // 2.33 > 2.3; 1.75
      {5, 1, 5, 1, 0},                    // a one-row run
      {2, 5, 10, 2, 0}, {2, 4, 2, 2, 1}, {2, 4, 1, 2, 0},
      {3, 40, 120, 1, 0},                 // longer than the largest eye
      {1, 2, 2, 1, 0},                    // lower than the smallest
  };
  for (const Case& c : cases) {
    std::unique_ptr<CRectComp> comp(Comp(Rect(10, 10 + c.w - 1, 5, 5 + c.h - 1), c.size));
    EXPECT_EQ(FilterRects(comp.get(), 2, 30, c.option), c.keep) << c.w << "x" << c.h << " size " << c.size;
  }
  std::unique_ptr<CRectComp> comp(Comp(Rect(0, 6, 0, 2), 21));
  FilterRects(comp.get(), 1, 30, 1);
  // The float quotient widened to double differs from 7.0 / 3.0, so the exact comparison notices a
  // change of precision.
  EXPECT_EQ(comp->aspectRatio, static_cast<double>(7.0f / 3.0f)) << "single precision, kept when rejected";
}

TEST(RectGeometry, OverlapRatesAndStrictOverlap) {
  const SRECT small = Rect(5, 14, 5, 14), large = Rect(0, 19, 0, 19);
  EXPECT_DOUBLE_EQ(OverlapRate(small, large), 1.0);
  // The rate is the share of the first box covered by the second, so swapping the arguments
  // changes it. Sides count here as right minus left, 9 and 19, not the inclusive 10 and 20 behind
  // GetSize().
  EXPECT_DOUBLE_EQ(OverlapRate(large, small), (9.0 / 19) * (9.0 / 19));
  EXPECT_EQ(IsColOverlap(Rect(0, 5, 0, 0), Rect(5, 9, 0, 0)), 0);
  EXPECT_EQ(IsColOverlap(Rect(0, 5, 0, 0), Rect(4, 9, 0, 0)), 1);
  EXPECT_EQ(IsOverlap(small, large), 1);
  EXPECT_EQ(IsInside(small, large), 1);
  EXPECT_EQ(IsInside(14, 5, small), 1);
  SRECT box = small;
  SetGreater(box, Rect(20, 25, 0, 3));
  EXPECT_EQ(box.right, 25);
  EXPECT_EQ(box.top, 0);
  SetSmaller(box, small);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.GetSize(), 100);
}

TEST(RectContainer, SortedNewestFirstWithARowIndex) {
  CRectContainer container(40);
  CRectComp* first = Comp(Rect(0, 4, 10, 14));
  CRectComp* same = Comp(Rect(0, 4, 10, 14));
  CRectComp* below = Comp(Rect(0, 4, 20, 24));
  CRectComp* right = Comp(Rect(10, 14, 10, 14));
  EXPECT_EQ(first->SequCompare(same), 0);
  // Order is by top, then left; an equal box goes before the ones already there, so same lands
  // ahead of first.
  for (CRectComp* c : {below, first, right, same}) EXPECT_EQ(container.AddRect(c), 1);
  // Bottom row 40 lies past the last row, 39, so AddRect refuses the box and it stays with the
  // caller.
  std::unique_ptr<CRectComp> outside(Comp(Rect(0, 4, 36, 40)));
  EXPECT_EQ(container.AddRect(outside.get()), 0);
  std::vector<CRectComp*> order;
  for (CRectComp* c = container.GetHeader(); c; c = c->next) order.push_back(c);
  EXPECT_EQ(order, (std::vector<CRectComp*>{same, first, right, below}));
  container.CreateRowIndex();
  EXPECT_EQ(container.rowPtr[12], same);
  CRectComp* found = nullptr;
  EXPECT_EQ(SearchClosestRect(&container, 12, 11, 64, 64, found), 1);
  EXPECT_EQ(found, right);
  // RemoveRect returns the next entry and moves the row index on to it, so CreateRowIndex need not
  // run again.
  EXPECT_EQ(container.RemoveRect(same), first);
  EXPECT_EQ(container.rowPtr[12], first);
  EXPECT_EQ(container.GetRectNum(), 3);
  container.DeleteRects();
  EXPECT_EQ(container.GetHeader(), nullptr);
  CRectContainer empty(0);
  std::unique_ptr<CRectComp> any(Comp(Rect(0, 1, 0, 1)));
  EXPECT_EQ(empty.AddRect(any.get()), 0);
}

TEST(RemoveDup, KeepsTheStrongerOfOverlappingCandidates) {
  CRectContainer container(100);
  CRectComp* weak = Comp(Rect(10, 20, 10, 20));
  CRectComp* strong = Comp(Rect(12, 22, 11, 21));
  weak->redContrast = 1, strong->redContrast = 2;
  // Identical twins of equal red contrast: the later in the list goes.
  CRectComp* twinA = Comp(Rect(50, 60, 50, 60));
  // Added last, twinB sits ahead of twinA in the newest-first order, so twinA is the one that
  // goes.
  CRectComp* twinB = Comp(Rect(50, 60, 50, 60));
  // A small box inside a large one with the same grey square: only the
  // second pass sees them, and the smaller goes.
  CRectComp* big = Comp(Rect(0, 39, 60, 99));
  CRectComp* small = Comp(Rect(15, 18, 78, 81));
  small->grayRect = big->grayRect;
  CRectComp* alone = Comp(Rect(80, 85, 80, 85));
  for (CRectComp* c : {weak, strong, twinA, twinB, big, small, alone}) container.AddRect(c);
  RemoveDup(&container);
  std::vector<CRectComp*> left;
  for (CRectComp* c = container.GetHeader(); c; c = c->next) left.push_back(c);
  EXPECT_EQ(left, (std::vector<CRectComp*>{strong, twinB, big, alone}));
  container.DeleteRects();
}

TEST(RemoveDup, NearIdenticalCandidatesKeepTheHigherWeight) {
  CRectContainer container(100);
  CRectComp* low = Comp(Rect(0, 39, 20, 59));
  CRectComp* high = Comp(Rect(2, 5, 38, 41)); // inside low
  // Here the smaller box survives: the weights, 0.9 against 0.2, decide, not the size as for big
  // and small above.
  low->weight = 0.2, high->weight = 0.9;
  high->grayRect = Rect(60, 70, 0, 10);       // grey squares apart
  for (CRectComp* c : {low, high}) container.AddRect(c);
  RemoveDup(&container);
  ASSERT_EQ(container.GetRectNum(), 1);
  EXPECT_EQ(container.GetHeader(), high);
  container.DeleteRects();
}

} // namespace
} // namespace redeye
} // namespace tessal
