// The image files of the noise-reduction library: the reader and writer
// bases with their m_status protocol (0 nothing open, 1 file open, 2 image
// started, -1 failed) and 512-character texts, and one reader and writer
// per format over the codec core.
//
// Readers: construct with the path; ReadNextImageInfo opens the file if
// needed and starts the next image; ReadNextRow once per row, top to
// bottom; delete (the destructor closes). Writers: construct with the
// path; WriteNextImageInfo opens the file if needed and starts an image;
// WriteNextRow once per row; delete. Rows carry 8-bit samples, or 16-bit
// ones in the machine's byte order. Nothing is printed; the last failure's
// text is GetErrorMessage(). Writers write beside their destination and
// put the file in place when it is complete: a failed or unfinished file
// leaves an existing destination as it was. A path that does not fit the
// name field, with its extension, is refused.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/BmpCodec.h"
#include "codec/DpxCodec.h"
#include "codec/FileNames.h"
#include "codec/ImageFileProtocol.h"
#include "codec/JpegCodec.h"
#include "codec/PnmCodec.h"
#include "codec/TiffCodec.h"
#include "common/RefCount.h"

namespace tessal {
namespace noisereduction {

enum Ulx_COLOR { Ulx_UNKNOWN = 0, Ulx_CMYK = 1, Ulx_RGB = 2, Ulx_GRAY = 3 };

// The DPX byte-order words, set when the library is loaded: BIGENDIAN is
// the word whose bytes are "SDPX", LITENDIAN the one of "XPDS", and
// MACHINE_ENDIAN the one of them that is this machine's order.
extern const uint32_t BIGENDIAN;
extern const uint32_t LITENDIAN;
extern const uint32_t MACHINE_ENDIAN;

class NR_ImageReader : public common::RefCount {
public:
  ~NR_ImageReader() override;
  NR_ImageReader(const NR_ImageReader&) = delete;
  NR_ImageReader& operator=(const NR_ImageReader&) = delete;

  virtual int ReadNextImageInfo(int& width, int& height, int& samplesPerPixel, int& bitsPerSample, Ulx_COLOR& color,
                                float& xres, float& yres) = 0;
  virtual int ReadNextRow(void* data) = 0;
  // The next image whole, in a buffer of rows the caller releases with
  // delete[] (null on failure).
  virtual int ReadNextImage(void** data, int& width, int& height, int& samplesPerPixel, int& bitsPerSample,
                            Ulx_COLOR& color, float& xres, float& yres) = 0;
  virtual int OpenInputFile() = 0;
  virtual void CloseInputFile() = 0;

  // Offers the file to the TIFF, JPEG, PNM, BMP and DPX readers in this
  // order and returns the first that opens it, open (m_status 1); null,
  // silently, when all refuse.
  static NR_ImageReader* CreateReader(const char* fileNamePath);

  const char* GetErrorMessage() const { return m_errMesg; }
  const char* GetInputFileName() const { return m_fileNamePath; }
  int GetNumOfImages() const { return m_nImages; }

protected:
  explicit NR_ImageReader(const char* fileNamePath);

  Ulx_COLOR m_color;
  char m_fileNamePath[512];
  char m_errMesg[512];
  int m_nImages;
  int m_next_image;
  int m_next_row;
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  int m_bitsPerSample;
  signed char m_status;
  codec::FileStatus m_nameStatus; // Ok, or why the path was not recorded
};

class NR_ImageWriter : public common::RefCount {
public:
  ~NR_ImageWriter() override;
  NR_ImageWriter(const NR_ImageWriter&) = delete;
  NR_ImageWriter& operator=(const NR_ImageWriter&) = delete;

  virtual int WriteNextImageInfo(int width, int height, int bitsPerSample, Ulx_COLOR color, float xres,
                                 float yres) = 0;
  // The next row from `data`, or from GetOutputBuffer() when it is null.
  virtual int WriteNextRow(void* data) = 0;
  virtual int WriteNextImage(void* data, int width, int height, int bitsPerSample, Ulx_COLOR color, float xres,
                             float yres) = 0;
  virtual int OpenOutputFile() = 0;
  virtual void CloseOutputFile() = 0;

  const char* GetErrorMessage() const { return m_errMesg; }
  const char* GetOutputFileName() const { return m_fileNamePath; }
  void* GetOutputBuffer() const { return buf.get(); }

protected:
  explicit NR_ImageWriter(const char* fileNamePath);

  Ulx_COLOR m_color;
  char m_fileNamePath[512];
  char m_errMesg[512];
  int m_width;
  int m_height;
  float m_xres;
  float m_yres;
  int m_samplesPerPixel;
  int m_bitsPerSample;
  long m_bytesPerRow;
  int m_next_image;
  int m_next_row;
  signed char m_status;
  std::unique_ptr<unsigned char[]> buf; // one caller row
  codec::FileStatus m_nameStatus;
};

// The reader protocol over a codec reader, for every format.
class CodecReader : public NR_ImageReader {
public:
  int ReadNextImageInfo(int& width, int& height, int& samplesPerPixel, int& bitsPerSample, Ulx_COLOR& color,
                        float& xres, float& yres) override;
  int ReadNextRow(void* data) override;
  int ReadNextImage(void** data, int& width, int& height, int& samplesPerPixel, int& bitsPerSample,
                    Ulx_COLOR& color, float& xres, float& yres) override;
  int OpenInputFile() override;
  void CloseInputFile() override;

protected:
  // When m_next_row counts a row, and so the row number in its messages.
  enum class RowCount {
    OnSuccess,     // a delivered row
    Always,        // a failed row too
    BeforeReading, // before the row is read: messages count rows from 1
  };
  struct Rules {
    RowCount rowCount;
    bool rowFailureEndsImage; // a failed row closes the file and fails the reader
  };
  CodecReader(const char* fileNamePath, codec::ImageFileReader& file, const codec::MessageTable& texts, Rules rules);

  // Closes the file and fails the reader with the text of `status`.
  int FailReader(codec::FileStatus status, const codec::StatusDetail& detail);

  codec::ImageFileReader& reader_;
  codec::FileProtocol protocol_;
  codec::FileStatus lastRow_ = codec::FileStatus::Ok; // how the last row went

private:
  Rules rules_;
};

// The writer protocol over a codec writer, for every format. The codec
// writer is a member of the format's class, gone by the time this class is
// destroyed: each format's destructor closes the file, completing it.
class CodecWriter : public NR_ImageWriter {
public:
  ~CodecWriter() override;
  int WriteNextImageInfo(int width, int height, int bitsPerSample, Ulx_COLOR color, float xres, float yres) override;
  int WriteNextRow(void* data) override;
  int WriteNextImage(void* data, int width, int height, int bitsPerSample, Ulx_COLOR color, float xres,
                     float yres) override;
  int OpenOutputFile() override;
  void CloseOutputFile() override;

protected:
  struct Rules {
    const char* extension; // null: ".pgm" for grey, ".ppm" for the others
    codec::ExtensionRule naming;
    bool severalImages;    // another image may follow in the file
    bool sixteenBits;      // takes 16-bit samples as well as 8-bit ones
    bool cmyk;             // takes CMYK as well as grey and RGB
    bool closesAfterLastRow;
    codec::DensityUnit density; // how the resolutions are stored: Inch, Metre (x 39.0, truncated) or None
  };
  CodecWriter(const char* fileNamePath, codec::ImageFileWriter& file, const codec::MessageTable& texts, Rules rules);

private:
  // Discards the file and fails the writer with the text of `status`.
  int FailWriter(codec::FileStatus status, const codec::StatusDetail& detail);

  codec::ImageFileWriter& writer_;
  codec::FileProtocol protocol_;
  Rules rules_;
};

// Every directory of 1-, 2-, 4-, 8- and 16-bit files: grey (WhiteIsZero
// 16-bit files turned into BlackIsZero, further samples such as alpha
// skipped), palette (1, 2, 4 or 8 bits, delivered as 8-bit RGB), RGB (a
// fourth sample dropped) and old-style JPEG YCbCr; CMYK files describe
// their image and refuse its rows. Resolutions in centimetres are turned
// into inches. libtiff's error and warning handlers are switched off for
// the process.
class NR_TIFReader : public CodecReader {
public:
  explicit NR_TIFReader(const char* fileNamePath);
  int ReadNextRow(void* data) override;

private:
  codec::TiffReadFile file_;
};

// 8- or 16-bit grey (BlackIsZero), RGB or CMYK, uncompressed, one row a
// strip, resolutions in dots per inch; after an image's last row another
// may follow in the same file.
class NR_TIFWriter : public CodecWriter {
public:
  explicit NR_TIFWriter(const char* fileNamePath);
  ~NR_TIFWriter() override;

private:
  codec::TiffWriteFile file_;
};

// Grey, RGB (YCbCr and YCCK decoded to RGB) and CMYK, with the JFIF
// density in dots per inch. A further ReadNextImageInfo while the image is
// started answers whether the description given is the current one.
class NR_JPGReader : public CodecReader {
public:
  explicit NR_JPGReader(const char* fileNamePath);
  int ReadNextImageInfo(int& width, int& height, int& samplesPerPixel, int& bitsPerSample, Ulx_COLOR& color,
                        float& xres, float& yres) override;

private:
  codec::JpegReadFile file_;
};

// 8-bit grey, RGB or CMYK at quality 100 with baseline tables; one image a
// file, closed after its last row.
class NR_JPGWriter : public CodecWriter {
public:
  explicit NR_JPGWriter(const char* fileNamePath);
  ~NR_JPGWriter() override;

private:
  codec::JpegWriteFile file_;
};

// "P1" to "P7" as 8-bit rows, samples scaled to 0..255 (codec/PnmCodec.h).
class NR_PNMReader : public CodecReader {
public:
  explicit NR_PNMReader(const char* fileNamePath);
  int ReadNextRow(void* data) override;

private:
  codec::PnmReadFile file_;
};

// Raw "P5" (grey), "P6" (RGB) and "P7" (CMYK) of maximum 255; ".pgm" for
// grey and ".ppm" for the others fitted to the name; closed after the last
// row.
class NR_PNMWriter : public CodecWriter {
public:
  explicit NR_PNMWriter(const char* fileNamePath);
  ~NR_PNMWriter() override;

private:
  codec::PnmWriteFile file_;
};

// 1-, 4-, 8- and 24-bit uncompressed bitmaps as 8-bit grey (every palette
// entry grey) or RGB; resolution = pixels per metre / 39.0.
class NR_BMPReader : public CodecReader {
public:
  explicit NR_BMPReader(const char* fileNamePath);

private:
  codec::BmpReadFile file_;
};

// 24-bit RGB or 8-bit grey-palette bitmaps stored bottom-up, pixels per
// metre = resolution x 39.0; closed after the last row.
class NR_BMPWriter : public CodecWriter {
public:
  explicit NR_BMPWriter(const char* fileNamePath);
  ~NR_BMPWriter() override;

private:
  codec::BmpWriteFile file_;
};

// 10-bit filled grey and RGB DPX files in either byte order, delivered as
// 16-bit samples; 8-bit and packed files describe their image and refuse
// its rows.
class DPXReader : public CodecReader {
public:
  explicit DPXReader(const char* fileNamePath);

private:
  codec::DpxReadFile file_;
};

// 16-bit grey or RGB images as 10-bit filled big-endian DPX files with the
// data at byte 8192; 8-bit images get their header and refuse their rows.
class DPXWriter : public CodecWriter {
public:
  explicit DPXWriter(const char* fileNamePath);
  ~DPXWriter() override;

private:
  codec::DpxWriteFile file_;
};

} // namespace noisereduction
} // namespace tessal
