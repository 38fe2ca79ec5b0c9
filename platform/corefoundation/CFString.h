// Immutable Unicode strings, held both as UTF-16 units (what lengths and
// ranges count) and as UTF-8 (what paths are made of).
#pragma once

#include <string>

#include "corefoundation/CFBase.h"

namespace tessal {
namespace platform {

class CFStringObject : public CFObject {
public:
  CFStringObject(std::u16string units, std::string utf8)
      : CFObject(kCFStringTypeID), units_(std::move(units)), utf8_(std::move(utf8)) {}
  const std::u16string& Units() const { return units_; }
  const std::string& Utf8() const { return utf8_; }

private:
  std::u16string units_;
  std::string utf8_;
};

typedef const CFStringObject* CFStringRef;

typedef UInt32 CFStringEncoding;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

enum CFComparisonResult { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

CFTypeID CFStringGetTypeID();

// Null for a null text, an encoding other than UTF-8, or bytes that are not
// well-formed UTF-8.
CFStringRef CFStringCreateWithCString(const char* text, CFStringEncoding encoding);
// Lone surrogates become U+FFFD in the UTF-8 form.
CFStringRef CFStringCreateWithCharacters(const UniChar* characters, CFIndex count);
CFIndex CFStringGetLength(CFStringRef string);
// Copies the UTF-16 units of `range`, which must lie inside the string.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);
// The text with its terminator into `buffer`; false when it does not fit.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size,
                           CFStringEncoding encoding);
// True when both hold the same characters.
Boolean CFStringEqual(CFStringRef a, CFStringRef b);

// A string that lives as long as the process and that CFRelease ignores;
// equal texts give the same object.
CFStringRef CFStringMakeConstant(const char* text);
#define CFSTR(text) (::tessal::platform::CFStringMakeConstant("" text))

// The UTF-8 form; empty for a null string.
const std::string& CFStringUtf8(CFStringRef string);

} // namespace platform
} // namespace tessal
