// Dust and scratch detection and repair. A defect is a pixel of the test
// plane (the green samples of an RGB image, the samples of a grey one,
// the lightness of the key ink of a CMYK one, the L codes of an LHC one) that stands out above a
// median-filtered copy of the plane where the two planes' local textures
// differ; the repairs rewrite those pixels from their surroundings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

// Both take any int: the repair leaves an unknown mode's image as it is.
enum defectColor_t : int { LIGHT = 0, DARK = 1 };

enum reconsMode_t : int { DETECT_ONLY = 0, MEDIAN = 1, CONTEXT = 2, YCC_BI_SELECTIVE = 3, DIRECTIONAL = 4 };

// Codes of the defect map, one byte per pixel.
enum DefectCode : unsigned char {
  kClean = 0,
  kDefect = 17,
  kRepaired = 20,
  kCandidate = 50, // around a defect while the map is extended
  // 1 to 3: how many defects touch a pixel (extendDefMap)
};

// The repaired samples of one pixel: r alone for grey, r, g, b for colour,
// and k as the fourth sample of a CMYK pixel.
struct colorPixel_t {
  unsigned char r, g, b, k;
};

class DefectImage {
public:
  // The image is not owned; the repairs rewrite its pixels.
  explicit DefectImage(Image* inImage);
  ~DefectImage();
  DefectImage(const DefectImage&) = delete;
  DefectImage& operator=(const DefectImage&) = delete;

  // Builds the defect map. 0 after printing why when the image has no
  // test plane (a sample count other than 1, 3 or 4) or memory is short.
  int detect(defectColor_t defcolor, int defsize, double thrshld, double volumeThrshld, int dpi, int hropt);

  // Repairs by the mode and returns the result: the image itself for the
  // repairs, a new RGB image for DETECT_ONLY (the image is then consumed).
  // Null when a conversion fails; image() is then the one live image.
  Image* reconstruct(reconsMode_t rMode, int defsize);

  // The image under repair: the input, or what DETECT_ONLY has left of it.
  Image* image() const { return defImage; }
  const unsigned char* map() const { return defMap; }

  // The steps of the detection, public for the tests.
  void computeCandidatePixels(Image* testImage, Image* refImage, int defcolor, int defsize, double thrshld,
                              double volumeThrshld, int dpi, int hropt);
  void cleanMapEdge(int h, int w, int half);
  void removeIsolatedDefPix(int h, int w, int half);
  void removeDenseDetect(int h, int w, int half, double volumeThrshld);
  void extendDefMapClassify(Image* grayImage, int h, int w, int half, int ext);
  // A grey image of the second sample of a three-sample image, in that
  // image's store; the image is consumed. Null, the image kept, when the
  // store cannot be made one sample a pixel.
  Image* convert_to_GREEN(Image* pImage);
  // The same with the geometric mean of the three samples.
  Image* convert_to_PROD(Image* pImage);

  // The repairs; each visits the pixels in its own order and sees the
  // repairs made before it.
  Image* markCandidatePixels(Image* pGrayImage);
  void medianReconstruct(int h, int w, int half, unsigned char* reconsData);
  colorPixel_t medianLocalRecons(unsigned char* pData, int half, int row, int col, int w);
  void contextReconstruct(int h, int w, int half, unsigned char* reconsData);
  double search4bestMatch(unsigned char* reconsData, int h, int w, int half, int row, int col, int* match_r,
                          int* match_c);
  void directionalReconstruct(int h, int w, int half, unsigned char* reconsData);
  colorPixel_t directionalLocalRecons(unsigned char* pData, int half, int row, int col, int w);

  // Map extensions of the design that no repair mode uses.
  void extendDefMap(int h, int w, int half);
  void extendDefMap2(int h, int w, int half);
  void extendDefMapAll(int h, int w, int half);

private:
  // The sample a pixel's defects are seen in: green of RGB, the key ink of
  // CMYK (inverted for the test plane), the lightness of LHC, grey.
  int TestSample() const;
  void DilateMarks(int h, int w, int half, int radius);
  // search4bestMatch with the best cost starting at `above`.
  double SearchBestMatch(unsigned char* reconsData, int h, int w, int half, int row, int col, int* match_r,
                         int* match_c, long long above);
  template <class Gray>
  Image* TakeAsGray(Image* pImage, Gray gray);
  // Gives the map h x w bytes of 0; false when memory is short.
  bool AllocateMap(int h, int w);

  Image* defImage;
  Image* reconsImage;
  unsigned char* defMap;
  int nColors; // samples per pixel of the image under repair
  // While the context repair runs: for each candidate centre, stored
  // column after column, 1 when its patch touches a map entry other
  // than 0 (null otherwise: the search then reads the map).
  const unsigned char* blockedByColumn;
  std::vector<unsigned char> windowValues; // the median repair's window
  // The context search: where its last match lay from its target, and
  // the target's compared samples.
  bool hasLastMatch = false;
  int lastMatch[2] = {0, 0};
  struct ComparedSample {
    std::ptrdiff_t offset;
    int value;
  };
  std::vector<ComparedSample> comparedSamples;
};

// Standard deviation of the (2 half + 1)^2 samples around (row, col) of a
// plane with rows of `width` bytes; the window must lie inside the plane.
double localStd(unsigned char* pData, int half, int row, int col, int width);

// Weight of a map code in the directional repair: 1 for clean and
// repaired pixels, 1 / (n + 1) for a pixel touched by n defects, else 0.
double pixelWeight(int status);
// 0 below 3, 1 above 30, linear in between.
double diffWeight(double diff);

// In place between R, G, B and Y, Cr, Cb through RGB2YCCTor.
void rgb2yccConvert(int h, int w, unsigned char* pData);
void ycc2rgbConvert(int h, int w, unsigned char* pData);

} // namespace dustremoval
} // namespace tessal
