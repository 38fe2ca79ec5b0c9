// The two records that steer the denoising pipeline: DNPara (strength mode,
// pyramid depth, filter switches) and imPara (image size and the extremes of
// its samples), with the defaults of the three strength modes, the caps that
// shrink the pyramid for small images and the optional parameter file.
#pragma once

namespace tessal {
namespace noisereduction {

// Levels 0 (full size) to 4 keep per-level values; the caps never allow more.
constexpr int kMaxLevels = 5;

struct DNPara {
  int numLevelChrom;    // reduced levels built; chroma is denoised on all of them
  int numLevelLum;      // reduced levels whose luminance correction reaches the finer level
  int numNoiEstRange;   // intensity ranges of the noise-profile fit
  int BDH;              // spare rows above the image in every float plane
  int LUT;              // non-zero: bilateral weights from the exponential table
  int DNlevel0Lum;      // non-zero: the full-size luminance gets a final filter pass
  int DNlevel0Chrom;    // non-zero: the full-size chroma is filtered too
  int DNlevel0Bilat0th; // non-zero: 24-neighbour final pass; 1 also scales its strength by 1.8
  int medPostProc;      // non-zero: 3x3 median of the final colour luminance
  float stdDecayLum;    // per-level shrink of the luminance estimate cap
  float stdDecayChrom;  // the same for both chroma planes
  float SFlum[kMaxLevels];      // luminance strength per level
  float SFlumchrom[kMaxLevels]; // chroma strength per level (also scales the luminance threshold)
  float lambda;         // weight of luminance differences in the chroma filter
  float sigma;          // sigma of the Gaussian 2:1 reduction
  float alpha;          // diagonal weight of the anti-alias filter
};

struct imPara {
  int width, height;
  float maxY, minY;
  float maxCb, minCb, maxCr, minCr;
  float maxR, minR, maxG, minG, maxB, minB;
};

// Mode 1 filters little, 3 aggressively; any other value gets mode 2.
void getDefaultDNparaVer6(DNPara* DN, int mode);

// Lowers the level and range counts for the size in im->width and
// im->height; never raises them.
void correctDNparaVer6(DNPara* DN, imPara* im);

// Overrides members from a parameter file of "keyword number" lines; an
// empty line or the end of the file stops the reading. A file that cannot be
// opened changes nothing; a line longer than 79 characters is skipped whole.
void getUserDNparaVer6(DNPara* DN, const char* paraFile);

// Parses the numbers after the keyword of one parameter line (separated by
// blanks, commas or line ends) into SF, at most four, and returns how many
// it stored.
int getSFdata(float* SF, const char* str);

} // namespace noisereduction
} // namespace tessal
