/*
 * Fills fixed-size name and message fields; a failed TakeFileName is meant to reach CheckFileName
 * as `tooLong`, and longer messages are cut to fit.
 */
#include "redeyeimage/FileFields.h"

#include <cstdio>

#include "codec/FileNames.h"

namespace tessal {
namespace redeyeimage {

bool TakeFileName(char (&name)[kFileFieldBytes], const char* filename) {
  return filename == nullptr || codec::CopyName(name, sizeof name, filename);
}

int CheckFileName(const char (&name)[kFileFieldBytes], bool tooLong, char (&message)[kFileFieldBytes],
                  const char* emptyNameMessage) {
  // Tested before emptiness, because a name that did not fit leaves the field empty and would get
  // the wrong message.
  if (tooLong) {
    std::snprintf(message, sizeof message, "file name is longer than %d characters!",
                  static_cast<int>(kFileFieldBytes) - 1);
    return 0;
  }
  if (codec::IsEmptyName(name)) {
    std::snprintf(message, sizeof message, "%s", emptyNameMessage);
    return 0;
  }
  return 1;
}

void FormatFileMessage(char (&message)[kFileFieldBytes], const char* format, va_list args) {
  std::vsnprintf(message, sizeof message, format, args);
}

} // namespace redeyeimage
} // namespace tessal
