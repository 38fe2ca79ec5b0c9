// 256-entry tables of the red-eye image library: tone, brightness-contrast,
// background-removal and equalising curves, the Kittler-Illingworth
// threshold and moving average of a histogram, and lookup tables kept in
// text files. Tables are 256 bytes, histograms 256 counts, all the
// caller's; nothing here keeps state. Also the Gaussian masks.
#pragma once

namespace tessal {
namespace redeyeimage {

// S-curve of strength cgamma from shadow to highlight, then gamma;
// (1, 1, 0, 255) is the identity, shadow == highlight a hard step.
void MakeToneLUT(unsigned char* lut, double gamma, double cgamma, int shadow, int highlight);
// (0, 0) is the identity.
void MakeBrightContrastLUT(unsigned char* lut, int bright, int contrast);
// Lifts the levels near highlight to white; the identity for highlight
// above 254 and for a white point of 255 or more.
void MakeBgrmLUT(unsigned char* lut, int highlight);
// Level 0 maps to 0, the highest occupied level to 255.
void MakeHistogramEqLUT(long* hist, unsigned char* lut);
// The minimum-error threshold between the 5 % tails (each at least 20);
// the lower tail's level when no split beats the starting criterion.
int KIThreshold(long* hist);
// Moving average over 2w + 1 levels, the window cut at both ends; w is
// limited to 0..255.
void hsmooth(long* hist, int w);
// 256 decimal integers 0..255 separated by white space; 1, or 0 after a
// message.
int ReadLUT(const char* lutFile, unsigned char* lut);

// Normalised Gaussian masks of msize x msize entries in row order, the
// exponent -r^2 at the middle of each edge (msize of 3 or more).
void MakeGaussian(float* mask, int msize, double r);
void MakeGaussianMask(double* mask, int msize, double r);

} // namespace redeyeimage
} // namespace tessal
