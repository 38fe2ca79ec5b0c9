// TIFF files over libtiff for the image libraries' readers and writers.
// TiffReadFile walks the directories of a file and delivers each as rows
// (TiffRows.h decides what can be delivered); TiffWriteFile writes
// uncompressed images of one strip a row, one directory each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/ImageFileProtocol.h"
#include "codec/OutputFile.h"
#include "codec/PaletteMaps.h"
#include "codec/TiffRows.h"

struct tiff; // libtiff's file handle

namespace tessal {
namespace codec {

// Switches libtiff's error handler, or its warning handler, off for the
// whole process and for good: readers report a refused file by their own
// message.
void SilenceTiffErrors();
void SilenceTiffWarnings();

// Refusals: BitsPerSample, SamplesPerPixel, Photometric, MissingColorMap,
// YCbCr, SeparatePlanes, ImageSize, ShortScanline (TiffRows.h); CannotOpen;
// NoMoreImages for a directory that is not there or cannot be read;
// Memory; ReadFailed for a scanline libtiff cannot decode.
class TiffReadFile : public ImageFileReader {
public:
  explicit TiffReadFile(const TiffReadOptions& options = TiffReadOptions());
  ~TiffReadFile() override;
  TiffReadFile(const TiffReadFile&) = delete;
  TiffReadFile& operator=(const TiffReadFile&) = delete;

  FileStatus Open(const char* path) override;
  // Opens the file on descriptor `fd`, which Close then closes, with
  // libtiff's errors and warnings about this file kept quiet and no
  // process-wide handler touched; on failure `fd` is still the caller's.
  FileStatus OpenQuietDescriptor(int fd, const char* name);
  bool IsOpen() const override { return tif_ != nullptr; }
  // TIFFNumberOfDirectories, taken as a 16-bit count.
  int Images() const override { return images_; }
  FileStatus StartImage(int index) override;
  FileStatus ReadRow(void* row) override;
  void Close() override;

  // The current directory's fields and how its rows are delivered.
  const TiffFields& Fields() const { return fields_; }
  const TiffRowFormat& Format() const { return format_; }

private:
  TiffFields ReadFields() const;
  // The grey map or the colour map of the current directory.
  void FillMaps();

  TiffReadOptions options_;
  ::tiff* tif_ = nullptr;
  int images_ = 0;
  TiffFields fields_;
  TiffRowFormat format_;
  PaletteMaps maps_ = {};
  std::unique_ptr<unsigned char[]> scanline_;
  uint32_t nextRow_ = 0;
  bool started_ = false;
};

// Text tags a library writes into every directory; null ones are left out.
struct TiffTextTags {
  const char* documentName = nullptr;
  const char* imageDescription = nullptr;
};

// Images of 8 or 16 bits a sample, grey (BlackIsZero), RGB or CMYK
// (separated), uncompressed, contiguous, one strip a row, top row first,
// resolutions in dots per inch (the layout's densities, taken as inches).
// Refusals: CannotOpen; ColorSpace; BitsPerSample; WriteFailed for a strip
// and HeaderWriteFailed for a directory libtiff does not write; Incomplete for an image ended or
// a file finished before the image's last row (the file is removed);
// CloseFailed when the file cannot be completed.
class TiffWriteFile : public ImageFileWriter {
public:
  TiffWriteFile(WriteTarget target, const TiffTextTags& tags = TiffTextTags());
  ~TiffWriteFile() override;
  TiffWriteFile(const TiffWriteFile&) = delete;
  TiffWriteFile& operator=(const TiffWriteFile&) = delete;

  FileStatus Open(const char* path) override;
  bool IsOpen() const override { return tif_ != nullptr; }
  FileStatus StartImage(const ImageLayout& layout) override;
  FileStatus WriteRow(const void* row) override;
  FileStatus EndImage() override;
  FileStatus Finish() override;
  void Abandon() override;

private:
  void CloseHandle();

  WriteTarget target_;
  TiffTextTags tags_;
  OutputFile output_;
  ::tiff* tif_ = nullptr;
  size_t rowBytes_ = 0;
  uint32_t nextRow_ = 0;
  uint32_t rows_ = 0;       // of the image started
  bool imageOpen_ = false;  // started and its directory not yet written
};

} // namespace codec
} // namespace tessal
