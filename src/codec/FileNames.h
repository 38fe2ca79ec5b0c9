// Bounded handling of the fixed-size file name fields of readers and
// writers: a name that does not fit is refused, never cut short.
#pragma once

#include <cstddef>

namespace tessal {
namespace codec {

// True for a null or empty name.
inline bool IsEmptyName(const char* name) { return name == nullptr || name[0] == '\0'; }

// Copies `name` into a field of `size` bytes. False, with the field
// emptied, when it does not fit with its terminator.
bool CopyName(char* field, size_t size, const char* name);

// Appends `extension` to the name in the field. False, with the field
// unchanged, when the result would not fit.
bool AppendToName(char* field, size_t size, const char* extension);

// True when `name` ends in `ending`, letters compared without case.
bool EndsWithIgnoringCase(const char* name, const char* ending);

} // namespace codec
} // namespace tessal
