// doDustRemove: read, detect, repair, write.
#include "dustremoval/DustRemove.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "codec/FileNames.h"
#include "dustremoval/DefectImage.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

// A writer in front of the real one that knows whether the file was
// opened, so that a save that fails half-way can take its file away.
class DiscardableWriter : public ImageWriter {
public:
  explicit DiscardableWriter(ImageWriter* inner) : inner_(inner), opened_(false) {}
  ~DiscardableWriter() override { CloseOutputFile(); }

  int OpenOutputFile(const char* oFilePath, Ovk_COLOR_SPACE colorSpace) override {
    inner_->SetImageWidth(m_width);
    inner_->SetImageHeight(m_height);
    inner_->SetXResolution(m_xres);
    inner_->SetYResolution(m_yres);
    const int opened = inner_->OpenOutputFile(oFilePath, colorSpace);
    opened_ = opened != 0;
    TakeTexts();
    return opened;
  }
  int WriteNextRow(unsigned char* data) override {
    const int written = inner_->WriteNextRow(data);
    TakeTexts();
    return written;
  }
  void CloseOutputFile() override {
    if (opened_) inner_->CloseOutputFile();
    opened_ = false;
  }
  // Closes the file and removes it: what was written is incomplete.
  void Discard() {
    if (!opened_) return;
    inner_->CloseOutputFile();
    opened_ = false;
    std::remove(inner_->GetOutputFileName());
  }

private:
  void TakeTexts() {
    std::snprintf(m_errMesg, sizeof m_errMesg, "%s", inner_->GetErrorMessage());
    std::snprintf(m_fileNamePath, sizeof m_fileNamePath, "%s", inner_->GetOutputFileName());
  }

  ImageWriter* inner_;
  bool opened_;
};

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
  if (!defects) return Refuse(kDustNoMemory, "\nCannot allocate memory for dust&Scratch removal! \n");
  std::printf("dpi = %d hropt = %d", -1, 2);
  std::fflush(stdout);
  if (!defects->detect(LIGHT, defsize, threshold, detectVolume_th, -1, 2)) return kDustNoMemory;
  // The detect-only rendering consumes the image: from here on the
  // DefectImage knows which image is alive.
  image.release();
  Image* repaired = defects->reconstruct(static_cast<reconsMode_t>(rMode), defsize);
  std::unique_ptr<Image> result(repaired != nullptr ? repaired : defects->image());
  if (repaired == nullptr) return Refuse(kDustNoMemory, "\nCannot allocate memory for dust&Scratch removal! \n");
  defects.reset();

  std::unique_ptr<ImageWriter> format(WriterFor(inFile));
  if (!format) return Refuse(kDustNoMemory, "\nCannot allocate memory for dust&Scratch removal! \n");
  DiscardableWriter writer(format.get());
  if (!result->SaveImage(&writer, outFile)) {
    writer.Discard();
    return kDustUnwritableOutput;
  }
  writer.CloseOutputFile();
  std::fprintf(stderr, "output file is <%s>\n", writer.GetOutputFileName());
  return kDustDone;
}

} // namespace
} // namespace dustremoval
} // namespace tessal

extern "C" int doDustRemove(char* inFile, char* outFile, int rMode, int defsize, double contrast_th,
                            double con_diff_th, double detectVolume_th) {
  return tessal::dustremoval::RemoveDust(inFile, outFile, rMode, defsize, contrast_th * con_diff_th,
                                         detectVolume_th);
}
