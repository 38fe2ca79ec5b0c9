// Internal pieces of automatic contrast enhancement, exposed for the tests.
#pragma once

#include <cstddef>

#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace bitmap {

// Allocates (new[]) the 256-entry log table and the 65536-entry antilog
// table for each pointer that is not null; the caller delete[]s them. A table
// that cannot be allocated comes back null.
void InitializeLogTables(int** ppnLogTable, int** ppnAntiLogTable);

// The tiles whose statistics the estimate gathers: rows [startRow, endRow)
// and columns [startColumn, endColumn), the central 80 % of the image, cut
// into squares of `size` pixels (the last ones in a row or column smaller).
struct ACETileGrid {
  size_t startRow, endRow, startColumn, endColumn, size;
};
ACETileGrid CentralTiles(size_t width, size_t height);

// Makes the darkest and brightest levels usable as a tone curve's knees:
// a Z1 of exactly 0 becomes sRGB2Linear(1); when Z1 >= Z9, Z9 becomes the
// linear value of the code after Z1's code (in 8 bits, as the estimate
// reports it). Returns false when that code does not exist (Z1 at code 254
// or 255), where a curve through the knees would divide by zero.
bool GuardACERange(double* pdZ1, double* pdZ9);

// The 256-entry ACE tone curve through (Z1, toe) and (Z9, shoulder). Returns
// false, leaving the table alone, when the range guard refuses the knees.
bool BuildACECurve(BYTE nZ1Val, BYTE nZ9Val, double dContrastGamma, BYTE table[256]);

class ToneCurve;

// The curve AutoApplyACE puts the bitmap through, built into `curve`; false
// where it leaves the pixels as they are (no estimate, no room for a curve,
// or no memory for the curve's table).
bool AutomaticACECurve(BYTE* pImageData, BITMAPINFO* pBMI, ToneCurve* curve);

} // namespace bitmap
} // namespace tessal
