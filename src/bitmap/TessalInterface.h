// The plug-in's exported entry points over in-memory bitmaps, declared in
// the public header tessal.h (so their definitions are checked against what
// applications see). The host looks each up by its plain name; each returns
// nothing, and a refused argument leaves the buffer and its header as they
// were.
#pragma once

#include "bitmap/Tessal_Win32.h"
#include "tessal.h"

namespace tessal {
namespace bitmap {

// Diagnostic: prints the eleven header fields to standard output.
void printBitmapInfo(const BITMAPINFO* inBmap);

} // namespace bitmap
} // namespace tessal
