/*
 * Reads the JPEG quality preference and maps it to the codec quality used for exports.
 */
#include "imageexport/ExportQuality.h"

#include "corefoundation/CFNumber.h"
#include "corefoundation/CFPreferences.h"

namespace tessal {
namespace imageexport {

float GetJPEGImageCompressionFactor() {
  using namespace platform;
  float factor = 0.75f;
  CFPropertyListRef value = CFPreferencesCopyAppValue(CFSTR("JPEGQuality"), kCFPreferencesCurrentApplication);
  if (value != nullptr) {
    // A preference can hold another type, such as a string; the default then stays in `factor`.
    if (CFGetTypeID(value) == CFNumberGetTypeID())
      CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberFloatType, &factor);
    CFRelease(value);
  }
  return factor;
}

platform::CodecQ QualityForFactor(float q) {
  // Widening shows the float's rounding: 0.7f is about 0.69999999, not above 0.7, so it gives high
  // rather than maximum.
  const double wide = q;
  if (wide > 0.9) return platform::codecLosslessQuality;
  if (wide > 0.7) return platform::codecMaxQuality;
  if (q > 0.5f) return platform::codecHighQuality;
  if (wide > 0.4) return platform::codecNormalQuality;
  if (wide > 0.2) return platform::codecLowQuality;
  if (wide > 0.1) return platform::codecMinQuality;
  return platform::codecMaxQuality;
}

platform::CodecQ ExportQuality() { return QualityForFactor(GetJPEGImageCompressionFactor()); }

} // namespace imageexport
} // namespace tessal
