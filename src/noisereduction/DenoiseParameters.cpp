/*
 * Fills and adjusts the settings record of the denoiser. The defaults write every member of
 * DNPara, the parameter file then replaces single members, and the size caps only lower counts.
 * The caps belong last, because the file may raise the level and range counts again. Each line of
 * the file is split into keyword and value; the two strength lists are parsed from the whole line,
 * other keywords go through tables of member pointers.
 */
#include "noisereduction/DenoiseParameters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tessal {
namespace noisereduction {

namespace {

struct ModeStrengths {
  float SFlum, SFlumchrom, lambda, stdDecayLum, stdDecayChrom;
};

// In mode 3 the chroma decay is 1.2, so the cap on the chroma noise estimate grows toward the
// coarser levels instead of shrinking.
ModeStrengths strengthsOf(int mode) {
  switch (mode) {
  case 1: return {0.4f, 0.7f, 0.4f, 0.9f, 0.95f};
  case 3: return {1.2f, 2.0f, 1.0f, 1.0f, 1.2f};
  default: return {0.7f, 1.0f, 0.7f, 0.95f, 1.0f};
  }
}

struct SizeCaps {
  int levels, ranges;
};

// The limits are exclusive: a smaller side of exactly 1500 gets 3 levels and 4 ranges, 1501 gets 4
// and 5.
SizeCaps capsFor(int smallerSide) {
  if (smallerSide > 1500) return {4, 5};
  if (smallerSide > 750) return {3, 4};
  if (smallerSide > 400) return {2, 3};
  if (smallerSide > 200) return {1, 2};
  return {0, 1};
}

// The strength lists take up to four numbers; the entries after the last
// number given repeat it, and entry 4 keeps its value.
void setStrengthList(float* SF, const char* line) {
  float parsed[4];
  const int n = getSFdata(parsed, line);
  if (n == 0) return;
  // The line "SFlum 0.5 0.8" fills the first four entries with 0.5, 0.8, 0.8 and 0.8.
  for (int i = 0; i < 4; ++i) SF[i] = parsed[std::min(i, n - 1)];
}

// BDH is not among the keywords, so a file cannot change the row layout of the planes. An unknown
// keyword changes nothing and returns false.
bool setMember(DNPara* DN, const char* keyword, float value) {
  struct FloatKey {
    const char* name;
    float DNPara::*member;
  };
  struct IntKey {
    const char* name;
    int DNPara::*member;
  };
  static const FloatKey floats[] = {{"lambda", &DNPara::lambda},
                                    {"sigma", &DNPara::sigma},
                                    {"alpha", &DNPara::alpha},
                                    {"stdDecayLum", &DNPara::stdDecayLum},
                                    {"stdDecayChrom", &DNPara::stdDecayChrom}};
  static const IntKey ints[] = {{"numLevelChrom", &DNPara::numLevelChrom},
                                {"numLevelLum", &DNPara::numLevelLum},
                                {"numNoiEstRange", &DNPara::numNoiEstRange},
                                {"LUT", &DNPara::LUT},
                                {"DNlevel0Lum", &DNPara::DNlevel0Lum},
                                {"DNlevel0Chrom", &DNPara::DNlevel0Chrom},
                                {"DNlevel0Bilat0th", &DNPara::DNlevel0Bilat0th},
                                {"medPostProc", &DNPara::medPostProc}};
  for (const FloatKey& k : floats)
    if (std::strcmp(keyword, k.name) == 0) {
      DN->*k.member = value;
      return true;
    }
  for (const IntKey& k : ints)
    if (std::strcmp(keyword, k.name) == 0) {
      // A number outside the integer range sets nothing rather than
      // converting out of range.
      if (value > -2147483648.0f && value < 2147483648.0f) DN->*k.member = static_cast<int>(value);
      return true;
    }
  return false;
}

void applyLine(DNPara* DN, const char* line) {
  char keyword[80];
  float value = 0.0f;
  const int fields = std::sscanf(line, "%79s %f", keyword, &value);
  if (fields < 1) return;
  // The lists are tested before the field count, since a value that %f cannot read, as in "SFlum
  // ,0.5", still yields 0.5 in getSFdata.
  if (std::strcmp(keyword, "SFlum") == 0) {
    setStrengthList(DN->SFlum, line);
  } else if (std::strcmp(keyword, "SFlumchrom") == 0) {
    setStrengthList(DN->SFlumchrom, line);
  } else if (fields == 2) {
    setMember(DN, keyword, value);
  }
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

void getDefaultDNparaVer6(DNPara* DN, int mode) {
  const ModeStrengths s = strengthsOf(mode);
  DN->numLevelChrom = 4;
  DN->numLevelLum = 2;
  DN->numNoiEstRange = 5;
  DN->BDH = 3;
  DN->LUT = 0;
  DN->DNlevel0Lum = 1;
  DN->DNlevel0Chrom = 0;
  DN->DNlevel0Bilat0th = 0;
  DN->medPostProc = 0;
  DN->stdDecayLum = s.stdDecayLum;
  DN->stdDecayChrom = s.stdDecayChrom;
  for (int i = 0; i < kMaxLevels; ++i) {
    DN->SFlum[i] = s.SFlum;
    DN->SFlumchrom[i] = s.SFlumchrom;
  }
  DN->lambda = s.lambda;
  DN->sigma = 0.3f;
  DN->alpha = 0.01f;
}

void correctDNparaVer6(DNPara* DN, imPara* im) {
  const SizeCaps caps = capsFor(std::min(im->width, im->height));
  DN->numLevelChrom = std::min(DN->numLevelChrom, caps.levels);
  DN->numNoiEstRange = std::min(DN->numNoiEstRange, caps.ranges);
  // Uses the chroma count already capped above: defaults of 4 and 2 with a smaller side of 300
  // become 1 and 1.
  DN->numLevelLum = std::min(DN->numLevelLum, DN->numLevelChrom);
}

int getSFdata(float* SF, const char* str) {
  const char* rest = std::strchr(str, ' ');
  if (rest == nullptr) return 0;
  static const char kSeparators[] = " ,\n\r";
  int count = 0;
  while (count < 4) {
    rest += std::strspn(rest, kSeparators);
    if (*rest == '\0') break;
    const size_t length = std::strcspn(rest, kSeparators);
    char piece[80];
    const size_t kept = std::min(length, sizeof piece - 1);
    std::memcpy(piece, rest, kept);
    piece[kept] = '\0';
    // Text that is not a number counts as a 0, because atof reports no error.
    SF[count++] = static_cast<float>(std::atof(piece));
    rest += length;
  }
  return count;
}

void getUserDNparaVer6(DNPara* DN, const char* paraFile) {
  if (paraFile == nullptr || *paraFile == '\0') return;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(paraFile, "r"));
  if (!file) return;
  char line[80];
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    const size_t length = std::strlen(line);
    if (length <= 1) break;
    // No line end in the buffer and more file to come means an overlong line; its rest is read
    // away so that it is not taken for a new line. A short last line without a line end is still
    // applied.
    if (line[length - 1] != '\n' && !std::feof(file.get())) {
      int c;
      while ((c = std::fgetc(file.get())) != EOF && c != '\n') {
      }
      continue;
    }
    applyLine(DN, line);
  }
}

} // namespace noisereduction
} // namespace tessal
