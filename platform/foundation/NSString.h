// String operations of Foundation's NSString on UTF-8 text.
#pragma once

#include <string>

#include "corefoundation/CFString.h" // CFComparisonResult

namespace tessal {
namespace platform {

// The text after the last '.' of the last path component (trailing slashes
// ignored); empty when that component has no '.' or only a leading one.
std::string PathExtension(const std::string& path);

// Compares ignoring the case of ASCII letters, which is all the names it
// meets here (file extensions against ASCII tables) need; other bytes of
// the UTF-8 text compare by value, so they order by code point.
CFComparisonResult LocalizedCaseInsensitiveCompare(const std::string& a, const std::string& b);

} // namespace platform
} // namespace tessal
