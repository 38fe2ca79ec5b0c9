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

// How a writer fits its extension (letters compared without case).
enum class ExtensionRule {
  // Appended to a name longer than four characters that does not end in it.
  LongNames,
  // Appended to every name that does not end in it, and to names of four
  // characters or fewer.
  EveryName,
  // PNM: the extension is ".pgm" or ".ppm"; a name of five or more
  // characters that ends in another of ".pgm", ".ppm", ".pbm" has its
  // next-to-last character made the extension's, any other name lacking
  // the extension gets it appended.
  PnmMap,
};

// Copies `name` into the field with `extension` fitted by `rule`. False,
// with the field emptied, when the result does not fit.
bool FitOutputName(char* field, size_t size, const char* name, ExtensionRule rule, const char* extension);

} // namespace codec
} // namespace tessal
