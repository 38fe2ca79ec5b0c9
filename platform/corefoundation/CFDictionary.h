// Dictionaries of retained keys and values; string keys match by their
// characters, other keys by identity.
#pragma once

#include <utility>
#include <vector>

#include "corefoundation/CFBase.h"

namespace tessal {
namespace platform {

class CFDictionaryObject : public CFObject {
public:
  CFDictionaryObject() : CFObject(kCFDictionaryTypeID) {}
  ~CFDictionaryObject() override;
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

typedef const CFDictionaryObject* CFDictionaryRef;
typedef CFDictionaryObject* CFMutableDictionaryRef;

CFTypeID CFDictionaryGetTypeID();
CFMutableDictionaryRef CFDictionaryCreateMutable();
// Retains both; an existing entry for the key gets the new value.
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, CFTypeRef key, CFTypeRef value);
// The value for `key`, not retained; null when absent.
CFTypeRef CFDictionaryGetValue(CFDictionaryRef dictionary, CFTypeRef key);

} // namespace platform
} // namespace tessal
