// How the dust library's windows read outside the image: mirrored about
// the edge pixels, which repeat (row -1 reads row 0, row -2 row 1, row n
// row n - 1). A window larger than the image keeps reflecting, so the
// pattern has period 2n and no index ever leaves the image.
#pragma once

#include <vector>

namespace tessal {
namespace dustremoval {

inline int MirrorIndex(int i, int n) {
  const int period = 2 * n;
  int k = i % period;
  if (k < 0) k += period;
  return k < n ? k : period - 1 - k;
}

// The mirrored index of every position from -half to n - 1 + half, at
// table[position + half].
inline std::vector<int> MirrorTable(int n, int half) {
  std::vector<int> table(static_cast<size_t>(n) + 2 * static_cast<size_t>(half));
  for (int i = -half; i < n + half; ++i) table[static_cast<size_t>(i + half)] = MirrorIndex(i, n);
  return table;
}

} // namespace dustremoval
} // namespace tessal
