// JPEG decoding and encoding over libjpeg (interface 62) for the image
// libraries' readers and writers, which keep their own messages and
// protocols on top.
//
// libjpeg reports a fatal error by calling an error exit that must not
// return; its default one ends the process. Here every call that enters
// libjpeg runs under the object's own setjmp trap: a library error makes
// that call return false, keeps the library's text (LibraryMessage) and
// releases the library object, so the decoder or encoder is finished. The
// FILE streams belong to the caller.
#pragma once

#include <cstdio>

#include "codec/ImageFileProtocol.h"
#include "codec/OutputFile.h"

namespace tessal {
namespace codec {

// Colour spaces as a JPEG file declares them or as rows are exchanged.
enum class JpegColor { Unknown, Gray, Rgb, YCbCr, Cmyk, Ycck, Other };

struct JpegDecoderState; // the library object and its error trap
struct JpegEncoderState;

class JpegDecoder {
public:
  // With printLibraryMessages the text of a fatal library error is also
  // printed on the standard error stream, as libjpeg's own exit would.
  explicit JpegDecoder(bool printLibraryMessages);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Creates the decompression object on `fp` and reads the header. A
  // decoder still active from an earlier file is abandoned first.
  bool ReadHeader(FILE* fp);
  // The header's values; valid after a successful ReadHeader.
  int Width() const;
  int Height() const;
  JpegColor FileColor() const;
  int DensityUnit() const; // 0 none, 1 dots per inch, 2 dots per centimetre
  int XDensity() const;
  int YDensity() const;

  // Sets the colour of the delivered rows and starts decompression.
  bool Start(JpegColor rowColor);
  int RowSamples() const; // samples per pixel of the delivered rows
  int RowsRead() const;
  // Decodes the next scanline into `row` (width x RowSamples bytes).
  bool ReadRow(unsigned char* row);

  // Finishes decompression and releases the object. libjpeg refuses to
  // finish an image whose rows were not all read; that refusal, like any
  // other library error here, makes the result false.
  bool Finish();
  // Releases the object without finishing.
  void Abandon();
  bool IsActive() const;
  // libjpeg warned that the file ended before its image data: the rows
  // from the one being decoded then on are padding. Decoding goes on.
  bool EndedEarly() const;

  // The text of the last library error, or of the early-end warning;
  // empty when there was neither.
  const char* LibraryMessage() const;

private:
  JpegDecoderState* state_;
  bool printLibraryMessages_;
};

class JpegEncoder {
public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Creates the compression object. An encoder still active is abandoned.
  bool Create();
  // Attaches `fp`, describes rows of `inputColor` (Gray, Rgb or Cmyk),
  // applies the library defaults, `quality` with baseline-compatible tables
  // and starts compression with all tables written.
  bool Start(FILE* fp, int width, int height, JpegColor inputColor, int quality);
  // Between Create and Start: the density the header states instead of the
  // library's default (no unit, 1:1); unit 1 dots per inch, 2 per
  // centimetre, densities 1 to 65535. False, changing nothing, otherwise.
  bool SetDensity(int unit, int xDensity, int yDensity);
  // Compresses one row of width x components bytes.
  bool WriteRow(const unsigned char* row);
  // Finishes the file (fails when rows are missing) and releases the object.
  bool Finish();
  // Releases the object; what was written so far is not a complete file.
  void Abandon();
  bool IsActive() const;

  const char* LibraryMessage() const;

private:
  JpegEncoderState* state_;
};

// Grey, RGB (YCbCr and YCCK files decoded to RGB) and CMYK files of 8 bits
// a sample, with their JFIF density. Refusals: CannotOpen; LibraryError
// (the detail's text is libjpeg's) for what libjpeg refuses while opening;
// ColorSpace for an unknown colour; ImageSize; ReadFailed for a damaged
// row (its detail is libjpeg's text; the decoder is released and every
// later row fails too).
class JpegReadFile : public ImageFileReader {
public:
  // What the rows of a file that ends before its image data get: libjpeg's
  // padding, or ReadFailed from the first row the padding reaches (detail
  // "Premature end of JPEG file").
  enum class EarlyEnd { Padded, Fails };

  // With printLibraryMessages libjpeg's texts also reach the standard
  // error stream, as its own error handling would print them.
  explicit JpegReadFile(bool printLibraryMessages, EarlyEnd earlyEnd = EarlyEnd::Padded);
  ~JpegReadFile() override;
  JpegReadFile(const JpegReadFile&) = delete;
  JpegReadFile& operator=(const JpegReadFile&) = delete;

  FileStatus Open(const char* path) override;
  bool IsOpen() const override { return fp_ != nullptr; }
  FileStatus ReadRow(void* row) override;
  // Finishes the decoding once every row is read and otherwise releases it.
  void Close() override;

private:
  FileStatus FailOpen(FileStatus status, const StatusDetail& detail = StatusDetail());

  FILE* fp_ = nullptr;
  JpegDecoder decoder_;
  EarlyEnd earlyEnd_;
};

// Grey, RGB or CMYK rows of 8 bits at `quality` with baseline tables. A
// library error fails the call and removes the file. Refusals: CannotOpen;
// ColorSpace; BitsPerSample; LibraryError (at the start and the finish);
// WriteFailed; CloseFailed.
class JpegWriteFile : public ImageFileWriter {
public:
  JpegWriteFile(WriteTarget target, int quality);
  ~JpegWriteFile() override;
  JpegWriteFile(const JpegWriteFile&) = delete;
  JpegWriteFile& operator=(const JpegWriteFile&) = delete;

  FileStatus Open(const char* path) override;
  bool IsOpen() const override { return output_.IsActive(); }
  FileStatus StartImage(const ImageLayout& layout) override;
  FileStatus WriteRow(const void* row) override;
  FileStatus Finish() override;
  void Abandon() override;

private:
  WriteTarget target_;
  int quality_;
  OutputFile output_;
  JpegEncoder encoder_;
};

} // namespace codec
} // namespace tessal
