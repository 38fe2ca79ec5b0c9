// Reference-counted objects of the Core Foundation stand-in. An object
// starts with one reference (the creation rule: whoever creates or copies
// owns it); CFRelease of the last reference deletes it. Constant strings
// (CFSTR) are never deleted. The layout is shared by the plug-in and its
// host, which each link this code, so objects pass between them.
#pragma once

#include <memory>
#include <type_traits>

#include "corefoundation/MacTypes.h"

namespace tessal {
namespace platform {

typedef long CFIndex;
typedef unsigned long CFTypeID;

struct CFRange {
  CFIndex location;
  CFIndex length;
};

class CFObject {
public:
  explicit CFObject(CFTypeID type) : type_(type) {}
  virtual ~CFObject() = default;
  CFObject(const CFObject&) = delete;
  CFObject& operator=(const CFObject&) = delete;

  CFTypeID TypeID() const { return type_; }
  void Retain() const;
  // True when this was the last reference.
  bool Release() const;
  void MakeImmortal() const { immortal_ = true; }

private:
  CFTypeID type_;
  mutable long references_ = 1;
  mutable bool immortal_ = false;
};

typedef const CFObject* CFTypeRef;
typedef CFTypeRef CFPropertyListRef;

enum : CFTypeID {
  kCFStringTypeID = 7,
  kCFDictionaryTypeID = 18,
  kCFNumberTypeID = 22,
  kCFURLTypeID = 29,
};

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);

// Holds one reference (of what a function created or copied) and releases
// it on every way out, an exception included.
struct CFReleaser {
  void operator()(CFTypeRef object) const { CFRelease(object); }
};
template <class Ref>
using CFHolder = std::unique_ptr<std::remove_pointer_t<Ref>, CFReleaser>;

} // namespace platform
} // namespace tessal
