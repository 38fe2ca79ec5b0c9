// The eight (row, column) steps east, north-east, north, north-west, west,
// south-west, south and south-east in this order, row -1 being upward:
// step k + 4 is the opposite of step k and k + 2 is at a right angle. The
// detector's maps, features, labelling and skin-tone tests share them.
#pragma once

namespace tessal {
namespace redeye {

constexpr int offset_row[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int offset_col[8] = {1, 1, 0, -1, -1, -1, 0, 1};

} // namespace redeye
} // namespace tessal
