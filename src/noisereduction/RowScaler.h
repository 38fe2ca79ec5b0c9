// The streaming row scaler (the TZ_Scale_ functions, ScaleImage8 and
// ScaleImage16 of tessal.h): resizes an image of 8-bit or 16-bit samples while
// it streams through one input row at a time, in memory of a few rows of the
// output width whatever the image height.
//
// One job:
//   TZ_Scale_Image_Begin(input_w, input_h, input_bytes, scale_mode, output_w, output_h)
//   for every input row, top to bottom:
//     n = TZ_Scale_Send_Row(row)        (or TZ_Scale_Send_Selected_Row)
//     n times TZ_Scale_Get_Row()        (or TZ_Scale_Copy_Row(buffer))
//   TZ_Scale_Image_End()
// Over a whole image the send calls return output_h in total.
//
// scale_mode 0 takes the nearest input pixel on both axes, 1 interpolates
// bilinearly on both axes, and any other value chooses per axis: exact area
// averaging where the axis shrinks, bilinear where it grows or keeps its size.
// A pixel is input_bytes interleaved samples (3 for RGB, 1 for grey; any
// count is scaled sample by sample).
//
// Sizes are 16-bit: every size must lie in 1 ... 32767 and an output row,
// output_w x input_bytes samples, must not be longer than 32767 samples.
//
// The 8-bit scaler holds one job at a time in process-wide state, and so does
// its 16-bit twin (the functions ending in 16), independently of it: calls
// into one scaler must not overlap, and a job runs from its begin to its end
// on one thread. Beginning a job while another is running ends the old one.
// Sending after the last row returns 0; asking for a row that no send has
// announced returns null (Copy leaves the buffer alone).
//
// ScaleImage8 and ScaleImage16 scale a whole packed image (rows of
// width x bytes samples) in a job of their own, so they do not disturb a
// streaming job in progress.
#pragma once

// The functions are declared in the public header, so that their definitions
// are checked against what applications see.
#include "tessal.h"
