// The shared vocabulary of the red-eye image library: the colour of images,
// readers and writers, the holder every object of the library lives in,
// and the message sink all its diagnostics go through.
#pragma once

#include <cstddef>

#include "common/RefCount.h"

namespace tessal {
namespace redeyeimage {

using common::RefCount;
using common::SP;

// Colour of an image's rows, and of the rows a reader delivers or a writer
// takes. Every sample is one byte; pixels are interleaved without padding.
enum Ovk_COLOR { Ovk_UNKNOWN = 0, Ovk_RGB = 1, Ovk_GRAY = 2, Ovk_CMYK = 3, Ovk_LHC = 4 };

// Samples per pixel of a colour: 3, 1, 4, 3; 0 for Ovk_UNKNOWN and values
// outside the enum.
int SamplesOfColor(int color);

// The library's holder: the shared counting holder, plus construction from
// a pointer, which counts the object up (results leave factories and
// operations with count 1).
template <class T>
class SmartPtr : public SP<T> {
public:
  SmartPtr() = default;
  SmartPtr(T* target) { SP<T>::operator=(target); }
  SmartPtr(const SmartPtr& other) : SP<T>(other) {}
  SmartPtr& operator=(T* target) {
    SP<T>::operator=(target);
    return *this;
  }
  SmartPtr& operator=(const SmartPtr& other) {
    SP<T>::operator=(other);
    return *this;
  }
};

// Bytes a message may take, its terminator included; longer texts are cut.
constexpr size_t kMessageBytes = 256;

// Formats the message and writes it and a line break to the standard error
// stream. A null format prints nothing.
void Ovk_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace redeyeimage
} // namespace tessal
