/*
 * Creates number objects from a typed pointer and reads them back as a type the caller picks. A
 * flag in the object tells which of its two fields, integer or real, is in use; creation sets the
 * other to zero. Integer reads share one template, while float and double reads start from a
 * double.
 */
#include "corefoundation/CFNumber.h"

#include <cmath>
#include <cstdint>

namespace tessal {
namespace platform {
namespace {

template <typename Integer>
bool StoreInteger(const CFNumberObject& n, void* value) {
  long long whole;
  bool exact;
  if (n.IsFloat()) {
    const double r = n.Real();
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The bounds stay inside the 64-bit range because casting a double beyond it is undefined.
    if (!(r >= -9.2e18 && r <= 9.2e18)) return false;
    whole = static_cast<long long>(r);
    exact = static_cast<double>(whole) == r;
  } else {
    whole = n.Integer();
    exact = true;
  }
  // 70000 read as a 16-bit integer stores 4464 and returns false, since widening 4464 does not
  // give 70000 back.
  const Integer narrowed = static_cast<Integer>(whole);
  *static_cast<Integer*>(value) = narrowed;
  return exact && static_cast<long long>(narrowed) == whole;
}

} // namespace

CFTypeID CFNumberGetTypeID() { return kCFNumberTypeID; }

CFNumberRef CFNumberCreate(CFNumberType type, const void* value) {
  if (value == nullptr) return nullptr;
  switch (type) {
  case kCFNumberSInt16Type: return new CFNumberObject(false, *static_cast<const int16_t*>(value), 0);
  case kCFNumberSInt32Type: return new CFNumberObject(false, *static_cast<const int32_t*>(value), 0);
  case kCFNumberIntType: return new CFNumberObject(false, *static_cast<const int*>(value), 0);
  case kCFNumberFloatType: return new CFNumberObject(true, 0, *static_cast<const float*>(value));
  case kCFNumberDoubleType: return new CFNumberObject(true, 0, *static_cast<const double*>(value));
  }
  return nullptr;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  if (number == nullptr || value == nullptr) return false;
  const double real = number->IsFloat() ? number->Real() : static_cast<double>(number->Integer());
  switch (type) {
  case kCFNumberSInt16Type: return StoreInteger<int16_t>(*number, value);
  case kCFNumberSInt32Type: return StoreInteger<int32_t>(*number, value);
  case kCFNumberIntType: return StoreInteger<int>(*number, value);
  case kCFNumberFloatType: {
    const float f = static_cast<float>(real);
    *static_cast<float*>(value) = f;
    return static_cast<double>(f) == real || std::isnan(real);
  }
  case kCFNumberDoubleType: *static_cast<double*>(value) = real; return true;
  }
  return false;
}

} // namespace platform
} // namespace tessal
