/*
 * Fits file names into fixed-size fields for the readers and writers. FitOutputName copies the
 * name first, then lets the rule decide whether AppendToName extends it or one letter is
 * exchanged. A refusal leaves the output field empty rather than half built. Sizes count the
 * terminator, so a field needs at least one byte.
 */
#include "codec/FileNames.h"

#include <cstring>
#include <initializer_list>

namespace tessal {
namespace codec {
namespace {

// ASCII only: the host's locale must not change how names compare.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsInOtherPnmExtension(const char* name, const char* extension) {
  for (const char* other : {".pgm", ".ppm", ".pbm"})
    if (std::strcmp(other, extension) != 0 && EndsWithIgnoringCase(name, other)) return true;
  return false;
}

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
  // Keeps one byte for the terminator: in a field of 8, "abcd" plus ".pgm" is refused because 4 +
  // 4 reaches 8.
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

bool FitOutputName(char* field, size_t size, const char* name, ExtensionRule rule, const char* extension) {
  if (!CopyName(field, size, name)) return false;
  // Needs a non-null name, although CopyName takes null as empty; RecordOutputName refuses null
  // beforehand.
  const size_t length = std::strlen(name);
  const bool ends = EndsWithIgnoringCase(name, extension);
  bool append = false;
  switch (rule) {
  case ExtensionRule::LongNames: append = length > 4 && !ends; break;
  case ExtensionRule::EveryName: append = length <= 4 || !ends; break;
  case ExtensionRule::PnmMap:
    if (length >= 5 && EndsInOtherPnmExtension(name, extension)) {
      // Changes one letter in place, so the length stays within the field: "a.ppm" with ".pgm"
      // gets 'g' at index 3 and becomes "a.pgm".
      field[length - 2] = extension[2];
      return true;
    }
    append = !ends;
    break;
  }
  if (append && !AppendToName(field, size, extension)) {
    field[0] = '\0';
    return false;
  }
  return true;
}

} // namespace codec
} // namespace tessal
