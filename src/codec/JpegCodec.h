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

  // The text of the last library error, empty when there was none.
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

} // namespace codec
} // namespace tessal
