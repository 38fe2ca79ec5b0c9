// One scaling job of the row scaler (see RowScaler.h for the protocol): the
// column tables built when the job begins, the row buffers that rotate while
// rows stream through, and the vertical schedule that says when an output
// row is ready. Sample is uint8_t or uint16_t.
#pragma once

#include <cstdint>
#include <vector>

#include "noisereduction/ExactDivision.h"

namespace tessal {
namespace noisereduction {

enum class ScaleMethod { Nearest, Bilinear, Average };

template <typename Sample>
class RowScaleJob {
public:
  // Largest width, height and output row length in samples: the sizes of the
  // scaler's interface are 16-bit.
  static constexpr int kMaxSize = 32767;

  // Starts a job, ending any job still running; false (and no job) when a
  // size is out of range or a buffer cannot be allocated.
  bool Begin(int input_w, int input_h, int bytes, int scale_mode, int output_w, int output_h);
  // Both return the number of output rows now ready, 0 after the last input
  // row or without a job. *skip (when not null) is the number of following
  // input rows the caller may leave out, never more than are left.
  int Send(const Sample* row);
  int SendSelected(const Sample* row, int* skip);
  // The next ready output row: in the job's own buffer, or copied into out.
  // Null, or false with out untouched, when no row is ready.
  const Sample* Get();
  bool Copy(Sample* out);
  void End();

  int OutputRowSamples() const { return rowSamples_; }

private:
  using RowPass = void (*)(const RowScaleJob&, const Sample*, Sample*);

  bool Allocate();
  void BuildColumnTables();
  void ChooseRowPass();
  template <int kChannels>
  static void NearestRow(const RowScaleJob& job, const Sample* in, Sample* out);
  template <int kChannels>
  static void BilinearRow(const RowScaleJob& job, const Sample* in, Sample* out);
  template <int kChannels>
  static void AverageRow(const RowScaleJob& job, const Sample* in, Sample* out);

  int SendNearest(const Sample* row, int* skip);
  int SendBilinear(const Sample* row, int* skip);
  int SendAverage(const Sample* row);
  int AnnounceRows(int ready, int* skip, int skipped);
  // Writes the next output row into dest, or returns the buffer that already
  // holds it.
  const Sample* Deliver(Sample* dest);
  void BilinearRows(Sample* dest, uint32_t fraction) const;
  void AverageRows(Sample* dest) const;

  bool running_ = false;
  ScaleMethod xMethod_ = ScaleMethod::Nearest, yMethod_ = ScaleMethod::Nearest;
  int iw_ = 0, ih_ = 0, ow_ = 0, oh_ = 0, bytes_ = 0, rowSamples_ = 0;
  bool scaleUpY_ = false;
  int rowIn_ = -1;       // index of the last input row taken in
  int rowsTaken_ = 0;    // input rows sent or skipped
  int nextRowOut_ = 0;   // output rows delivered (bilinear) or announced
  int rowToBuf_ = 0;     // the next input row that matters
  int pending_ = 0;      // output rows announced and not yet delivered
  int boundaryRow_ = 0;  // averaging: input row of the current boundary
  int previousRow_ = 0;  // averaging: input row of the previous boundary

  // Per output column, in samples of the input row: nearest the source pixel;
  // bilinear the left and right neighbours and the right one's weight;
  // averaging the first and last covered pixels and their covered widths.
  std::vector<int32_t> colFirst_, colLast_;
  std::vector<uint32_t> colFirstWeight_, colLastWeight_;
  ExactDivisor divideX_, divideY_;
  RowPass rowPass_ = nullptr;

  // Bilinear y: buf1_ the previous, buf2_ the current input row. Averaging y:
  // buf1_ the boundary row, buf2_ the previous boundary, out_ also the
  // scratch row of the rows summed in between.
  std::vector<Sample> out_, buf1_, buf2_;
  std::vector<uint32_t> sums_;
  // Horizontal averaging: per sample of one row, the weighted sum and the
  // first and last covered samples on their way to the division, and the
  // output column of each sample.
  mutable std::vector<uint32_t> weighted_;
  mutable std::vector<Sample> firsts_, lasts_;
  std::vector<int32_t> sampleColumn_;
};

extern template class RowScaleJob<uint8_t>;
extern template class RowScaleJob<uint16_t>;

// The job behind the TZ_Scale_ functions (8-bit) and their 16-bit twins.
RowScaleJob<uint8_t>& SharedRowScaleJob8();
RowScaleJob<uint16_t>& SharedRowScaleJob16();

} // namespace noisereduction
} // namespace tessal
