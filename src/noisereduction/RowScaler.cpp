/*
 * Gives the two shared row scaling jobs, one for 8-bit and one for 16-bit samples, a C interface,
 * and scales whole images through private jobs. The streaming functions hold no state themselves:
 * each forwards to its shared job, so begin must come before the sends, and the announced rows are
 * fetched before the next send. ScaleImage runs that same sequence on a local job, which is why it
 * leaves a streaming caller's job alone. Outcomes are turned into C results, 0 for success and -1
 * for a refusal.
 */
#include "noisereduction/RowScaler.h"

#include <cstddef>
#include <cstdint>

#include "noisereduction/RowScaleJob.h"

namespace tessal {
namespace noisereduction {
namespace {

// The job reports the skip through an int while the C interface uses a short, so a local int takes
// it first. That also lets the caller pass null for skip_input_rows.
template <typename Sample>
short SendSelected(RowScaleJob<Sample>& job, const Sample* row, short* skip_input_rows) {
  int skip = 0;
  const short ready = static_cast<short>(job.SendSelected(row, &skip));
  if (skip_input_rows) *skip_input_rows = static_cast<short>(skip);
  return ready;
}

// The whole image through a job of its own: send the rows that matter, copy
// out each output row as it becomes ready.
template <typename Sample>
int ScaleImage(const Sample* input, int input_width, int input_height, int bytes, int scale_mode,
               Sample* output, int output_width, int output_height) {
  if (!input || !output) return -1;
  RowScaleJob<Sample> job;
  if (!job.Begin(input_width, input_height, bytes, scale_mode, output_width, output_height)) return -1;
  // Widened before multiplying, because offsets can pass the int range: 30000 rows of 30000 RGB
  // pixels are 2,700,000,000 samples.
  const size_t input_row = size_t(input_width) * size_t(bytes);
  const size_t output_row = size_t(job.OutputRowSamples());
  int rows_out = 0;
  for (int y = 0; y < input_height;) {
    int skip = 0;
    const int ready = job.SendSelected(input + size_t(y) * input_row, &skip);
    // Takes out every announced row before the next send. The second condition keeps the copies
    // inside the caller's output_height rows.
    for (int n = 0; n < ready && rows_out < output_height; ++n, ++rows_out)
      job.Copy(output + size_t(rows_out) * output_row);
    // Steps over the row just sent and those the job does not want: after row 4 with a skip of 3,
    // row 8 is next.
    y += skip + 1;
  }
  job.End();
  return 0;
}

} // namespace
} // namespace noisereduction
} // namespace tessal

using tessal::noisereduction::SharedRowScaleJob16;
using tessal::noisereduction::SharedRowScaleJob8;

extern "C" {

short TZ_Scale_Image_Begin(short input_w, short input_h, short input_bytes, short scale_mode,
                           short output_w, short output_h) {
  return SharedRowScaleJob8().Begin(input_w, input_h, input_bytes, scale_mode, output_w, output_h) ? 0 : -1;
}

short TZ_Scale_Send_Row(BYTEARRAY row) {
  return static_cast<short>(SharedRowScaleJob8().Send(row));
}

short TZ_Scale_Send_Selected_Row(BYTEARRAY row, short* skip_input_rows) {
  return tessal::noisereduction::SendSelected(SharedRowScaleJob8(), row, skip_input_rows);
}

BYTEARRAY TZ_Scale_Get_Row(void) {
  // The cast only drops const to fit the C signature; the job's own pointer is passed on and no
  // copy is made here.
  return const_cast<BYTEARRAY>(SharedRowScaleJob8().Get());
}

void TZ_Scale_Copy_Row(BYTEARRAY out) {
  SharedRowScaleJob8().Copy(out);
}

void TZ_Scale_Image_End(void) {
  SharedRowScaleJob8().End();
}

short TZ_Scale_Image_Begin16(short input_w, short input_h, short input_bytes, short scale_mode,
                             short output_w, short output_h) {
  return SharedRowScaleJob16().Begin(input_w, input_h, input_bytes, scale_mode, output_w, output_h) ? 0 : -1;
}

short TZ_Scale_Send_Row16(DATAPTR row) {
  return static_cast<short>(SharedRowScaleJob16().Send(row));
}

short TZ_Scale_Send_Selected_Row16(DATAPTR row, short* skip_input_rows) {
  return tessal::noisereduction::SendSelected(SharedRowScaleJob16(), row, skip_input_rows);
}

DATAPTR TZ_Scale_Get_Row16(void) {
  return const_cast<DATAPTR>(SharedRowScaleJob16().Get());
}

void TZ_Scale_Copy_Row16(DATAPTR out) {
  SharedRowScaleJob16().Copy(out);
}

void TZ_Scale_Image_End16(void) {
  SharedRowScaleJob16().End();
}

int ScaleImage8(unsigned char* input_data, int input_width, int input_height, int bytes, int scale_mode,
                unsigned char* output_data, int output_width, int output_height) {
  return tessal::noisereduction::ScaleImage<uint8_t>(input_data, input_width, input_height, bytes,
                                                     scale_mode, output_data, output_width, output_height);
}

int ScaleImage16(unsigned short* input_data, int input_width, int input_height, int bytes,
                 int scale_mode, unsigned short* output_data, int output_width, int output_height) {
  return tessal::noisereduction::ScaleImage<uint16_t>(input_data, input_width, input_height, bytes,
                                                      scale_mode, output_data, output_width,
                                                      output_height);
}

} // extern "C"
