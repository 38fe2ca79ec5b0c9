/*
 * Counts references to objects: Release reports when the last one is given up, and CFRelease then
 * deletes the object, except for immortal ones, which are never counted down.
 */
#include "corefoundation/CFBase.h"

namespace tessal {
namespace platform {

void CFObject::Retain() const { ++references_; }

bool CFObject::Release() const {
  if (immortal_) return false;
  return --references_ == 0;
}

CFTypeRef CFRetain(CFTypeRef object) {
  if (object != nullptr) object->Retain();
  return object;
}

void CFRelease(CFTypeRef object) {
  if (object != nullptr && object->Release()) delete object;
}

CFTypeID CFGetTypeID(CFTypeRef object) { return object == nullptr ? 0 : object->TypeID(); }

} // namespace platform
} // namespace tessal
