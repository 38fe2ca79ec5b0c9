// The noise-reduction tool's exported entry points. doNoiseReduction reads
// an 8- or 16-bit grey or RGB image file (TIFF, JPEG, PNM, BMP or DPX),
// denoises it in the strength the switch names ("-L" little, "-M" medium,
// "-H" aggressive) and writes it as a TIFF file of the input's depth and
// colour; the exported main (NoiseReductionMain.cpp, declared there only,
// since every program has a main of its own) takes the switch, the input
// and the output in command-line form. Both return 0 when the output has been written and -1 otherwise,
// with the reason on the standard error stream.
#pragma once

#define TESSAL_NOISE_EXPORT __attribute__((visibility("default")))

extern "C" {
TESSAL_NOISE_EXPORT int doNoiseReduction(char* inFile, char* outFile, char* modeStr);
}

namespace tessal {
namespace noisereduction {

class NoiseFileAccess;

// The noise library's files: CreateReader for the input, the TIFF writer
// for the output.
const NoiseFileAccess& noiseLibraryFiles();

} // namespace noisereduction
} // namespace tessal
