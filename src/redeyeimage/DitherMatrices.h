// Dither-matrix files of the red-eye image library's halftoning.
#pragma once

namespace tessal {
namespace redeyeimage {

// Reads the four planes of a dither-matrix file into mat[0..3] (new[]
// arrays, the caller's to delete[]) and their width and height into matW
// and matH; 1, or 0 after a message with nothing allocated and matW and
// matH unchanged.
int ReadDitherMatrices(const char* filename, int& matW, int& matH, int** mat);

} // namespace redeyeimage
} // namespace tessal
