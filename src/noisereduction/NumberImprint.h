// Number imprinting in place (the ImprintNumber functions of tessal.h): a
// decimal number stamped into the top-left corner of width x height pixels
// stored row after row, grey (one sample a pixel) or R, G, B, 8-bit samples
// or 16-bit ones in the machine's byte order, in a built-in digit font.
//
// The number is drawn as its absolute value, most significant digit first
// (the most negative int too: 2147483648). size 0 selects the small font
// (glyphs of 5 x 3 pixels in rows 1 to 5, one background column before the
// first and after each), any other value the large one (10 x 6 pixels in
// rows 2 to 11, two background columns). Lit pixels are white in grey and
// green in colour, the rest of the stamp black. The stamp is clipped to the
// buffer; a width or height below 1 or a null buffer changes nothing.
#pragma once

// Declared in the public header, so that the definitions are checked against
// what applications see.
#include "tessal.h"
