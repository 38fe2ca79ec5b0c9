// The quality every export is made at: a floating-point preference of the
// host application ("JPEGQuality", 0.75 when absent or not a number) turned
// into the exporters' quality scale.
#pragma once

#include "quicktime/ImageCompression.h"

namespace tessal {
namespace imageexport {

// The preference, read anew on every call.
float GetJPEGImageCompressionFactor();

// The exporter quality of a preference value q, first matching step: above
// 0.9 lossless, above 0.7 maximum, above 0.5 high, above 0.4 normal, above
// 0.2 low, above 0.1 minimum, and maximum again for 0.1 or less. q is
// compared as a double except with 0.5, compared as a float.
platform::CodecQ QualityForFactor(float q);

// QualityForFactor(GetJPEGImageCompressionFactor()).
platform::CodecQ ExportQuality();

} // namespace imageexport
} // namespace tessal
