// The byte scalers of interleaved RGB buffers that the multi-scale search
// reduces photographs with. Each axis is planned once (which source lines a
// target line averages, or which source line it repeats), then applied a
// whole row at a time; the truncated means come from division tables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "redeye/MultiScaleDetection.h"

namespace tessal {
namespace redeye {
namespace {

constexpr int kBytesPerPixel = 3;

// h x w x 3 in size_t; false when either side is below 1 or the product
// does not fit.
bool BufferBytes(int h, int w, size_t& bytes) {
  if (h < 1 || w < 1) return false;
  const size_t rowBytes = static_cast<size_t>(w) * kBytesPerPixel;
  if (static_cast<size_t>(h) > SIZE_MAX / rowBytes) return false;
  bytes = rowBytes * static_cast<size_t>(h);
  return true;
}

// Where each of the t target lines of an axis of s source lines comes
// from. Shrinking, target k averages the sources first[k] .. last[k] - 1;
// enlarging, source i is repeated into the targets from
// (int)(i * step + 0.5) on, as many times as there are whole numbers from
// (int)(i * step) up to (i + 1) * step, a later source overwriting an
// earlier one and nothing past the last target: first[k] is the source
// that target k ends up with.
struct AxisPlan {
  AxisPlan(int s, int t) : first(static_cast<size_t>(t)) {
    if (t < s) {
      last.resize(static_cast<size_t>(t));
      const double step = static_cast<double>(s) / t;
      for (int k = 0; k < t; ++k) {
        first[k] = static_cast<int>(k * step + 0.5);
        last[k] = std::min(s, static_cast<int>((k + 1) * step + 0.5));
      }
      return;
    }
    const double step = static_cast<double>(t) / s;
    for (int i = 0; i < s; ++i) {
      const int start = static_cast<int>(i * step + 0.5);
      const double copies = std::ceil((i + 1) * step) - static_cast<int>(i * step);
      const int end = static_cast<int>(std::min(static_cast<double>(t), start + copies));
      for (int k = start; k < end; ++k) first[k] = i;
    }
  }

  bool Shrinks() const { return !last.empty(); }

  std::vector<int> first;
  std::vector<int> last;
};

// Truncated quotients sum / count for every sum of count bytes, made when a
// count is first asked for; counts above kMaxTabled are divided directly.
class MeanTables {
public:
  static constexpr int kMaxTabled = 256;

  const unsigned char* For(int count) {
    if (count > kMaxTabled) return nullptr;
    if (tables_.size() <= static_cast<size_t>(count)) tables_.resize(static_cast<size_t>(count) + 1);
    std::vector<unsigned char>& table = tables_[count];
    if (table.empty()) {
      table.resize(static_cast<size_t>(count) * 255 + 1);
      for (size_t sum = 0; sum < table.size(); ++sum) table[sum] = static_cast<unsigned char>(sum / count);
    }
    return table.data();
  }

private:
  std::vector<std::vector<unsigned char>> tables_;
};

unsigned char Mean(uint32_t sum, int count, const unsigned char* table) {
  return table ? table[sum] : static_cast<unsigned char>(sum / static_cast<uint32_t>(count));
}

// Rows of rowBytes bytes: each target row the byte-wise mean of its span of
// source rows.
void ShrinkRows(const unsigned char* sbuf, size_t rowBytes, const AxisPlan& plan, unsigned char* tbuf) {
  MeanTables tables;
  std::vector<uint32_t> sums(rowBytes);
  for (size_t k = 0; k < plan.first.size(); ++k) {
    const int count = plan.last[k] - plan.first[k];
    const unsigned char* row = sbuf + static_cast<size_t>(plan.first[k]) * rowBytes;
    unsigned char* out = tbuf + k * rowBytes;
    if (count == 1) {
      std::memcpy(out, row, rowBytes);
      continue;
    }
    for (size_t j = 0; j < rowBytes; ++j) sums[j] = row[j];
    for (int i = 1; i < count; ++i) {
      row += rowBytes;
      for (size_t j = 0; j < rowBytes; ++j) sums[j] += row[j];
    }
    const unsigned char* table = tables.For(count);
    for (size_t j = 0; j < rowBytes; ++j) out[j] = Mean(sums[j], count, table);
  }
}

void RepeatRows(const unsigned char* sbuf, size_t rowBytes, const AxisPlan& plan, unsigned char* tbuf) {
  for (size_t k = 0; k < plan.first.size(); ++k)
    std::memcpy(tbuf + k * rowBytes, sbuf + static_cast<size_t>(plan.first[k]) * rowBytes, rowBytes);
}

// One row of pixels: each target pixel the channel-wise mean of its span of
// source pixels.
void ShrinkColumns(const unsigned char* src, const AxisPlan& plan, const std::vector<const unsigned char*>& tables,
                   unsigned char* out) {
  for (size_t k = 0; k < plan.first.size(); ++k, out += kBytesPerPixel) {
    const int count = plan.last[k] - plan.first[k];
    const unsigned char* p = src + static_cast<size_t>(plan.first[k]) * kBytesPerPixel;
    uint32_t r = 0, g = 0, b = 0;
    for (int i = 0; i < count; ++i, p += kBytesPerPixel) r += p[0], g += p[1], b += p[2];
    out[0] = Mean(r, count, tables[k]);
    out[1] = Mean(g, count, tables[k]);
    out[2] = Mean(b, count, tables[k]);
  }
}

void RepeatColumns(const unsigned char* src, const AxisPlan& plan, unsigned char* out) {
  for (size_t k = 0; k < plan.first.size(); ++k, out += kBytesPerPixel)
    std::memcpy(out, src + static_cast<size_t>(plan.first[k]) * kBytesPerPixel, kBytesPerPixel);
}

} // namespace

int Copy(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf) {
  size_t bytes = 0;
  if (BufferBytes(s_h, s_w, bytes)) std::memcpy(tbuf, sbuf, bytes);
  return 1;
}

int Scale2Row(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_h) {
  size_t sourceBytes = 0, targetBytes = 0;
  if (!BufferBytes(s_h, s_w, sourceBytes) || !BufferBytes(t_h, s_w, targetBytes)) return 0;
  if (t_h == s_h) return Copy(sbuf, s_h, s_w, tbuf);
  try {
    const AxisPlan plan(s_h, t_h);
    const size_t rowBytes = static_cast<size_t>(s_w) * kBytesPerPixel;
    if (plan.Shrinks())
      ShrinkRows(sbuf, rowBytes, plan, tbuf);
    else
      RepeatRows(sbuf, rowBytes, plan, tbuf);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int Scale2Col(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_w) {
  size_t sourceBytes = 0, targetBytes = 0;
  if (!BufferBytes(s_h, s_w, sourceBytes) || !BufferBytes(s_h, t_w, targetBytes)) return 0;
  if (t_w == s_w) return Copy(sbuf, s_h, s_w, tbuf);
  try {
    const AxisPlan plan(s_w, t_w);
    const size_t sourceRow = static_cast<size_t>(s_w) * kBytesPerPixel;
    const size_t targetRow = static_cast<size_t>(t_w) * kBytesPerPixel;
    std::vector<const unsigned char*> tables;
    MeanTables made;
    if (plan.Shrinks())
      for (int k = 0; k < t_w; ++k) tables.push_back(made.For(plan.last[k] - plan.first[k]));
    for (int r = 0; r < s_h; ++r) {
      const unsigned char* src = sbuf + r * sourceRow;
      unsigned char* out = tbuf + r * targetRow;
      if (plan.Shrinks())
        ShrinkColumns(src, plan, tables, out);
      else
        RepeatColumns(src, plan, out);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int Scale2Size(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_h, int t_w) {
  size_t sourceBytes = 0, targetBytes = 0, rowsBytes = 0;
  if (!BufferBytes(s_h, s_w, sourceBytes) || !BufferBytes(t_h, t_w, targetBytes) ||
      !BufferBytes(t_h, s_w, rowsBytes))
    return 0;
  if (t_h == s_h && t_w == s_w) return Copy(sbuf, s_h, s_w, tbuf);
  try {
    std::vector<unsigned char> rows(rowsBytes);
    return Scale2Row(sbuf, s_h, s_w, rows.data(), t_h) && Scale2Col(rows.data(), t_h, s_w, tbuf, t_w);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

} // namespace redeye
} // namespace tessal
