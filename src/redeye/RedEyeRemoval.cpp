// The automatic and manual red-eye tools. Input of any colour class is read
// into memory; grey images cannot hold red eyes and are written unchanged,
// CMYK and lightness-hue-chroma images are converted to RGB first, so the
// detector always reads three bytes a pixel. A failed write leaves no file
// (the writer writes beside the destination) and is reported as failure.
#include "redeye/RedEyeRemoval.h"

#include <cstdio>
#include <memory>
#include <new>

#include "common/EntryGuard.h"
#include "redeye/ByteImage.h"
#include "redeye/Classifier.h"
#include "redeye/DetectionDrivers.h"
#include "redeye/PupilRecolouring.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/Image.h"
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeye {
namespace {

using redeyeimage::Ovk_Message;
using redeyeimage::RR_Image;
using redeyeimage::SmartPtr;

constexpr int kAutomaticFailed = -1;

// The whole image in memory, or null (the library has said why).
SmartPtr<RR_Image> ReadIntoMemory(const char* inFile) {
  if (inFile == nullptr || *inFile == '\0') return nullptr;
  SmartPtr<RR_Image> file = RR_Image::CreateDiskReadImage(inFile);
  if (!file) return nullptr;
  return file->Copy(nullptr, nullptr);
}

// An RGB image of the same pixels; the image itself when it is RGB.
SmartPtr<RR_Image> AsRGB(const SmartPtr<RR_Image>& image) {
  if (image->GetImageType() == redeyeimage::Ovk_RGB) return image;
  return image->ToRGB(nullptr);
}

bool IsGrey(const SmartPtr<RR_Image>& image) { return image->GetImageType() == redeyeimage::Ovk_GRAY; }

// Writes the image as a JPEG file to outFile (".jpg" appended to a longer
// name without it); false, with nothing written, when the writer cannot
// be had or the write fails.
bool WriteJpeg(const SmartPtr<RR_Image>& image, const char* outFile, const char* noWriterMessage) {
  std::unique_ptr<redeyeimage::RR_JPGWriter> writer;
  if (outFile != nullptr) writer.reset(new (std::nothrow) redeyeimage::RR_JPGWriter(outFile));
  if (!writer) Ovk_Message("%s", noWriterMessage);
  return (*image >> writer.get()) == 1;
}

const char* Printable(const char* path) { return path ? path : ""; }

int AutomaticRemoval(const char* inFile, const char* outFile) {
  RealClassifier classifier;
  SmartPtr<RR_Image> image = ReadIntoMemory(inFile);
  if (!image) {
    std::fprintf(stderr, "Cannot read input RR_Image <%s>", Printable(inFile));
    return kAutomaticFailed;
  }
  int count = 0;
  if (!IsGrey(image)) {
    image = AsRGB(image);
    if (!image || !InitialClassifier(&classifier)) return kAutomaticFailed;
    if (!AutoRedeyeRemove(&classifier, image->GetInputRowPointer(0), image->GetWidth(), image->GetHeight(), count))
      return kAutomaticFailed;
  }
  if (!WriteJpeg(image, outFile, "Failed creating RR_ImageWriter !")) return kAutomaticFailed;
  return count;
}

// The manual tool's report of a detection that could not run, on the
// standard output as the host expects it.
void ReportFatalError() {
  std::fprintf(stdout, "Fatal error ocurred in redeye removing operation\n");
  std::fflush(stdout);
}

// The smallest rectangle containing the point, the first among equals;
// null when none is smaller than the whole image.
CRectComp* SmallestAround(const CRectContainer& found, int xPos, int yPos, int width, int height) {
  CRectComp* chosen = nullptr;
  long long best = static_cast<long long>(width) * height;
  for (CRectComp* r = found.GetHeader(); r; r = r->next) {
    const SRECT& s = r->rect;
    if (xPos < s.left || xPos > s.right || yPos < s.top || yPos > s.bottom) continue;
    const long long area = static_cast<long long>(s.right - s.left + 1) * (s.bottom - s.top + 1);
    if (area < best) best = area, chosen = r;
  }
  return chosen;
}

bool ManualRemoval(const char* inFile, const char* outFile, int xPos, int yPos) {
  SmartPtr<RR_Image> image = ReadIntoMemory(inFile);
  if (!image) {
    std::fprintf(stderr, "Cannot read input image <%s>", Printable(inFile));
    return false;
  }
  const int width = image->GetWidth(), height = image->GetHeight();
  const bool inside = xPos >= 0 && yPos >= 0 && xPos < width && yPos < height;
  bool corrected = false;
  if (!IsGrey(image) && inside) {
    image = AsRGB(image);
    std::unique_ptr<cImage> map;
    OwnedContainer found;
    if (image) {
      map = std::make_unique<cImage>(height, width, static_cast<unsigned char>(0));
      int count = 0;
      found.reset(DetectRedeyes(nullptr, image->GetInputRowPointer(0), width, height, count, map.get()));
    }
    if (!found) {
      ReportFatalError();
      return false;
    }
    if (CRectComp* rect = SmallestAround(*found, xPos, yPos, width, height)) {
      if (!ManualRectangleFits(rect->rect.right - rect->rect.left + 1, rect->rect.bottom - rect->rect.top + 1,
                               width, height))
        return false;
      KellasColorCorrection(image->GetInputRowPointer(0), width, height, map.get(), rect);
      corrected = true;
    }
  }
  return WriteJpeg(image, outFile, "Failed creating ImageWriter !") && corrected;
}

} // namespace

bool ManualRectangleFits(int w, int h, int width, int height) {
  if (w > 0.035 * width || h > 0.035 * height) return false;
  if (w <= 8 || h <= 8) return true;
  const double ratio = static_cast<double>(h) / w;
  return ratio < 1.9 && ratio > 0.5;
}

bool performManualRedEyeRemove(const char* inFile, const char* outFile, int xPos, int yPos) {
  return common::RunGuarded(false, [&] { return ManualRemoval(inFile, outFile, xPos, yPos); }, ReportFatalError);
}

} // namespace redeye
} // namespace tessal

extern "C" int doAutomaticRedEyeRemoval(char* inFile, char* outFile) {
  return tessal::common::RunGuarded(tessal::redeye::kAutomaticFailed,
                                    [&] { return tessal::redeye::AutomaticRemoval(inFile, outFile); });
}

extern "C" int doManualRedEyeRemoval(char* inFile, char* outFile, int xPos, int yPos) {
  return tessal::redeye::performManualRedEyeRemove(inFile, outFile, xPos, yPos) ? 1 : 0;
}
