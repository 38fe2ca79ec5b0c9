// Colour and grey correction as the host calls it: through the names
// libtessal.so exports, on pixel buffers in place.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bundle/Bundle.h"
#include "noisereduction/ColorCorrectionTables.h"

namespace tessal {
namespace noisereduction {
namespace {

// Runs the library's colour and grey correction on small buffers and compares the results with
// fixed values and with a second computation of the same interpolation. The exported functions are
// looked up once and shared by the tests. They take a width, a height and a sample buffer that
// they overwrite, so a test that still needs its input keeps a copy. The node values are checked
// directly in the mesh, colours lying on nodes are checked against golden results, and Reference
// supplies the expected value for colours between nodes.
template <typename Sample>
using Correct = void (*)(int, int, Sample*);

// The initialiser fills these fields by position. The two 8-bit pointers share a type, as do the
// two 16-bit ones, so swapping a pair would still compile and call the wrong function.
struct Corrections {
  Correct<uint8_t> color8, gray8;
  Correct<uint16_t> color16, gray16;
};

const Corrections& Functions() {
  // Static, so the bundle lives as long as the pointers taken from it. It stands before the record
  // because the record's initialiser uses it.
  static const platform::Bundle bundle(TESSAL_PLUGIN_PATH);
  static const Corrections c = {bundle.ResolveAs<Correct<uint8_t>>("ColorCorrect8"),
                                bundle.ResolveAs<Correct<uint8_t>>("ColorCorrectGray8"),
                                bundle.ResolveAs<Correct<uint16_t>>("ColorCorrect16"),
                                bundle.ResolveAs<Correct<uint16_t>>("ColorCorrectGray16")};
  return c;
}

// The other tests call through these pointers without checking them, so a name that resolves to
// null is reported here.
TEST(ColorCorrectionTest, EveryFunctionResolvesByName) {
  const Corrections& c = Functions();
  EXPECT_NE(c.color8, nullptr);
  EXPECT_NE(c.gray8, nullptr);
  EXPECT_NE(c.color16, nullptr);
  EXPECT_NE(c.gray16, nullptr);
}

TEST(ColorCorrectionTest, TheMeshHoldsTheKnownNodes) {
  struct Node {
    int i, j, k;
    std::array<int, 3> out;
  };
  const Node nodes[] = {{0, 0, 0, {300, 400, 1001}},          {8, 8, 8, {4596, 4857, 4478}},
                        {16, 16, 16, {30546, 30768, 28663}},  {24, 24, 24, {59373, 57625, 55812}},
                        {32, 32, 32, {64524, 63350, 62190}},  {32, 0, 0, {35726, 0, 0}},
                        {0, 32, 0, {0, 28822, 0}},            {0, 0, 32, {0, 0, 27030}}};
  for (const Node& n : nodes) {
    // Red's index varies slowest and blue's fastest, with three output samples per node. Index 32
    // is used on every axis, so an axis needs at least 33 nodes.
    const uint16_t* at = wb_3dmesh_orpel_r_lut + ((n.i * kMeshNodes + n.j) * kMeshNodes + n.k) * 3;
    EXPECT_EQ((std::array<int, 3>{at[0], at[1], at[2]}), n.out) << n.i << "," << n.j << "," << n.k;
  }
}

TEST(ColorCorrectionTest, PixelsOnNodesGiveTheGoldenColours) {
  struct Case8 {
    std::array<uint8_t, 3> in, out;
  };
  // These inputs are multiples of the 8-bit spacing of 8, so the whole weight falls on one node
  // and the result is its value divided by 256, rounded down. Input 128 is node 16, and 30546 /
  // 256 = 119.3 gives 119.
  const Case8 cases8[] = {{{0, 0, 0}, {1, 1, 3}},
                          {{128, 128, 128}, {119, 120, 111}},
                          {{64, 64, 64}, {17, 18, 17}},
                          {{192, 192, 192}, {231, 225, 218}}};
  for (const Case8& c : cases8) {
    std::array<uint8_t, 3> pixel = c.in;
    Functions().color8(1, 1, pixel.data());
    EXPECT_EQ(pixel, c.out) << int(c.in[0]);
  }
  struct Case16 {
    std::array<uint16_t, 3> in, out;
  };
  // With 16-bit samples the spacing is 2048, so 32768 is node 16 again, and the node's value comes
  // back unscaled.
  const Case16 cases16[] = {{{32768, 32768, 32768}, {30546, 30768, 28663}},
                            {{0, 0, 0}, {300, 400, 1001}},
                            {{16384, 16384, 16384}, {4596, 4857, 4478}},
                            {{49152, 49152, 49152}, {59373, 57625, 55812}}};
  for (const Case16& c : cases16) {
    std::array<uint16_t, 3> pixel = c.in;
    Functions().color16(1, 1, pixel.data());
    EXPECT_EQ(pixel, c.out) << c.in[0];
  }
}

TEST(ColorCorrectionTest, GreyMapsHoldTheKnownEntries) {
  // Grey goes through maps of its own: 0 becomes 439 in 16 bits, where the colour mesh gives red
  // 300. The 8-bit map is not the 16-bit one shifted down either, since 128 gives 119 while 30462
  // >> 8 is 118.
  std::vector<uint8_t> grey8 = {0, 16, 64, 128, 192, 255};
  Functions().gray8(3, 2, grey8.data());
  EXPECT_EQ(grey8, (std::vector<uint8_t>{1, 3, 18, 119, 226, 248}));
  std::vector<uint16_t> grey16 = {0, 4096, 16384, 32768, 49152, 65535};
  Functions().gray16(2, 3, grey16.data());
  EXPECT_EQ(grey16, (std::vector<uint16_t>{439, 857, 4736, 30462, 57941, 63568}));
}

// One pixel by the tetrahedra as a table of conditions tested in order:
// spacing 8 (8-bit) or 2048 (16-bit).
std::array<uint32_t, 3> Reference(uint32_t r, uint32_t g, uint32_t b, uint32_t spacing) {
  // The quotient picks the mesh cell and the remainder the position inside it. The largest sample,
  // 255 or 65535, falls in cell 31, so the far corner is node 32 and no lookup goes beyond it.
  const uint32_t i = r / spacing, j = g / spacing, k = b / spacing;
  const uint32_t fr = r % spacing, fg = g % spacing, fb = b % spacing, S = spacing;
  auto node = [&](uint32_t di, uint32_t dj, uint32_t dk) {
    return wb_3dmesh_orpel_r_lut + (((i + di) * kMeshNodes + (j + dj)) * kMeshNodes + (k + dk)) * 3;
  };
  const uint16_t *c1, *c2;
  uint32_t w[4];
  // Each branch walks from the cell's near corner to its far one, stepping first along the axis
  // with the largest fraction. Its order keeps the unsigned differences from wrapping, and the
  // weights add up to S. For 8-bit (10, 20, 5) the fractions are 2, 4, 5, so the last branch
  // applies with weights 3, 1, 2, 2. At a tie, the node in which neighbouring branches differ has
  // weight 0, so they give the same sum.
  if (fr > fg && fr < fb) {
    c1 = node(0, 0, 1), c2 = node(1, 0, 1), w[0] = S - fb, w[1] = fb - fr, w[2] = fr - fg, w[3] = fg;
  } else if (fr > fg && fg >= fb) {
    c1 = node(1, 0, 0), c2 = node(1, 1, 0), w[0] = S - fr, w[1] = fr - fg, w[2] = fg - fb, w[3] = fb;
  } else if (fr > fg) {
    c1 = node(1, 0, 0), c2 = node(1, 0, 1), w[0] = S - fr, w[1] = fr - fb, w[2] = fb - fg, w[3] = fg;
  } else if (fr > fb) {
    c1 = node(0, 1, 0), c2 = node(1, 1, 0), w[0] = S - fg, w[1] = fg - fr, w[2] = fr - fb, w[3] = fb;
  } else if (fg >= fb) {
    c1 = node(0, 1, 0), c2 = node(0, 1, 1), w[0] = S - fg, w[1] = fg - fb, w[2] = fb - fr, w[3] = fr;
  } else {
    c1 = node(0, 0, 1), c2 = node(0, 1, 1), w[0] = S - fb, w[1] = fb - fg, w[2] = fg - fr, w[3] = fr;
  }
  const uint16_t* c0 = node(0, 0, 0);
  const uint16_t* c3 = node(1, 1, 1);
  std::array<uint32_t, 3> out;
  // One shift serves both depths. Weights adding up to 8 leave the mesh value divided by 256, and
  // weights adding up to 2048 leave it at full scale. The largest sum, 2048 * 65535, still fits in
  // 32 bits.
  for (int c = 0; c < 3; ++c) out[c] = (w[0] * c0[c] + w[1] * c1[c] + w[2] * c2[c] + w[3] * c3[c]) >> 11;
  return out;
}

TEST(ColorCorrectionTest, EveryEightBitColourMatchesTheTetrahedra) {
  // In slices of 2^16 colours: every red and green for one blue.
  std::vector<uint8_t> slice(65536 * 3);
  for (uint32_t b = 0; b < 256; ++b) {
    for (uint32_t p = 0; p < 65536; ++p) {
      slice[p * 3] = uint8_t(p >> 8);
      slice[p * 3 + 1] = uint8_t(p);
      slice[p * 3 + 2] = uint8_t(b);
    }
    // The slice is passed as one 256 x 256 image, with red as the row and green as the column.
    Functions().color8(256, 256, slice.data());
    for (uint32_t p = 0; p < 65536; ++p) {
      const std::array<uint32_t, 3> want = Reference(p >> 8, p & 255, b, 8);
      const std::array<uint32_t, 3> got = {slice[p * 3], slice[p * 3 + 1], slice[p * 3 + 2]};
      ASSERT_EQ(got, want) << (p >> 8) << "," << (p & 255) << "," << b;
    }
  }
}

TEST(ColorCorrectionTest, SixteenBitColoursMatchTheTetrahedra) {
  // Random colours, and colours whose fractions tie, which the order of
  // the conditions decides.
  std::mt19937 rng(110);
  std::vector<uint16_t> pixels;
  for (int n = 0; n < 200000; ++n) {
    const uint16_t r = uint16_t(rng()), g = uint16_t(rng()), b = uint16_t(rng());
    pixels.insert(pixels.end(), {r, g, b});
    // Keeps red's cell but takes green's fraction: red 5000 with green 3000 becomes 4096 + 952 =
    // 5048. The third pixel does the same to blue.
    const uint16_t tie = uint16_t((r & ~2047u) | (g & 2047u));
    pixels.insert(pixels.end(), {tie, g, b});
    pixels.insert(pixels.end(), {r, g, uint16_t((b & ~2047u) | (g & 2047u))});
  }
  // Adds the top of the range, a mix of extremes, and values just below, on and just above node 1.
  pixels.insert(pixels.end(), {65535, 65535, 65535, 0, 65535, 32767, 2047, 2048, 2049});
  // The call overwrites its buffer, so the inputs are copied first for Reference and the failure
  // message.
  const std::vector<uint16_t> in = pixels;
  Functions().color16(int(pixels.size() / 3), 1, pixels.data());
  for (size_t p = 0; p < in.size(); p += 3) {
    const std::array<uint32_t, 3> want = Reference(in[p], in[p + 1], in[p + 2], 2048);
    ASSERT_EQ((std::array<uint32_t, 3>{pixels[p], pixels[p + 1], pixels[p + 2]}), want)
        << in[p] << "," << in[p + 1] << "," << in[p + 2];
  }
}

TEST(ColorCorrectionTest, EmptySizesAndNullBuffersChangeNothing) {
  std::vector<uint8_t> pixels(12, 100);
  std::vector<uint16_t> wide(12, 1000);
  // A zero or negative side, in either position, must leave the samples as they were.
  for (auto size : {std::array<int, 2>{0, 4}, {4, 0}, {-1, 4}, {4, -2}}) {
    Functions().color8(size[0], size[1], pixels.data());
    Functions().gray8(size[0], size[1], pixels.data());
    Functions().color16(size[0], size[1], wide.data());
    Functions().gray16(size[0], size[1], wide.data());
  }
  EXPECT_EQ(pixels, std::vector<uint8_t>(12, 100));
  EXPECT_EQ(wide, std::vector<uint16_t>(12, 1000));
  // The size is valid here, so only the null pointer can stop the work. The calls pass by
  // returning.
  Functions().color8(2, 2, nullptr);
  Functions().gray16(2, 2, nullptr);
}

} // namespace
} // namespace noisereduction
} // namespace tessal
