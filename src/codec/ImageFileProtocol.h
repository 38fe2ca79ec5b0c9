// The protocol the image libraries' readers and writers share over the codec
// core.
//
// Every format has one shape: an ImageFileReader opens a file, starts an
// image (TIFF holds several, the others one), delivers rows top to bottom
// and closes; an ImageFileWriter creates a file, starts an image with its
// layout, takes rows, ends the image and finishes or abandons the file.
// Both answer with one status vocabulary, FileStatus, whatever the format.
//
// A library keeps its own fields, texts and states. FileProtocol binds its
// name and message fields: it records names (refused when they do not fit,
// never cut), guards rows, and turns a status into the library's text
// through the library's MessageTable. FileState gives the states a reader
// or writer goes through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/FileNames.h"

namespace tessal {
namespace codec {

enum class FileStatus {
  Ok,
  // Requests refused before any file work.
  EmptyName,     // a null or empty path
  NameTooLong,   // the path, with its extension, does not fit the name field
  AlreadyOpen,   // a file is open and another is asked for
  NotOpen,       // a row asked of a reader or writer without a file
  NotStarted,    // a row before the image was started
  BeyondImage,   // a row past the last one
  NoMoreImages,  // an image past the last one of the file
  TooManyImages, // a second image for a format that holds one
  ColorSpace,    // a colour the format or the library does not take
  BitsPerSample, // a sample depth the format or the library does not take
  EmptyImage,    // an image to write of width or height below 1
  ImageSize,     // a file's width or height below 1, or more than the size limits
  Memory,
  // Opening a file and reading its header.
  CannotOpen,
  NotFormat,  // not a file of the format: magic, or a header that ends early
  ShortHeader, // the file ends inside a header record the format names (detail: its name)
  HeaderSize, // a header size the format does not define
  Compressed,
  SamplesPerPixel,
  Photometric,
  MissingColorMap,
  YCbCr, // YCbCr data the library cannot decode
  SeparatePlanes,
  Tiled,         // pixels stored in tiles rather than in rows
  ShortScanline, // scanlines shorter than their samples
  BadMaximum,    // a PNM maximum sample value below 1, above 65535 or after stray characters
  Elements,      // more image elements than one
  Packing,       // a sample packing the format's rows do not take
  LibraryError,  // libjpeg or libtiff refused; the detail's text is the library's
  // Rows, whole images and closing.
  ReadFailed,
  Garbage,   // stray characters in a plain PNM raster
  Truncated, // the file ends inside a row of bits or plain numbers
  ShortRead, // the file ends inside a row of raw samples
  ImageMemory, // no memory for a whole image
  LoadFailed,
  HeaderWriteFailed,
  WriteFailed,
  ImageWriteFailed, // a whole image could not be written
  Incomplete, // a file finished before the last row of its image
  CloseFailed,
};

// The values a status's text is filled with: %s takes `text` (by default
// the name the protocol recorded), each %d or %u the next of `numbers`,
// %1$d and %2$d the first and the second.
struct StatusDetail {
  const char* text = nullptr;
  long long numbers[2] = {0, 0};
};

StatusDetail Numbers(long long first, long long second = 0);
StatusDetail Text(const char* text);

// One text of a library's table. A null text leaves the message field as it
// was (a failure that the previous message already explains).
struct StatusText {
  FileStatus status;
  const char* text;
};

// A table of texts, and the table its missing statuses are taken from
// (the texts a library's formats share).
class MessageTable {
public:
  template <size_t N>
  constexpr MessageTable(const StatusText (&entries)[N], const MessageTable* shared = nullptr)
      : entries_(entries), count_(N), shared_(shared) {}
  constexpr MessageTable(const MessageTable& own, const MessageTable* shared)
      : entries_(own.entries_), count_(own.count_), shared_(shared) {}
  // The entry for `status`; null when neither table has one.
  const StatusText* Find(FileStatus status) const;

private:
  const StatusText* entries_;
  size_t count_;
  const MessageTable* shared_;
};

// Fills `field` (`size` bytes) with the table's text for `status`, its
// placeholders replaced by the detail, cut at the field's end. Statuses the
// table lacks get a plain text of their own.
void WriteStatusText(char* field, size_t size, const MessageTable& table, FileStatus status,
                     const StatusDetail& detail);

// States of a reader or writer. The values are the noise library's
// m_status codes; the other libraries use the subset they need.
enum FileState : signed char {
  kStateClosed = 0,
  kStateOpen = 1,    // a file is open, no image started
  kStateStarted = 2, // an image is described: rows may flow
  kStateFailed = -1,
};

// A library's name and message fields and its texts.
class FileProtocol {
public:
  template <size_t NameSize, size_t MessageSize>
  FileProtocol(char (&name)[NameSize], char (&message)[MessageSize], const MessageTable& texts)
      : name_(name), nameSize_(NameSize), message_(message), messageSize_(MessageSize), texts_(texts) {}

  // Records `path` in the name field. Ok; EmptyName or NameTooLong (with
  // the field's size less one as the detail) with the message written.
  FileStatus RecordName(const char* path);
  // The same for an output name, `extension` fitted to it by `rule`.
  FileStatus RecordOutputName(const char* path, ExtensionRule rule, const char* extension);

  // Ok when a row may be read or written: `ready`, and `next` below
  // `height`. Otherwise `notReady` or BeyondImage, with the message.
  FileStatus CheckRow(bool ready, FileStatus notReady, int next, int height);

  // Writes the text of `status` and returns 0, the libraries' failure result.
  int Fail(FileStatus status, const StatusDetail& detail = StatusDetail());

  const char* Name() const { return name_; }

private:
  char* name_;
  size_t nameSize_;
  char* message_;
  size_t messageSize_;
  MessageTable texts_;
};

// Colours of delivered and accepted rows.
enum class SampleColor { Unknown, Gray, Rgb, Cmyk, Lhc };

// Samples per pixel of a colour: 1, 3, 4, 3; 0 when unknown.
int SamplesOfColor(SampleColor color);

// How a file states its resolution.
enum class DensityUnit { None, Inch, Centimetre, Metre };

// An image as rows carry it: width pixels of samplesPerPixel samples, one
// byte each at 8 bits, one native 16-bit value at 16.
struct ImageLayout {
  int width = 0;
  int height = 0;
  int samplesPerPixel = 0;
  int bitsPerSample = 8;
  SampleColor color = SampleColor::Unknown;
  DensityUnit densityUnit = DensityUnit::None;
  float xDensity = 0; // as the file stores it, in densityUnit
  float yDensity = 0;

  size_t RowBytes() const {
    return static_cast<size_t>(width) * static_cast<size_t>(samplesPerPixel) * (bitsPerSample > 8 ? 2 : 1);
  }
};

// The reading side of a format.
class ImageFileReader {
public:
  virtual ~ImageFileReader() = default;

  // Opens `path` and reads what comes before the first image (for every
  // format but TIFF, its whole header).
  virtual FileStatus Open(const char* path) = 0;
  virtual bool IsOpen() const = 0;
  // Images in the open file.
  virtual int Images() const { return 1; }
  // Makes image `index` (0 first) current, with its layout. Formats of one
  // image describe it already at Open.
  virtual FileStatus StartImage(int index) { return index == 0 ? FileStatus::Ok : FileStatus::NoMoreImages; }
  // The next row of the current image into `row` (Layout().RowBytes()).
  // Whatever the status, the row is filled.
  virtual FileStatus ReadRow(void* row) = 0;
  virtual void Close() = 0;

  const ImageLayout& Layout() const { return layout_; }
  // The values of the last refusal's text.
  const StatusDetail& Detail() const { return detail_; }

protected:
  FileStatus Refuse(FileStatus status, const StatusDetail& detail = StatusDetail()) {
    detail_ = detail;
    return status;
  }

  ImageLayout layout_;
  StatusDetail detail_;
};

// Where a writer puts its file.
enum class WriteTarget {
  Destination, // written under its own name
  Beside,      // written under a name beside it, renamed over it when finished
};

// The writing side of a format.
class ImageFileWriter {
public:
  virtual ~ImageFileWriter() = default;

  // Creates the file for `path`.
  virtual FileStatus Open(const char* path) = 0;
  virtual bool IsOpen() const = 0;
  // Writes what precedes the rows of an image of `layout`.
  virtual FileStatus StartImage(const ImageLayout& layout) = 0;
  virtual FileStatus WriteRow(const void* row) = 0;
  // Completes the image (TIFF writes its directory, so that another image
  // may follow).
  virtual FileStatus EndImage() { return FileStatus::Ok; }
  // Completes and closes the file; on failure nothing of it is left.
  virtual FileStatus Finish() = 0;
  // Closes and removes what was written.
  virtual void Abandon() = 0;

  const StatusDetail& Detail() const { return detail_; }

protected:
  FileStatus Refuse(FileStatus status, const StatusDetail& detail = StatusDetail()) {
    detail_ = detail;
    return status;
  }

  StatusDetail detail_;
};

} // namespace codec
} // namespace tessal
