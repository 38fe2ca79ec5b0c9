// The fixed tables of the colour and grey correction (made by
// tools/colortables/make_color_tables.py, which says how).
#pragma once

#include <cstdint>

namespace tessal {
namespace noisereduction {

// Nodes per axis of the colour mesh: node 32 stands for the input just past
// the top of the range (256, or 65536 for 16-bit samples).
constexpr int kMeshNodes = 33;

// Node (i, j, k) along R, G and B holds the 16-bit output R, G, B at
// ((i * 33 + j) * 33 + k) * 3.
extern const uint16_t wb_3dmesh_orpel_r_lut[kMeshNodes * kMeshNodes * kMeshNodes * 3];
// The corrected value of every 8-bit and every 16-bit grey level.
extern const uint8_t wb_graymap8[256];
extern const uint16_t wb_graymap16[65536];

} // namespace noisereduction
} // namespace tessal
