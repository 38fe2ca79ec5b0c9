/*
 * Gives each colour its sample count and prints the library's diagnostics through a fixed stack
 * buffer.
 */
#include "redeyeimage/Ovk.h"

#include <cstdarg>
#include <cstdio>

namespace tessal {
namespace redeyeimage {

int SamplesOfColor(int color) {
  switch (color) {
  case Ovk_RGB:
  case Ovk_LHC: return 3;
  case Ovk_GRAY: return 1;
  case Ovk_CMYK: return 4;
  default: return 0;
  }
}

void Ovk_Message(const char* format, ...) {
  if (format == nullptr) return;
  char text[kMessageBytes];
  va_list args;
  va_start(args, format);
  // At most 255 characters are kept; vsnprintf ends a cut text properly.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", text);
}

} // namespace redeyeimage
} // namespace tessal
