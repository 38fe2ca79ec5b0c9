// The name and message fields that readers and writers share.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace tessal {
namespace redeyeimage {

constexpr size_t kFileFieldBytes = 128;

// Copies `filename` (null: nothing) into the name field; false, the field
// left empty, when it does not fit.
bool TakeFileName(char (&name)[kFileFieldBytes], const char* filename);

// The checks before a file is touched: 0 with a message for a name that
// did not fit (`tooLong`) and with `emptyNameMessage` for an empty one;
// else 1.
int CheckFileName(const char (&name)[kFileFieldBytes], bool tooLong, char (&message)[kFileFieldBytes],
                  const char* emptyNameMessage);

void FormatFileMessage(char (&message)[kFileFieldBytes], const char* format, va_list args);

} // namespace redeyeimage
} // namespace tessal
