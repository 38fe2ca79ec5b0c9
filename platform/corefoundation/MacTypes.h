// The platform's scalar types, at their widths: four-character codes, 16-bit
// error codes, 16.16 fixed-point numbers and one-byte booleans.
#pragma once

#include <cstdint>

namespace tessal {
namespace platform {

typedef uint8_t Boolean;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint32_t OSType; // four ASCII characters, the first in the high byte
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef int32_t Fixed; // 16.16
typedef int32_t Fract; // 2.30
typedef uint16_t UniChar;

constexpr Fixed kFixed1 = 0x10000;
constexpr Fract kFract1 = 0x40000000;

// 'ABCD' as a constant: the four characters packed big-end first.
constexpr OSType FourCharCode(const char (&code)[5]) {
  return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16) |
         (OSType(UInt8(code[2])) << 8) | OSType(UInt8(code[3]));
}

} // namespace platform
} // namespace tessal
