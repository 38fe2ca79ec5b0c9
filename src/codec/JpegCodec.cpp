// The only file that includes jpeglib.h. Each function that enters libjpeg
// arms the object's jump buffer first and keeps no C++ object with a
// destructor in its frame, so the error exit's longjmp skips nothing that
// needs cleaning up.
#include "codec/JpegCodec.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "codec/ImageLimits.h"

namespace tessal {
namespace codec {
namespace {

// libjpeg's standard error routines with the exit replaced: keep the text,
// print it when asked, jump back into the call that entered the library.
struct ErrorTrap {
  jpeg_error_mgr pub; // first, so libjpeg's pointer to it is a pointer to the trap
  std::jmp_buf jump;
  bool print;
  bool endedEarly; // libjpeg warned that the file ended before its image data
  void (*standardEmit)(j_common_ptr, int);
  char message[JMSG_LENGTH_MAX];
};

void TrapErrorExit(j_common_ptr cinfo) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  if (trap->print) (*cinfo->err->output_message)(cinfo);
  std::longjmp(trap->jump, 1);
}

// Warnings of a quiet trap go nowhere.
void KeepQuiet(j_common_ptr) {}

// libjpeg only warns when the file ends early and pads the rows that are
// missing; the trap notes it so that a reader may refuse those rows. The
// warning then takes its usual way.
void NoteEarlyEnd(j_common_ptr cinfo, int level) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && !trap->endedEarly) {
    trap->endedEarly = true;
    (*cinfo->err->format_message)(cinfo, trap->message);
  }
  (*trap->standardEmit)(cinfo, level);
}

jpeg_error_mgr* InstallTrap(ErrorTrap* trap, bool print) {
  jpeg_std_error(&trap->pub);
  trap->pub.error_exit = TrapErrorExit;
  if (!print) trap->pub.output_message = KeepQuiet;
  trap->standardEmit = trap->pub.emit_message;
  trap->pub.emit_message = NoteEarlyEnd;
  trap->print = print;
  trap->endedEarly = false;
  trap->message[0] = '\0';
  return &trap->pub;
}

J_COLOR_SPACE ToLibrary(JpegColor color) {
  switch (color) {
  case JpegColor::Gray: return JCS_GRAYSCALE;
  case JpegColor::Rgb: return JCS_RGB;
  case JpegColor::YCbCr: return JCS_YCbCr;
  case JpegColor::Cmyk: return JCS_CMYK;
  case JpegColor::Ycck: return JCS_YCCK;
  case JpegColor::Unknown:
  case JpegColor::Other: break;
  }
  return JCS_UNKNOWN;
}

JpegColor FromLibrary(J_COLOR_SPACE color) {
  switch (color) {
  case JCS_UNKNOWN: return JpegColor::Unknown;
  case JCS_GRAYSCALE: return JpegColor::Gray;
  case JCS_RGB: return JpegColor::Rgb;
  case JCS_YCbCr: return JpegColor::YCbCr;
  case JCS_CMYK: return JpegColor::Cmyk;
  case JCS_YCCK: return JpegColor::Ycck;
  default: return JpegColor::Other;
  }
}

int ComponentsOf(JpegColor color) {
  switch (color) {
  case JpegColor::Gray: return 1;
  case JpegColor::Cmyk: return 4;
  default: return 3;
  }
}

const char kNoMemory[] = "not enough memory for the JPEG library";

} // namespace

struct JpegDecoderState {
  jpeg_decompress_struct cinfo;
  ErrorTrap trap;
  bool active;
};

struct JpegEncoderState {
  jpeg_compress_struct cinfo;
  ErrorTrap trap;
  bool active;
  bool hasDensity;
  int densityUnit;
  int xDensity;
  int yDensity;
};

namespace {

// Destroying never raises a library error; the trap is armed all the same
// so that no call into libjpeg runs without one.
void DestroyUnderTrap(JpegDecoderState* s) {
  if (setjmp(s->trap.jump) == 0) jpeg_destroy_decompress(&s->cinfo);
  s->active = false;
}

void DestroyUnderTrap(JpegEncoderState* s) {
  if (setjmp(s->trap.jump) == 0) jpeg_destroy_compress(&s->cinfo);
  s->active = false;
}

// A fresh, zeroed state, reusing the one the object already has.
template <class State>
State* FreshState(State*& state) {
  if (state == nullptr) {
    state = new (std::nothrow) State();
  } else {
    if (state->active) DestroyUnderTrap(state);
    *state = State();
  }
  return state;
}

} // namespace

// ---- decoding ----

JpegDecoder::JpegDecoder(bool printLibraryMessages)
    : state_(nullptr), printLibraryMessages_(printLibraryMessages) {}

JpegDecoder::~JpegDecoder() {
  if (state_ != nullptr && state_->active) DestroyUnderTrap(state_);
  delete state_;
}

bool JpegDecoder::ReadHeader(FILE* fp) {
  JpegDecoderState* const s = FreshState(state_);
  if (s == nullptr) return false;
  s->cinfo.err = InstallTrap(&s->trap, printLibraryMessages_);
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  jpeg_create_decompress(&s->cinfo);
  s->active = true;
  jpeg_stdio_src(&s->cinfo, fp);
  jpeg_read_header(&s->cinfo, TRUE);
  return true;
}

int JpegDecoder::Width() const { return static_cast<int>(state_->cinfo.image_width); }
int JpegDecoder::Height() const { return static_cast<int>(state_->cinfo.image_height); }
JpegColor JpegDecoder::FileColor() const { return FromLibrary(state_->cinfo.jpeg_color_space); }
int JpegDecoder::DensityUnit() const { return state_->cinfo.density_unit; }
int JpegDecoder::XDensity() const { return state_->cinfo.X_density; }
int JpegDecoder::YDensity() const { return state_->cinfo.Y_density; }
int JpegDecoder::RowSamples() const { return state_->cinfo.output_components; }
int JpegDecoder::RowsRead() const { return static_cast<int>(state_->cinfo.output_scanline); }
bool JpegDecoder::IsActive() const { return state_ != nullptr && state_->active; }
bool JpegDecoder::EndedEarly() const { return state_ != nullptr && state_->trap.endedEarly; }

bool JpegDecoder::Start(JpegColor rowColor) {
  JpegDecoderState* const s = state_;
  if (s == nullptr || !s->active) return false;
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  s->cinfo.out_color_space = ToLibrary(rowColor);
  jpeg_start_decompress(&s->cinfo);
  return true;
}

bool JpegDecoder::ReadRow(unsigned char* row) {
  JpegDecoderState* const s = state_;
  if (s == nullptr || !s->active) return false;
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(&s->cinfo, rows, 1) == 1;
}

bool JpegDecoder::Finish() {
  JpegDecoderState* const s = state_;
  if (s == nullptr || !s->active) return false;
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  jpeg_finish_decompress(&s->cinfo);
  DestroyUnderTrap(s);
  return true;
}

void JpegDecoder::Abandon() {
  if (IsActive()) DestroyUnderTrap(state_);
}

const char* JpegDecoder::LibraryMessage() const {
  return state_ == nullptr ? kNoMemory : state_->trap.message;
}

// ---- encoding ----

JpegEncoder::JpegEncoder() : state_(nullptr) {}

JpegEncoder::~JpegEncoder() {
  if (state_ != nullptr && state_->active) DestroyUnderTrap(state_);
  delete state_;
}

bool JpegEncoder::Create() {
  JpegEncoderState* const s = FreshState(state_);
  if (s == nullptr) return false;
  // A writer reports failures through its own message; nothing is printed.
  s->cinfo.err = InstallTrap(&s->trap, false);
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  jpeg_create_compress(&s->cinfo);
  s->active = true;
  return true;
}

bool JpegEncoder::Start(FILE* fp, int width, int height, JpegColor inputColor, int quality) {
  JpegEncoderState* const s = state_;
  if (s == nullptr || !s->active) return false;
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  jpeg_stdio_dest(&s->cinfo, fp);
  s->cinfo.image_width = static_cast<JDIMENSION>(width);
  s->cinfo.image_height = static_cast<JDIMENSION>(height);
  s->cinfo.input_components = ComponentsOf(inputColor);
  s->cinfo.in_color_space = ToLibrary(inputColor);
  jpeg_set_defaults(&s->cinfo);
  if (s->hasDensity) {
    s->cinfo.density_unit = static_cast<UINT8>(s->densityUnit);
    s->cinfo.X_density = static_cast<UINT16>(s->xDensity);
    s->cinfo.Y_density = static_cast<UINT16>(s->yDensity);
  }
  jpeg_set_quality(&s->cinfo, quality, TRUE);
  jpeg_start_compress(&s->cinfo, TRUE);
  return true;
}

bool JpegEncoder::SetDensity(int unit, int xDensity, int yDensity) {
  JpegEncoderState* const s = state_;
  if (s == nullptr || !s->active || unit < 1 || unit > 2 || xDensity < 1 || xDensity > 65535 ||
      yDensity < 1 || yDensity > 65535)
    return false;
  s->hasDensity = true;
  s->densityUnit = unit;
  s->xDensity = xDensity;
  s->yDensity = yDensity;
  return true;
}

bool JpegEncoder::WriteRow(const unsigned char* row) {
  JpegEncoderState* const s = state_;
  if (s == nullptr || !s->active) return false;
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  // libjpeg only reads the row; its prototype predates const.
  JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
  return jpeg_write_scanlines(&s->cinfo, rows, 1) == 1;
}

bool JpegEncoder::Finish() {
  JpegEncoderState* const s = state_;
  if (s == nullptr || !s->active) return false;
  if (setjmp(s->trap.jump) != 0) {
    DestroyUnderTrap(s);
    return false;
  }
  jpeg_finish_compress(&s->cinfo);
  DestroyUnderTrap(s);
  return true;
}

void JpegEncoder::Abandon() {
  if (IsActive()) DestroyUnderTrap(state_);
}

bool JpegEncoder::IsActive() const { return state_ != nullptr && state_->active; }

const char* JpegEncoder::LibraryMessage() const {
  return state_ == nullptr ? kNoMemory : state_->trap.message;
}

// ---- files ----

JpegReadFile::JpegReadFile(bool printLibraryMessages, EarlyEnd earlyEnd)
    : decoder_(printLibraryMessages), earlyEnd_(earlyEnd) {}

JpegReadFile::~JpegReadFile() { Close(); }

FileStatus JpegReadFile::FailOpen(FileStatus status, const StatusDetail& detail) {
  decoder_.Abandon();
  std::fclose(fp_);
  fp_ = nullptr;
  return Refuse(status, detail);
}

FileStatus JpegReadFile::Open(const char* path) {
  Close();
  fp_ = std::fopen(path, "rb");
  if (fp_ == nullptr) return Refuse(FileStatus::CannotOpen);
  if (!decoder_.ReadHeader(fp_)) return FailOpen(FileStatus::LibraryError, Text(decoder_.LibraryMessage()));
  JpegColor rows = JpegColor::Rgb;
  layout_ = ImageLayout();
  switch (decoder_.FileColor()) {
  case JpegColor::Gray:
    rows = JpegColor::Gray;
    layout_.color = SampleColor::Gray;
    break;
  case JpegColor::Rgb:
  case JpegColor::YCbCr:
  case JpegColor::Ycck: layout_.color = SampleColor::Rgb; break;
  case JpegColor::Cmyk:
    rows = JpegColor::Cmyk;
    layout_.color = SampleColor::Cmyk;
    break;
  case JpegColor::Unknown:
  case JpegColor::Other: return FailOpen(FileStatus::ColorSpace);
  }
  layout_.width = decoder_.Width();
  layout_.height = decoder_.Height();
  layout_.samplesPerPixel = SamplesOfColor(layout_.color);
  layout_.densityUnit = decoder_.DensityUnit() == 1   ? DensityUnit::Inch
                        : decoder_.DensityUnit() == 2 ? DensityUnit::Centimetre
                                                      : DensityUnit::None;
  // Without a unit the JFIF densities are only an aspect ratio.
  if (layout_.densityUnit != DensityUnit::None) {
    layout_.xDensity = static_cast<float>(decoder_.XDensity());
    layout_.yDensity = static_cast<float>(decoder_.YDensity());
  }
  size_t bytes = 0;
  if (!ImageBytes(layout_.width, layout_.height, layout_.samplesPerPixel, &bytes))
    return FailOpen(FileStatus::ImageSize, Numbers(layout_.width, layout_.height));
  if (!decoder_.Start(rows)) return FailOpen(FileStatus::LibraryError, Text(decoder_.LibraryMessage()));
  return FileStatus::Ok;
}

FileStatus JpegReadFile::ReadRow(void* row) {
  if (fp_ == nullptr) return Refuse(FileStatus::NotOpen);
  if (decoder_.IsActive() && decoder_.RowsRead() >= layout_.height) return Refuse(FileStatus::BeyondImage);
  const bool read = decoder_.ReadRow(static_cast<unsigned char*>(row));
  // A row read after the file ended is padding (a progressive file warns
  // while decompression starts, so its first row is refused). The decoder
  // is released, so every later row fails too.
  const bool refusedPadding = read && earlyEnd_ == EarlyEnd::Fails && decoder_.EndedEarly();
  if (refusedPadding) decoder_.Abandon();
  if (!read || refusedPadding) {
    std::memset(row, 0, layout_.RowBytes());
    return Refuse(FileStatus::ReadFailed, Text(decoder_.LibraryMessage()));
  }
  return FileStatus::Ok;
}

void JpegReadFile::Close() {
  if (fp_ == nullptr) return;
  // libjpeg refuses to finish a decode with rows left and would say so,
  // which says nothing about the file: such a decode is released instead.
  // A finish can still fail on what follows the rows; the trap turns that
  // into a released decoder.
  if (decoder_.IsActive() && decoder_.RowsRead() < layout_.height)
    decoder_.Abandon();
  else
    decoder_.Finish();
  std::fclose(fp_);
  fp_ = nullptr;
}

JpegWriteFile::JpegWriteFile(WriteTarget target, int quality) : target_(target), quality_(quality) {}

JpegWriteFile::~JpegWriteFile() { Abandon(); }

FileStatus JpegWriteFile::Open(const char* path) {
  Abandon();
  if (!encoder_.Create()) return Refuse(FileStatus::LibraryError, Text(encoder_.LibraryMessage()));
  if (!output_.Create(path, target_, true)) {
    encoder_.Abandon();
    return Refuse(FileStatus::CannotOpen);
  }
  return FileStatus::Ok;
}

FileStatus JpegWriteFile::StartImage(const ImageLayout& layout) {
  JpegColor color = JpegColor::Rgb;
  switch (layout.color) {
  case SampleColor::Gray: color = JpegColor::Gray; break;
  case SampleColor::Rgb: break;
  case SampleColor::Cmyk: color = JpegColor::Cmyk; break;
  default: return Refuse(FileStatus::ColorSpace);
  }
  if (layout.bitsPerSample != 8) return Refuse(FileStatus::BitsPerSample, Numbers(layout.bitsPerSample));
  if (!output_.IsActive()) return Refuse(FileStatus::NotOpen);
  if (!encoder_.Start(output_.Stream(), layout.width, layout.height, color, quality_)) {
    Abandon();
    return Refuse(FileStatus::LibraryError, Text(encoder_.LibraryMessage()));
  }
  return FileStatus::Ok;
}

FileStatus JpegWriteFile::WriteRow(const void* row) {
  if (!output_.IsActive()) return Refuse(FileStatus::NotOpen);
  if (!encoder_.WriteRow(static_cast<const unsigned char*>(row))) {
    Abandon();
    return Refuse(FileStatus::WriteFailed, Text(encoder_.LibraryMessage()));
  }
  return FileStatus::Ok;
}

FileStatus JpegWriteFile::Finish() {
  if (!output_.IsActive()) return Refuse(FileStatus::NotOpen);
  if (!encoder_.Finish()) {
    Abandon();
    return Refuse(FileStatus::LibraryError, Text(encoder_.LibraryMessage()));
  }
  return output_.Commit() ? FileStatus::Ok : Refuse(FileStatus::CloseFailed);
}

void JpegWriteFile::Abandon() {
  encoder_.Abandon();
  output_.Discard();
}

} // namespace codec
} // namespace tessal
