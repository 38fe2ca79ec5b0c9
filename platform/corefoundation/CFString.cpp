/*
 * Builds string objects that carry their text in UTF-16 and UTF-8, and answers requests from
 * whichever form suits. Malformed UTF-8 input is refused, while UTF-16 input is accepted with
 * unpaired surrogates replaced in the UTF-8 form. Both forms are made at creation, so later reads
 * convert nothing. Constant strings come from one map shared by the callers.
 */
#include "corefoundation/CFString.h"

#include <cstring>
#include <map>
#include <memory>

namespace tessal {
namespace platform {
namespace {

// Decodes well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF) into UTF-16 units.
bool DecodeUtf8(const std::string& text, std::u16string* units) {
  size_t i = 0;
  while (i < text.size()) {
    // The lead ranges leave out C0 and C1, which could only begin overlong forms, F5 and above,
    // which would pass U+10FFFF, and stray continuation bytes.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t cp;
    if (lead < 0x80) { extra = 0; cp = lead; }
    else if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; cp = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; cp = lead & 0x07; }
    else return false;
    // The lead byte counts among the bytes left: with two bytes left and two continuation bytes
    // expected, the sequence is cut short and refused.
    if (text.size() - i <= static_cast<size_t>(extra) && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // Six bits are added per continuation byte: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give
      // DE00.
      cp -= 0x10000;
      units->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units->push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    // A high surrogate followed by a low one is joined and the second unit skipped. A surrogate
    // without its partner, also at the end of the text, takes the branch below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(cp, &out);
  }
  return out;
}

} // namespace

CFTypeID CFStringGetTypeID() { return kCFStringTypeID; }

CFStringRef CFStringCreateWithCString(const char* text, CFStringEncoding encoding) {
  if (text == nullptr || encoding != kCFStringEncodingUTF8) return nullptr;
  std::string utf8(text);
  std::u16string units;
  if (!DecodeUtf8(utf8, &units)) return nullptr;
  return new CFStringObject(std::move(units), std::move(utf8));
}

CFStringRef CFStringCreateWithCharacters(const UniChar* characters, CFIndex count) {
  if (count < 0 || (characters == nullptr && count > 0)) return nullptr;
  std::u16string units(characters, characters + count);
  std::string utf8 = EncodeUtf8(units);
  return new CFStringObject(std::move(units), std::move(utf8));
}

CFIndex CFStringGetLength(CFStringRef string) {
  return string == nullptr ? 0 : static_cast<CFIndex>(string->Units().size());
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer) {
  // Neither argument is tested, so the caller must rule out a null string and provide room for
  // range.length units. No terminator is written.
  const std::u16string& units = string->Units();
  std::memcpy(buffer, units.data() + range.location,
              static_cast<size_t>(range.length) * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size,
                           CFStringEncoding encoding) {
  if (string == nullptr || buffer == nullptr || size <= 0 || encoding != kCFStringEncodingUTF8)
    return false;
  const std::string& utf8 = string->Utf8();
  // The size includes the terminator, so a five-byte text needs a buffer of six. When it is too
  // small the buffer stays untouched.
  if (utf8.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
  return true;
}

Boolean CFStringEqual(CFStringRef a, CFStringRef b) {
  // Two null strings are not equal. Comparing the UTF-16 units keeps strings with different lone
  // surrogates apart, although their UTF-8 forms may match.
  return a != nullptr && b != nullptr && a->Units() == b->Units();
}

CFStringRef CFStringMakeConstant(const char* text) {
  static std::map<std::string, std::unique_ptr<const CFStringObject>> constants;
  std::unique_ptr<const CFStringObject>& slot = constants[text];
  if (!slot) {
    slot.reset(CFStringCreateWithCString(text, kCFStringEncodingUTF8));
    // The map owns the object, so a CFRelease by a user of the constant must not delete it.
    slot->MakeImmortal();
  }
  return slot.get();
}

const std::string& CFStringUtf8(CFStringRef string) {
  static const std::string empty;
  return string == nullptr ? empty : string->Utf8();
}

} // namespace platform
} // namespace tessal
