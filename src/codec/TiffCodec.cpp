// The only file that includes tiffio.h.
#include "codec/TiffCodec.h"

#include <cstdarg>
#include <new>

#include <tiffio.h>

#include "codec/ImageLimits.h"

namespace tessal {
namespace codec {

// libtiff keeps this handler for the whole process, so the call silences every TIFF handle that
// has no handler of its own.
void SilenceTiffErrors() { TIFFSetErrorHandler(nullptr); }
void SilenceTiffWarnings() { TIFFSetWarningHandler(nullptr); }

namespace {

// A non-zero result tells libtiff that the message has been dealt with, so it is not passed on to
// the process-wide handler.
int IgnoreTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

// ---- reading ----

TiffReadFile::TiffReadFile(const TiffReadOptions& options) : options_(options) {}

TiffReadFile::~TiffReadFile() { Close(); }

FileStatus TiffReadFile::Open(const char* path) {
  Close();
  SilenceTiffErrors();
  if (options_.silenceWarnings) SilenceTiffWarnings();
  tif_ = TIFFOpen(path, "r");
  if (tif_ == nullptr) return Refuse(FileStatus::CannotOpen);
  // Counting walks the file's chain of directories. It is done once here, and StartImage tests its
  // index against the result.
  images_ = static_cast<uint16_t>(TIFFNumberOfDirectories(tif_));
  return FileStatus::Ok;
}

// Differs from Open in that the silence belongs to this handle alone: the handlers travel in the
// open options and the process-wide ones stay as they are. After a successful open, closing the
// handle also closes the descriptor.
FileStatus TiffReadFile::OpenQuietDescriptor(int fd, const char* name) {
  Close();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return Refuse(FileStatus::Memory);
  TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreTiffMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffMessage, nullptr);
  tif_ = TIFFFdOpenExt(fd, name, "r", options);
  // libtiff copies what it needs while opening, so the options can go at once, whether or not the
  // open succeeded.
  TIFFOpenOptionsFree(options);
  if (tif_ == nullptr) return Refuse(FileStatus::CannotOpen);
  images_ = static_cast<uint16_t>(TIFFNumberOfDirectories(tif_));
  return FileStatus::Ok;
}

// Returns the reader to its unopened state and may be called repeatedly; both ways of opening
// start with it, so a reader can be reused.
void TiffReadFile::Close() {
  if (tif_ != nullptr) TIFFClose(tif_);
  tif_ = nullptr;
  images_ = 0;
  scanline_.reset();
  started_ = false;
}

TiffFields TiffReadFile::ReadFields() const {
  TiffFields f;
  // The defaulted getter supplies the standard's value for an absent tag, such as 1 bit a sample;
  // the plain getter leaves the field as TiffFields initialised it. The arguments are variadic, so
  // the compiler cannot check them: each field's type must match exactly what libtiff stores for
  // the tag.
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &f.bitsPerSample);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &f.samplesPerPixel);
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &f.width);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &f.height);
  TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &f.xResolution);
  TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &f.yResolution);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &f.resolutionUnit);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &f.compression);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &f.planarConfig);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_MINSAMPLEVALUE, &f.minSampleValue);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_MAXSAMPLEVALUE, &f.maxSampleValue);
  TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &f.photometric);
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  // Only the presence of the map is noted here; FillMaps fetches the entries once the format is
  // known.
  f.hasColorMap = TIFFGetField(tif_, TIFFTAG_COLORMAP, &red, &green, &blue) == 1;
  f.tiled = TIFFIsTiled(tif_) != 0;
  // libtiff gives 0 when the size cannot be computed, and a result that is not positive is
  // recorded as 0 bytes.
  const tmsize_t scanline = TIFFScanlineSize(tif_);
  f.scanlineBytes = scanline > 0 ? static_cast<size_t>(scanline) : 0;
  return f;
}

void TiffReadFile::FillMaps() {
  // Zeroed first, so entries beyond a short palette read as black and nothing of the previous
  // image's maps remains.
  maps_ = PaletteMaps();
  if (format_.kind == TiffRowKind::Grey && format_.bitsPerSample <= 8) {
    BuildTiffGreyMap(fields_.photometric, fields_.bitsPerSample, fields_.minSampleValue, fields_.maxSampleValue,
                     8, maps_.red);
    return;
  }
  if (format_.kind != TiffRowKind::Palette) return;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  // The arrays belong to libtiff and last only while this directory is current, so the loop copies
  // the values out.
  TIFFGetField(tif_, TIFFTAG_COLORMAP, &red, &green, &blue);
  // libtiff holds 2^BitsPerSample entries, at most 256 here; rows of 8
  // bits take their high bytes.
  for (int i = 0; i < (1 << fields_.bitsPerSample); ++i) {
    // An entry of 65535 becomes 255 and one of 32768 becomes 128.
    maps_.red[i] = static_cast<uint16_t>(red[i] >> 8);
    maps_.green[i] = static_cast<uint16_t>(green[i] >> 8);
    maps_.blue[i] = static_cast<uint16_t>(blue[i] >> 8);
  }
}

FileStatus TiffReadFile::StartImage(int index) {
  // Cleared before any test, so that after a failed start ReadRow refuses instead of decoding with
  // the state of the previous image.
  started_ = false;
  scanline_.reset();
  if (tif_ == nullptr) return Refuse(FileStatus::NotOpen);
  // Selecting the directory makes it current for every later libtiff call, so it has to come
  // before the fields, the maps and the scanlines are read.
  if (index < 0 || index >= images_ || TIFFSetDirectory(tif_, static_cast<tdir_t>(index)) != 1)
    return Refuse(FileStatus::NoMoreImages);
  fields_ = ReadFields();
  StatusDetail detail;
  // Fills format_, on which the maps, the layout and the row decoding below depend.
  const FileStatus status = ClassifyTiff(fields_, options_, &format_, &detail);
  if (status != FileStatus::Ok) return Refuse(status, detail);
  // Uncompressed rows take their scanline's bytes in the file.
  if (fields_.compression == COMPRESSION_NONE &&
      !FileHoldsRows(TIFFFileno(tif_), 0, fields_.scanlineBytes, fields_.height))
    return Refuse(FileStatus::ImageSize, Numbers(fields_.width, fields_.height));
  // A compressed file may hold many rows in few bytes, but no row larger
  // than the largest image a file may ask for: skipped extra samples would
  // otherwise let a tiny file claim a row of gigabytes.
  if (fields_.scanlineBytes > kMaxImageBytes)
    return Refuse(FileStatus::ImageSize, Numbers(fields_.width, fields_.height));
  FillMaps();
  // The nothrow form turns a lack of memory into a status. The size is libtiff's own scanline
  // size, which is what TIFFReadScanline writes.
  scanline_.reset(new (std::nothrow) unsigned char[fields_.scanlineBytes]);
  if (!scanline_) return Refuse(FileStatus::Memory, Numbers(static_cast<long long>(fields_.scanlineBytes)));
  layout_ = ImageLayout();
  layout_.width = static_cast<int>(fields_.width);
  layout_.height = static_cast<int>(fields_.height);
  layout_.samplesPerPixel = format_.rowSamples;
  layout_.bitsPerSample = format_.rowBits;
  // Palette rows are delivered expanded, so they count as RGB like true colour ones.
  layout_.color = format_.kind == TiffRowKind::Grey        ? SampleColor::Gray
                  : format_.kind == TiffRowKind::Separated ? SampleColor::Cmyk
                                                           : SampleColor::Rgb;
  layout_.densityUnit = fields_.resolutionUnit == 3 ? DensityUnit::Centimetre
                        : fields_.resolutionUnit == 2 ? DensityUnit::Inch
                                                      : DensityUnit::None;
  layout_.xDensity = fields_.xResolution;
  layout_.yDensity = fields_.yResolution;
  nextRow_ = 0;
  started_ = true;
  return FileStatus::Ok;
}

FileStatus TiffReadFile::ReadRow(void* row) {
  if (!started_) return Refuse(FileStatus::NotStarted);
  if (nextRow_ >= fields_.height) return Refuse(FileStatus::BeyondImage);
  // Rows are requested in rising order, as libtiff needs for compressed strips. After a failure
  // nextRow_ stays put, so the next call asks for the same row again.
  if (TIFFReadScanline(tif_, scanline_.get(), nextRow_, 0) < 0) return Refuse(FileStatus::ReadFailed);
  DecodeTiffRow(format_, maps_, scanline_.get(), row);
  ++nextRow_;
  return FileStatus::Ok;
}

// ---- writing ----

TiffWriteFile::TiffWriteFile(WriteTarget target, const TiffTextTags& tags) : target_(target), tags_(tags) {}

TiffWriteFile::~TiffWriteFile() { Abandon(); }

FileStatus TiffWriteFile::Open(const char* path) {
  Abandon();
  if (!output_.Create(path, target_, false)) return Refuse(FileStatus::CannotOpen);
  // libtiff opens the file itself by its path; output_ supplies that path and later either commits
  // or discards the result.
  tif_ = TIFFOpen(output_.WritingPath(), "w");
  if (tif_ == nullptr) {
    output_.Discard();
    return Refuse(FileStatus::CannotOpen);
  }
  return FileStatus::Ok;
}

FileStatus TiffWriteFile::StartImage(const ImageLayout& layout) {
  int photometric = 0;
  switch (layout.color) {
  case SampleColor::Gray: photometric = PHOTOMETRIC_MINISBLACK; break;
  case SampleColor::Rgb: photometric = PHOTOMETRIC_RGB; break;
  case SampleColor::Cmyk: photometric = PHOTOMETRIC_SEPARATED; break;
  default: return Refuse(FileStatus::ColorSpace);
  }
  if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16)
    return Refuse(FileStatus::BitsPerSample, Numbers(layout.bitsPerSample));
  if (tif_ == nullptr) return Refuse(FileStatus::NotOpen);
  // Variadic arguments promote 16-bit values to int and floats to double,
  // which is what libtiff takes.
  TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(layout.width));
  TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(layout.height));
  TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
  TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  if (tags_.documentName != nullptr) TIFFSetField(tif_, TIFFTAG_DOCUMENTNAME, tags_.documentName);
  if (tags_.imageDescription != nullptr) TIFFSetField(tif_, TIFFTAG_IMAGEDESCRIPTION, tags_.imageDescription);
  TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
  // One row a strip makes the strip number equal to the row number, and WriteRow passes nextRow_
  // as the strip on that basis.
  TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(1));
  TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<double>(layout.xDensity));
  TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<double>(layout.yDensity));
  rowBytes_ = layout.RowBytes();
  nextRow_ = 0;
  rows_ = static_cast<uint32_t>(layout.height);
  // From here until EndImage, Finish treats missing rows as an incomplete file.
  imageOpen_ = true;
  return FileStatus::Ok;
}

FileStatus TiffWriteFile::WriteRow(const void* row) {
  if (tif_ == nullptr) return Refuse(FileStatus::NotOpen);
  // The signed type matches libtiff's result, so one comparison catches both the -1 of an error
  // and a short count.
  const tmsize_t size = static_cast<tmsize_t>(rowBytes_);
  // libtiff only reads the row; its prototype predates const.
  if (TIFFWriteEncodedStrip(tif_, nextRow_, const_cast<void*>(row), size) != size)
    return Refuse(FileStatus::WriteFailed);
  ++nextRow_;
  return FileStatus::Ok;
}

FileStatus TiffWriteFile::EndImage() {
  if (tif_ == nullptr) return Refuse(FileStatus::NotOpen);
  // Leaves the image open, so the caller can still write the missing rows and call again.
  if (nextRow_ < rows_) return Refuse(FileStatus::Incomplete);
  imageOpen_ = false;
  // Writes this image's directory and begins an empty one, so another StartImage adds a further
  // image to the same file.
  return TIFFWriteDirectory(tif_) == 1 ? FileStatus::Ok : Refuse(FileStatus::HeaderWriteFailed);
}

void TiffWriteFile::CloseHandle() {
  if (tif_ != nullptr) TIFFClose(tif_);
  tif_ = nullptr;
}

FileStatus TiffWriteFile::Finish() {
  if (tif_ == nullptr) return Refuse(FileStatus::NotOpen);
  // EndImage may be left out for the last image: if all its rows are there, the flush below writes
  // its directory.
  if (imageOpen_ && nextRow_ < rows_) {
    Abandon();
    return Refuse(FileStatus::Incomplete);
  }
  // TIFFClose returns nothing, so the flush is the place where a failed write can still be
  // noticed.
  const bool flushed = TIFFFlush(tif_) == 1;
  // The handle is closed before the file is discarded or committed, so libtiff no longer holds it
  // open at that point.
  CloseHandle();
  if (!flushed) {
    output_.Discard();
    return Refuse(FileStatus::CloseFailed);
  }
  return output_.Commit() ? FileStatus::Ok : Refuse(FileStatus::CloseFailed);
}

void TiffWriteFile::Abandon() {
  // Closing comes first because TIFFClose may still write to the file; discarding before that
  // would act on a file still in use.
  CloseHandle();
  imageOpen_ = false;
  output_.Discard();
}

} // namespace codec
} // namespace tessal
