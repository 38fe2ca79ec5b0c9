/*
 * Keeps key and value pairs in a vector and finds them by a linear scan, so a lookup takes longer
 * as entries are added. Setting and getting use the same key comparison, and setting replaces the
 * value of a matching entry instead of adding a second one. The dictionary holds a reference to
 * the keys and values it stores and gives them back in its destructor.
 */
#include "corefoundation/CFDictionary.h"

#include "corefoundation/CFString.h"

namespace tessal {
namespace platform {
namespace {

bool SameKey(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  return CFGetTypeID(a) == kCFStringTypeID && CFGetTypeID(b) == kCFStringTypeID &&
         CFStringEqual(static_cast<CFStringRef>(a), static_cast<CFStringRef>(b));
}

} // namespace

CFDictionaryObject::~CFDictionaryObject() {
  for (const auto& entry : entries) {
    CFRelease(entry.first);
    CFRelease(entry.second);
  }
}

CFTypeID CFDictionaryGetTypeID() { return kCFDictionaryTypeID; }

CFMutableDictionaryRef CFDictionaryCreateMutable() { return new CFDictionaryObject(); }

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, CFTypeRef key, CFTypeRef value) {
  if (dictionary == nullptr || key == nullptr || value == nullptr) return;
  for (auto& entry : dictionary->entries) {
    if (SameKey(entry.first, key)) {
      // Retaining comes first because the new value may be the one already stored; releasing first
      // could delete it.
      CFRetain(value);
      CFRelease(entry.second);
      entry.second = value;
      return;
    }
  }
  // Retained once the entry is in: a dictionary that cannot grow keeps
  // no reference.
  dictionary->entries.emplace_back(key, value);
  CFRetain(key);
  CFRetain(value);
}

CFTypeRef CFDictionaryGetValue(CFDictionaryRef dictionary, CFTypeRef key) {
  if (dictionary == nullptr || key == nullptr) return nullptr;
  for (const auto& entry : dictionary->entries)
    if (SameKey(entry.first, key)) return entry.second;
  return nullptr;
}

} // namespace platform
} // namespace tessal
