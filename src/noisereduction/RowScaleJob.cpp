#include "noisereduction/RowScaleJob.h"

#include "noisereduction/AreaAverageKernels.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tessal {
namespace noisereduction {
namespace {

// Interpolation weights are fractions in 256ths for 8-bit samples and in
// 65536ths for 16-bit ones; weight times sample fits 32 bits either way.
template <typename Sample>
constexpr int kFractionBits = sizeof(Sample) == 1 ? 8 : 16;


ScaleMethod MethodForAxis(int scale_mode, int input_size, int output_size) {
  if (scale_mode == 0) return ScaleMethod::Nearest;
  if (scale_mode == 1) return ScaleMethod::Bilinear;
  return input_size > output_size ? ScaleMethod::Average : ScaleMethod::Bilinear;
}

// The fraction of position a / d in 2^bits, rounded down (a >= 0, d >= 1).
uint32_t FractionOf(int64_t a, int64_t d, int bits) {
  return static_cast<uint32_t>((a << bits) / d - ((a / d) << bits));
}

template <typename Sample>
Sample Interpolate(Sample left, Sample right, uint32_t weight_right) {
  constexpr int bits = kFractionBits<Sample>;
  const uint32_t weight_left = (uint32_t(1) << bits) - weight_right;
  return static_cast<Sample>((weight_left * left + weight_right * right) >> bits);
}

template <typename T>
void Release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

} // namespace

template <typename Sample>
bool RowScaleJob<Sample>::Begin(int input_w, int input_h, int bytes, int scale_mode, int output_w,
                                int output_h) {
  End();
  const auto in_range = [](int size) { return size >= 1 && size <= kMaxSize; };
  if (!in_range(input_w) || !in_range(input_h) || !in_range(output_w) || !in_range(output_h) ||
      !in_range(bytes) || int64_t(output_w) * bytes > kMaxSize)
    return false;
  iw_ = input_w;
  ih_ = input_h;
  ow_ = output_w;
  oh_ = output_h;
  bytes_ = bytes;
  rowSamples_ = output_w * bytes;
  xMethod_ = MethodForAxis(scale_mode, iw_, ow_);
  yMethod_ = MethodForAxis(scale_mode, ih_, oh_);
  scaleUpY_ = ih_ <= oh_;
  rowIn_ = -1;
  rowsTaken_ = 0;
  nextRowOut_ = 0;
  pending_ = 0;
  boundaryRow_ = previousRow_ = 0;
  switch (yMethod_) {
  case ScaleMethod::Nearest: rowToBuf_ = ih_ / (2 * oh_); break;
  case ScaleMethod::Bilinear: rowToBuf_ = 0; break;
  case ScaleMethod::Average: rowToBuf_ = std::min(ih_ / oh_, ih_ - 1); break;
  }
  if (!Allocate()) {
    End();
    return false;
  }
  BuildColumnTables();
  ChooseRowPass();
  divideX_ = ExactDivisor(uint32_t(iw_));
  divideY_ = ExactDivisor(uint32_t(ih_));
  running_ = true;
  return true;
}

template <typename Sample>
bool RowScaleJob<Sample>::Allocate() {
  try {
    out_.assign(rowSamples_, 0);
    colFirst_.assign(ow_, 0);
    if (xMethod_ != ScaleMethod::Nearest) {
      colLast_.assign(ow_, 0);
      colLastWeight_.assign(ow_, 0);
    }
    if (xMethod_ == ScaleMethod::Average) colFirstWeight_.assign(ow_, 0);
    if (yMethod_ != ScaleMethod::Nearest) {
      buf1_.assign(rowSamples_, 0);
      buf2_.assign(rowSamples_, 0);
    }
    if (yMethod_ == ScaleMethod::Average) sums_.assign(rowSamples_, 0);
    if (xMethod_ == ScaleMethod::Average) {
      weighted_.assign(rowSamples_, 0);
      firsts_.assign(rowSamples_, 0);
      lasts_.assign(rowSamples_, 0);
      sampleColumn_.assign(rowSamples_, 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

template <typename Sample>
void RowScaleJob<Sample>::BuildColumnTables() {
  const int b = bytes_;
  for (int j = 0; j < ow_; ++j) {
    switch (xMethod_) {
    case ScaleMethod::Nearest:
      // The input column under the centre of output column j.
      colFirst_[j] = int32_t((int64_t(2 * j + 1) * iw_) / (2 * ow_)) * b;
      break;
    case ScaleMethod::Bilinear: {
      // Output column j sits at input position j (iw - 1) / (ow - 1); a zero
      // weight needs no right neighbour, which a one-pixel input lacks.
      const int64_t d = ow_ > 1 ? ow_ - 1 : 1, a = int64_t(j) * (iw_ - 1);
      const uint32_t weight = FractionOf(a, d, kFractionBits<Sample>);
      const int32_t left = int32_t(a / d);
      colFirst_[j] = left * b;
      colLast_[j] = (left + (weight != 0 ? 1 : 0)) * b;
      colLastWeight_[j] = weight;
      break;
    }
    case ScaleMethod::Average: {
      // Output column j covers [j iw / ow, (j + 1) iw / ow); in units of
      // 1 / ow of an input pixel, an input pixel is ow wide, an output one iw.
      const int64_t first = (int64_t(j) * iw_) / ow_;
      const int64_t last = j + 1 < ow_ ? (int64_t(j + 1) * iw_) / ow_ : iw_ - 1;
      colFirst_[j] = int32_t(first) * b;
      colLast_[j] = int32_t(last) * b;
      colFirstWeight_[j] = uint32_t((first + 1) * ow_ - int64_t(j) * iw_);
      colLastWeight_[j] = uint32_t(int64_t(j + 1) * iw_ - last * ow_);
      for (int c = 0; c < b; ++c) sampleColumn_[j * b + c] = j;
      break;
    }
    }
  }
}

// The row passes copy every table they use into locals first: stores through
// an unsigned char pointer may alias anything, and the compiler would reload
// the job's members after each one.
template <typename Sample>
template <int kChannels>
void RowScaleJob<Sample>::NearestRow(const RowScaleJob& job, const Sample* in, Sample* out) {
  const int channels = kChannels ? kChannels : job.bytes_;
  const int32_t* const first = job.colFirst_.data();
  const int width = job.ow_;
  for (int j = 0; j < width; ++j, out += channels) {
    const Sample* pixel = in + first[j];
    for (int c = 0; c < channels; ++c) out[c] = pixel[c];
  }
}

template <typename Sample>
template <int kChannels>
void RowScaleJob<Sample>::BilinearRow(const RowScaleJob& job, const Sample* in, Sample* out) {
  const int channels = kChannels ? kChannels : job.bytes_;
  const int32_t* const first = job.colFirst_.data();
  const int32_t* const last = job.colLast_.data();
  const uint32_t* const weight = job.colLastWeight_.data();
  const int width = job.ow_;
  for (int j = 0; j < width; ++j, out += channels) {
    const Sample* left = in + first[j];
    const Sample* right = in + last[j];
    const uint32_t w = weight[j];
    for (int c = 0; c < channels; ++c) out[c] = Interpolate(left[c], right[c], w);
  }
}

// Two steps: per output column the covered sums, then the division and
// rounding of the whole row in one vector loop.
template <typename Sample>
template <int kChannels>
void RowScaleJob<Sample>::AverageRow(const RowScaleJob& job, const Sample* in, Sample* out) {
  constexpr int kGroup = kChannels ? kChannels : 1;
  const int channels = kChannels ? kChannels : job.bytes_;
  const int32_t* const first = job.colFirst_.data();
  const int32_t* const last = job.colLast_.data();
  const uint32_t* const first_weight = job.colFirstWeight_.data();
  const uint32_t* const last_weight = job.colLastWeight_.data();
  uint32_t* const weighted = job.weighted_.data();
  Sample* const firsts = job.firsts_.data();
  Sample* const lasts = job.lasts_.data();
  const int width = job.ow_;
  const uint32_t ow = uint32_t(job.ow_);
  for (int j = 0, i = 0; j < width; ++j) {
    const Sample* s = in + first[j];
    const Sample* e = in + last[j];
    const uint32_t ws = first_weight[j], we = last_weight[j];
    for (int c0 = 0; c0 < channels; c0 += kGroup) {
      // The pixels strictly inside are wholly covered; one pass sums a group
      // of channels (all of them for one and three).
      uint32_t inner[kGroup] = {};
      for (const Sample* p = s + channels + c0; p < e; p += channels)
#pragma GCC unroll 4
        for (int k = 0; k < kGroup; ++k) inner[k] += p[k];
#pragma GCC unroll 4
      for (int k = 0; k < kGroup; ++k, ++i) {
        const uint32_t s_k = s[c0 + k], e_k = e[c0 + k];
        weighted[i] = s_k * ws + inner[k] * ow + e_k * we;
        firsts[i] = Sample(s_k);
        lasts[i] = Sample(e_k);
      }
    }
  }
  RoundAreaAverages(weighted, firsts, lasts, job.sampleColumn_.data(), job.rowSamples_, job.divideX_,
                    uint32_t(job.iw_), out);
}

template <typename Sample>
void RowScaleJob<Sample>::ChooseRowPass() {
  const auto pick = [this](RowPass one, RowPass three, RowPass any) {
    return bytes_ == 1 ? one : bytes_ == 3 ? three : any;
  };
  switch (xMethod_) {
  case ScaleMethod::Nearest: rowPass_ = pick(&NearestRow<1>, &NearestRow<3>, &NearestRow<0>); break;
  case ScaleMethod::Bilinear: rowPass_ = pick(&BilinearRow<1>, &BilinearRow<3>, &BilinearRow<0>); break;
  case ScaleMethod::Average: rowPass_ = pick(&AverageRow<1>, &AverageRow<3>, &AverageRow<0>); break;
  }
}

template <typename Sample>
int RowScaleJob<Sample>::Send(const Sample* row) {
  if (!running_ || !row || rowsTaken_ >= ih_) return 0;
  int ready = 0;
  switch (yMethod_) {
  case ScaleMethod::Nearest: ready = SendNearest(row, nullptr); break;
  case ScaleMethod::Bilinear: ready = SendBilinear(row, nullptr); break;
  case ScaleMethod::Average: ready = SendAverage(row); break;
  }
  return AnnounceRows(ready, nullptr, 0);
}

template <typename Sample>
int RowScaleJob<Sample>::SendSelected(const Sample* row, int* skip) {
  if (skip) *skip = 0;
  if (!running_ || !row || rowsTaken_ >= ih_) return 0;
  int skippable = 0, ready = 0;
  if (scaleUpY_ || yMethod_ == ScaleMethod::Average)
    ready = yMethod_ == ScaleMethod::Average  ? SendAverage(row)
            : yMethod_ == ScaleMethod::Nearest ? SendNearest(row, nullptr)
                                               : SendBilinear(row, nullptr);
  else
    ready = yMethod_ == ScaleMethod::Nearest ? SendNearest(row, &skippable) : SendBilinear(row, &skippable);
  return AnnounceRows(ready, skip, skippable);
}

// Counts the row (and the rows it lets the caller leave out, never more than
// are left) as taken in.
template <typename Sample>
int RowScaleJob<Sample>::AnnounceRows(int ready, int* skip, int skippable) {
  ++rowsTaken_;
  skippable = std::max(0, std::min(skippable, ih_ - rowsTaken_));
  rowIn_ += skippable;
  rowsTaken_ += skippable;
  if (skip) *skip = skippable;
  pending_ += ready;
  return ready;
}

template <typename Sample>
int RowScaleJob<Sample>::SendNearest(const Sample* row, int* skip) {
  if (scaleUpY_) {
    rowPass_(*this, row, out_.data());
    ++rowIn_;
    const int announced = int((int64_t(rowIn_ + 1) * oh_ + ih_ / 2) / ih_);
    const int ready = announced - nextRowOut_;
    nextRowOut_ = announced;
    return ready;
  }
  ++rowIn_;
  int ready = 0;
  if (rowIn_ >= rowToBuf_) {
    rowPass_(*this, row, out_.data());
    ++nextRowOut_;
    // The centre row of the next output row.
    rowToBuf_ = int((int64_t(2 * nextRowOut_ + 1) * ih_) / (2 * oh_));
    ready = 1;
  }
  if (skip) *skip = rowToBuf_ - rowIn_ - 1;
  return ready;
}

template <typename Sample>
int RowScaleJob<Sample>::SendBilinear(const Sample* row, int* skip) {
  // Output rows announced so far: delivered plus still pending.
  const int announced = nextRowOut_ + pending_;
  if (scaleUpY_) {
    std::swap(buf1_, buf2_);
    rowPass_(*this, row, buf2_.data());
    if (ih_ == 1) return oh_;
    ++rowIn_;
    // The output rows whose position k (ih - 1) / (oh - 1) is at most this row.
    return int((int64_t(rowIn_) * (oh_ - 1)) / (ih_ - 1)) + 1 - announced;
  }
  ++rowIn_;
  if (rowIn_ < rowToBuf_) {
    if (skip) *skip = rowToBuf_ - rowIn_ - 1;
    return 0;
  }
  std::swap(buf1_, buf2_);
  rowPass_(*this, row, buf2_.data());
  const int k = int((int64_t(rowIn_) * (oh_ - 1)) / (ih_ - 1));
  // Otherwise this row stays in buf2_ as the upper neighbour of the next output.
  if (k != announced) return 0;
  if (oh_ == 1) {
    rowToBuf_ = ih_ + 1;
    return 1;
  }
  // The row at or above the next output's position.
  rowToBuf_ = int((int64_t(ih_ - 1) * (k + 1)) / (oh_ - 1));
  if (skip) *skip = rowToBuf_ - rowIn_ - 1;
  return 1;
}

template <typename Sample>
int RowScaleJob<Sample>::SendAverage(const Sample* row) {
  ++rowIn_;
  if (rowIn_ < rowToBuf_) {
    Sample* const scaled = out_.data();
    rowPass_(*this, row, scaled);
    AddToSums(scaled, rowSamples_, sums_.data());
    return 0;
  }
  std::swap(buf1_, buf2_);
  previousRow_ = boundaryRow_;
  boundaryRow_ = rowIn_;
  rowPass_(*this, row, buf1_.data());
  ++nextRowOut_;
  rowToBuf_ = int(std::min<int64_t>((int64_t(nextRowOut_ + 1) * ih_) / oh_, ih_ - 1));
  return 1;
}

template <typename Sample>
const Sample* RowScaleJob<Sample>::Get() {
  return Deliver(nullptr);
}

template <typename Sample>
bool RowScaleJob<Sample>::Copy(Sample* out) {
  return out && Deliver(out) != nullptr;
}

template <typename Sample>
const Sample* RowScaleJob<Sample>::Deliver(Sample* dest) {
  if (!running_ || pending_ == 0) return nullptr;
  --pending_;
  Sample* target = dest ? dest : out_.data();
  const Sample* ready = nullptr;
  switch (yMethod_) {
  case ScaleMethod::Nearest: ready = out_.data(); break;
  case ScaleMethod::Bilinear: {
    const int64_t k = nextRowOut_++, a = k * (ih_ - 1);
    if (oh_ == 1 || a % (oh_ - 1) == 0) {
      ready = buf2_.data(); // exactly an input row
      break;
    }
    BilinearRows(target, FractionOf(a, oh_ - 1, kFractionBits<Sample>));
    return target;
  }
  case ScaleMethod::Average:
    AverageRows(target);
    // The boundary row is the first, partly covered row of the next output.
    std::fill(sums_.begin(), sums_.end(), 0u);
    return target;
  }
  if (!dest) return ready;
  std::memcpy(dest, ready, size_t(rowSamples_) * sizeof(Sample));
  return dest;
}

template <typename Sample>
void RowScaleJob<Sample>::BilinearRows(Sample* dest, uint32_t fraction) const {
  const Sample* const upper = buf1_.data();
  const Sample* const lower = buf2_.data();
  const int samples = rowSamples_;
  for (int i = 0; i < samples; ++i) dest[i] = Interpolate(upper[i], lower[i], fraction);
}

// The vertical form of AverageRow: the previous boundary row (partly covered,
// unused for the first output), the sums of the rows wholly covered, and the
// boundary row (partly covered, wholly for the last output).
template <typename Sample>
void RowScaleJob<Sample>::AverageRows(Sample* dest) const {
  const int64_t j = nextRowOut_ - 1, ih = ih_, oh = oh_;
  AreaRows<Sample> rows;
  rows.previous = buf2_.data();
  rows.boundary = buf1_.data();
  rows.sums = sums_.data();
  rows.previousWeight = j > 0 ? uint32_t((previousRow_ + 1) * oh - j * ih) : 0;
  rows.sumWeight = uint32_t(oh);
  rows.boundaryWeight = uint32_t((j + 1) * ih - boundaryRow_ * oh);
  rows.outputRow = int32_t(j);
  AverageAreaRows(rows, rowSamples_, divideY_, uint32_t(ih), dest);
}

template <typename Sample>
void RowScaleJob<Sample>::End() {
  running_ = false;
  pending_ = 0;
  Release(out_);
  Release(buf1_);
  Release(buf2_);
  Release(sums_);
  Release(weighted_);
  Release(firsts_);
  Release(lasts_);
  Release(sampleColumn_);
  Release(colFirst_);
  Release(colLast_);
  Release(colFirstWeight_);
  Release(colLastWeight_);
  rowPass_ = nullptr;
}

template class RowScaleJob<uint8_t>;
template class RowScaleJob<uint16_t>;

RowScaleJob<uint8_t>& SharedRowScaleJob8() {
  static RowScaleJob<uint8_t> job;
  return job;
}

RowScaleJob<uint16_t>& SharedRowScaleJob16() {
  static RowScaleJob<uint16_t> job;
  return job;
}

} // namespace noisereduction
} // namespace tessal
