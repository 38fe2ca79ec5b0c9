#include "noisereduction/ColorCorrection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "noisereduction/ColorCorrectionTables.h"

namespace tessal {
namespace noisereduction {
namespace {

// Offsets of the next node along each axis of the mesh, in nodes (of three
// samples each).
constexpr int32_t kStepR = kMeshNodes * kMeshNodes, kStepG = kMeshNodes, kStepB = 1;
constexpr int32_t kOpposite = kStepR + kStepG + kStepB;

// A mesh cell splits into six tetrahedra along its grey diagonal; the one
// that holds a pixel follows from the order of its three fractions. From the
// cell's first node the path runs along the axis of the largest fraction,
// then the middle one, then the smallest, to the opposite node; the weights
// of the four nodes are spacing - largest, largest - middle, middle -
// smallest and smallest.
struct Tetrahedron {
  int32_t second, third; // offsets of the two nodes between the ends
};

// Indexed by (fr > fg) * 4 + (fr > fb) * 2 + (fg > fb). Equal fractions may
// go either way: the node that depends on the choice then has weight zero.
// Indices 2 and 5 cannot occur.
constexpr Tetrahedron kTetrahedra[8] = {
    {kStepB, kStepB + kStepG}, // b >= g >= r
    {kStepG, kStepG + kStepB}, // g > b >= r
    {kStepB, kStepB + kStepG},
    {kStepG, kStepG + kStepR}, // g >= r > b
    {kStepB, kStepB + kStepR}, // b >= r > g
    {kStepB, kStepB + kStepG},
    {kStepR, kStepR + kStepB}, // r > g, r > b, b >= g
    {kStepR, kStepR + kStepG}, // r > g > b
};

// The cell of a pixel's colour, its tetrahedron and the four node weights.
struct Cell {
  int32_t first; // the cell's first node
  const Tetrahedron* path;
  uint32_t weight[4];
};

template <int kShift>
Cell CellOf(uint32_t r, uint32_t g, uint32_t b) {
  constexpr uint32_t kSpacing = uint32_t(1) << kShift, kMask = kSpacing - 1;
  const uint32_t fr = r & kMask, fg = g & kMask, fb = b & kMask;
  const uint32_t high = std::max(fr, std::max(fg, fb)), low = std::min(fr, std::min(fg, fb));
  const uint32_t middle = fr + fg + fb - high - low;
  Cell cell;
  cell.first = int32_t((r >> kShift) * kStepR + (g >> kShift) * kStepG + (b >> kShift) * kStepB);
  cell.path = &kTetrahedra[(fr > fg) * 4 + (fr > fb) * 2 + (fg > fb)];
  cell.weight[0] = kSpacing - high;
  cell.weight[1] = high - middle;
  cell.weight[2] = middle - low;
  cell.weight[3] = low;
  return cell;
}

// 16-bit samples: node spacing 2048, so the weighted sum of the four nodes
// shifted right by 11 is the interpolated value.
void CorrectColors16(size_t pixels, uint16_t* data) {
  const uint16_t* const mesh = wb_3dmesh_orpel_r_lut;
  for (size_t p = 0; p < pixels; ++p, data += 3) {
    const Cell cell = CellOf<11>(data[0], data[1], data[2]);
    const uint16_t* c0 = mesh + cell.first * 3;
    const uint16_t* c1 = c0 + cell.path->second * 3;
    const uint16_t* c2 = c0 + cell.path->third * 3;
    const uint16_t* c3 = c0 + kOpposite * 3;
    const uint32_t* w = cell.weight;
    uint16_t out[3];
    for (int c = 0; c < 3; ++c) out[c] = uint16_t((w[0] * c0[c] + w[1] * c1[c] + w[2] * c2[c] + w[3] * c3[c]) >> 11);
    std::memcpy(data, out, sizeof out);
  }
}

// 8-bit samples: node spacing 8, so the weighted sum shifted right by 11 is
// the interpolated 16-bit value divided by 256. Every weight times a node
// value, and every sum of them, is an integer below 2^24, so single-precision
// lanes hold them exactly and weigh the three channels of a node at once.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t IntLanes __attribute__((vector_size(16)));

// The mesh in lanes, R, G, B, 0 a node, made on first use and kept: it is
// derived from fixed data, so it never changes.
struct FloatMesh {
  FloatMesh() {
    for (int n = 0; n < kMeshNodes * kMeshNodes * kMeshNodes; ++n)
      nodes[n] = Lanes{float(wb_3dmesh_orpel_r_lut[n * 3]), float(wb_3dmesh_orpel_r_lut[n * 3 + 1]),
                       float(wb_3dmesh_orpel_r_lut[n * 3 + 2]), 0.f};
  }
  Lanes nodes[kMeshNodes * kMeshNodes * kMeshNodes];
};

const Lanes* MeshInLanes() {
  static const FloatMesh mesh;
  return mesh.nodes;
}

void CorrectColors8(size_t pixels, uint8_t* data) {
  const Lanes* const mesh = MeshInLanes();
  for (size_t p = 0; p < pixels; ++p, data += 3) {
    const Cell cell = CellOf<3>(data[0], data[1], data[2]);
    const Lanes* c0 = mesh + cell.first;
    const Lanes sum = c0[0] * float(cell.weight[0]) + c0[cell.path->second] * float(cell.weight[1]) +
                      c0[cell.path->third] * float(cell.weight[2]) + c0[kOpposite] * float(cell.weight[3]);
    const IntLanes out = __builtin_convertvector(sum, IntLanes) >> 11;
    data[0] = uint8_t(out[0]);
    data[1] = uint8_t(out[1]);
    data[2] = uint8_t(out[2]);
  }
}

template <typename Sample, size_t kLevels>
void CorrectGrays(size_t samples, Sample* data, const Sample (&map)[kLevels]) {
  for (size_t i = 0; i < samples; ++i) data[i] = map[data[i]];
}

// width x height, or 0 when either is below 1.
size_t PixelCount(int width, int height) {
  return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
}

} // namespace
} // namespace noisereduction
} // namespace tessal

using tessal::noisereduction::PixelCount;

extern "C" {

void ColorCorrect8(int width, int height, unsigned char* data) {
  if (data) tessal::noisereduction::CorrectColors8(PixelCount(width, height), data);
}

void ColorCorrect16(int width, int height, unsigned short* data) {
  if (data) tessal::noisereduction::CorrectColors16(PixelCount(width, height), data);
}

void ColorCorrectGray8(int width, int height, unsigned char* data) {
  if (data) tessal::noisereduction::CorrectGrays(PixelCount(width, height), data, tessal::noisereduction::wb_graymap8);
}

void ColorCorrectGray16(int width, int height, unsigned short* data) {
  if (data)
    tessal::noisereduction::CorrectGrays(PixelCount(width, height), data, tessal::noisereduction::wb_graymap16);
}

} // extern "C"
