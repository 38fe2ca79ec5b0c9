#include "codec/FileNames.h"

#include <cstring>

namespace tessal {
namespace codec {
namespace {

// ASCII only: the host's locale must not change how names compare.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool CopyName(char* field, size_t size, const char* name) {
  const size_t length = name == nullptr ? 0 : std::strlen(name);
  if (length >= size) {
    field[0] = '\0';
    return false;
  }
  std::memcpy(field, name, length);
  field[length] = '\0';
  return true;
}

bool AppendToName(char* field, size_t size, const char* extension) {
  const size_t length = std::strlen(field), added = std::strlen(extension);
  if (length + added >= size) return false;
  std::memcpy(field + length, extension, added + 1);
  return true;
}

bool EndsWithIgnoringCase(const char* name, const char* ending) {
  const size_t length = std::strlen(name), tail = std::strlen(ending);
  if (tail > length) return false;
  const char* start = name + length - tail;
  for (size_t i = 0; i < tail; ++i)
    if (LowerAscii(start[i]) != LowerAscii(ending[i])) return false;
  return true;
}

} // namespace codec
} // namespace tessal
