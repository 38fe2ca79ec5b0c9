/*
 * Handles names as plain bytes, without locale tables: one function cuts the extension from a
 * path, the other orders two texts with ASCII letters folded.
 */
#include "foundation/NSString.h"

namespace tessal {
namespace platform {
namespace {

unsigned char FoldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

} // namespace

std::string PathExtension(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::string trimmed = path.substr(0, end);
  const size_t slash = trimmed.find_last_of('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // "a.tar.gz" goes on to give "gz", while ".profile" stops here; "name." passes but still gives
  // an empty text.
  if (dot == std::string::npos || dot == 0) return std::string();
  return name.substr(dot + 1);
}

CFComparisonResult LocalizedCaseInsensitiveCompare(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
    const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  // Here one text begins with the other, so the shorter sorts first: "tif" before "TIFF".
  if (a.size() == b.size()) return kCFCompareEqualTo;
  return a.size() < b.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

} // namespace platform
} // namespace tessal
