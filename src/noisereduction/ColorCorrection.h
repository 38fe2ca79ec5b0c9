// Colour and grey correction in place (ColorCorrect8, ColorCorrect16,
// ColorCorrectGray8, ColorCorrectGray16 of tessal.h), through the fixed
// tables of ColorCorrectionTables.h: width x height pixels stored row after
// row, 8-bit samples or 16-bit ones in the machine's byte order; colour
// pixels are R, G, B. A width or height below 1 or a null buffer changes
// nothing.
#pragma once

// Declared in the public header, so that the definitions are checked against
// what applications see.
#include "tessal.h"
