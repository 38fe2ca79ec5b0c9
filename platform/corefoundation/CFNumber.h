// Numbers: an integer or a floating-point value, read back in any of the
// number types the export module uses.
#pragma once

#include "corefoundation/CFBase.h"

namespace tessal {
namespace platform {

enum CFNumberType {
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberIntType = 9,
};

class CFNumberObject : public CFObject {
public:
  CFNumberObject(bool isFloat, long long integer, double real)
      : CFObject(kCFNumberTypeID), isFloat_(isFloat), integer_(integer), real_(real) {}
  bool IsFloat() const { return isFloat_; }
  long long Integer() const { return integer_; }
  double Real() const { return real_; }

private:
  bool isFloat_;
  long long integer_;
  double real_;
};

typedef const CFNumberObject* CFNumberRef;

CFTypeID CFNumberGetTypeID();
// Null for a type not listed above or a null value.
CFNumberRef CFNumberCreate(CFNumberType type, const void* value);
// Stores the value converted to `type` (a floating value becomes an integer
// by truncation, an integer is narrowed by keeping its low bits); false when
// the conversion lost anything, or for an unknown type.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

} // namespace platform
} // namespace tessal
