// doDustRemove: read, detect, repair, write.
#include "dustremoval/DustRemove.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "codec/FileNames.h"
#include "common/EntryGuard.h"
#include "dustremoval/DefectImage.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

bool IsEmpty(const char* name) { return name == nullptr || name[0] == '\0'; }

// The output format follows the input's name: "tif" or "tiff", "jpg" or
// "jpeg" at its end, letters of any case.
ImageWriter* WriterFor(const char* inFile) {
  if (codec::EndsWithIgnoringCase(inFile, "tif") || codec::EndsWithIgnoringCase(inFile, "tiff"))
    return new (std::nothrow) TIFWriter;
  if (codec::EndsWithIgnoringCase(inFile, "jpg") || codec::EndsWithIgnoringCase(inFile, "jpeg"))
    return new (std::nothrow) JPGWriter;
  return new (std::nothrow) PNMWriter;
}

const char kNoMemory[] = "\nCannot allocate memory for dust&Scratch removal! \n";

int Refuse(int result, const char* message) {
  std::fputs(message, stderr);
  return result;
}

int RemoveDust(const char* inFile, const char* outFile, int rMode, int defsize, double threshold,
               double detectVolume_th) {
  if (IsEmpty(inFile)) return Refuse(kDustBadArgument, "empty string cannot be used for input file name!\n");
  if (IsEmpty(outFile)) return Refuse(kDustBadArgument, "empty string cannot be used for output file name!\n");
  if (defsize < 1 || defsize > kMaxDefectSize) {
    std::fprintf(stderr, "defect size %d is outside 1 to %d!\n", defsize, kMaxDefectSize);
    return kDustBadArgument;
  }
  std::unique_ptr<ImageReader> reader(TryAllReaderOpen(inFile));
  if (!reader) {
    std::fprintf(stderr, "cannot read image file <%s>!\n", inFile);
    return kDustUnreadableInput;
  }
  std::unique_ptr<Image> image(reader->ReadImage());
  if (!image) {
    std::fprintf(stderr, "failed reading input image file <%s>\n", inFile);
    return kDustUnreadableInput;
  }
  std::unique_ptr<DefectImage> defects(new (std::nothrow) DefectImage(image.get()));
  if (!defects) return Refuse(kDustNoMemory, kNoMemory);
  std::printf("dpi = %d hropt = %d", -1, 2);
  std::fflush(stdout);
  if (!defects->detect(LIGHT, defsize, threshold, detectVolume_th, -1, 2)) return kDustNoMemory;
  // The detect-only rendering consumes the image: from here on the
  // DefectImage knows which image is alive.
  image.release();
  Image* repaired = nullptr;
  try {
    repaired = defects->reconstruct(static_cast<reconsMode_t>(rMode), defsize);
  } catch (...) {
    // A repair that runs out of memory leaves one image alive, the one the
    // DefectImage holds.
    delete defects->image();
    throw;
  }
  std::unique_ptr<Image> result(repaired != nullptr ? repaired : defects->image());
  if (repaired == nullptr) return Refuse(kDustNoMemory, kNoMemory);
  defects.reset();

  std::unique_ptr<ImageWriter> writer(WriterFor(inFile));
  if (!writer) return Refuse(kDustNoMemory, kNoMemory);
  // A writer closed before its last row removes what it wrote, and one
  // whose completion fails says so: either way no output is left.
  if (!result->SaveImage(writer.get(), outFile)) {
    writer->CloseOutputFile();
    return kDustUnwritableOutput;
  }
  if (writer->GetErrorMessage()[0] != '\0') {
    std::fprintf(stderr, "%s\n", writer->GetErrorMessage());
    return kDustUnwritableOutput;
  }
  std::fprintf(stderr, "output file is <%s>\n", writer->GetOutputFileName());
  return kDustDone;
}

} // namespace
} // namespace dustremoval
} // namespace tessal

extern "C" int doDustRemove(char* inFile, char* outFile, int rMode, int defsize, double contrast_th,
                            double con_diff_th, double detectVolume_th) {
  using namespace tessal::dustremoval;
  return tessal::common::RunGuarded(
      kDustNoMemory,
      [&] { return RemoveDust(inFile, outFile, rMode, defsize, contrast_th * con_diff_th, detectVolume_th); },
      [] { std::fputs(kNoMemory, stderr); });
}
