// The dust and scratch removal entry point of the plug-in.
#pragma once

#define TESSAL_DUST_EXPORT __attribute__((visibility("default")))

extern "C" {

// Reads inFile (BMP, JPEG, PNM or TIFF), marks light specks and scratches
// with a median window of defsize pixels and the threshold contrast_th x
// con_diff_th grey levels (blocks denser than detectVolume_th allows are
// left alone; a negative value turns that off), repairs them by rMode
// (0 marks them red on a grey copy, 1 median, 2 context patch, 4
// directional, any other value repairs nothing) and writes outFile as
// TIFF when inFile ends in "tif"/"tiff", JPEG for "jpg"/"jpeg" (letters of
// any case), PNM otherwise, the writer adding its extension when missing.
// Returns 0 on success, or one of the kDust... results below with a
// message on stderr and no output file.
TESSAL_DUST_EXPORT int doDustRemove(char* inFile, char* outFile, int rMode, int defsize, double contrast_th,
                                    double con_diff_th, double detectVolume_th);
}

namespace tessal {
namespace dustremoval {

constexpr int kDustDone = 0;
constexpr int kDustUnreadableInput = 1; // no reader takes the file, or it cannot be read
constexpr int kDustBadArgument = 2;     // an empty file name, a window size outside 1 to 255
constexpr int kDustNoMemory = 3;        // working images could not be had
constexpr int kDustUnwritableOutput = 4; // the output could not be written (nothing is left of it)

// The largest median window the tool takes.
constexpr int kMaxDefectSize = 255;

} // namespace dustremoval
} // namespace tessal
