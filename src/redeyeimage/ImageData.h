// The pixel stores behind every red-eye image. A store decides where rows
// live: all of them in memory (RAMImageData), a ring of the last rows read
// from a file reader (DiskReadImageData), or the one row that goes next to
// a file writer (DiskWriteImageData). Rows are width x samples bytes,
// pixels interleaved, without padding; the buffer comes from malloc.
#pragma once

#include "redeyeimage/ImageReader.h"
#include "redeyeimage/ImageWriter.h"
#include "redeyeimage/Ovk.h"

namespace tessal {
namespace redeyeimage {

class RR_ImageData : public RefCount {
public:
  RR_ImageData();
  ~RR_ImageData() override;
  RR_ImageData(const RR_ImageData&) = delete;
  RR_ImageData& operator=(const RR_ImageData&) = delete;

  // Null when the row is not available.
  virtual unsigned char* GetInputRowPointer(int row) = 0;
  virtual unsigned char* GetOutputRowPointer(int row) = 0;
  // Hands the output row just filled on; 1, or 0 when it was not taken.
  virtual int FlashOutputRow() = 0;
  virtual int Rotate90(int turns) = 0;

  // A buffer of bHeight rows of bWidth pixels for a store without one; 0,
  // the store unchanged, for sizes of 0 or less, products that do not fit
  // and short memory.
  int AllocRAMBuffer(int samplesPerPixel, int bWidth, int bHeight);
  // New sizes for the buffer, its bytes kept up to the smaller size; 1 at
  // once when nothing changes; 0, the store unchanged, as above.
  int ReAllocRAMBuffer(int samplesPerPixel, int bWidth, int bHeight);
  int ReAllocRAMBuffer(int bWidth, int bHeight);
  int ReAllocRAMBuffer(int samplesPerPixel);

  int GetBufWidth() const { return m_bWidth; }
  int GetBufHeight() const { return m_bHeight; }
  int GetSamplesPerPixel() const { return m_samplesPerPixel; }

protected:
  // Row `row` of the buffer taken as a ring of m_bHeight rows; null
  // without a buffer.
  unsigned char* RingRow(int row) const;

  int m_bWidth;
  int m_bHeight;
  int m_samplesPerPixel;
  int m_bytesPerLine;
  unsigned char* data;
};

// Every row in memory; input and output rows are the same bytes.
class RAMImageData : public RR_ImageData {
public:
  unsigned char* GetInputRowPointer(int row) override;
  unsigned char* GetOutputRowPointer(int row) override;
  int FlashOutputRow() override;
  int Rotate90(int turns) override;
};

// Rows read forward only from an open reader into a ring of m_bHeight
// rows: the last m_bHeight rows read are held; the reader's file is closed
// once its last row is in. Output rows do not exist.
class DiskReadImageData : public RR_ImageData {
public:
  explicit DiskReadImageData(RR_ImageReader* reader);
  ~DiskReadImageData() override;

  unsigned char* GetInputRowPointer(int row) override;
  unsigned char* GetOutputRowPointer(int row) override;
  int FlashOutputRow() override;
  int Rotate90(int turns) override;

private:
  SmartPtr<RR_ImageReader> m_reader;
  int m_topRow; // the last row read, -1 before the first
  int m_botRow; // the first row still held
};

// Rows written in order to a writer, through the writer's own row buffer:
// GetOutputRowPointer(j) opens the writer's file when needed and gives the
// buffer for the writer's next row j; FlashOutputRow writes it. Input rows
// do not exist. Releasing the store closes the writer's file.
class DiskWriteImageData : public RR_ImageData {
public:
  explicit DiskWriteImageData(RR_ImageWriter* writer);
  ~DiskWriteImageData() override;

  unsigned char* GetInputRowPointer(int row) override;
  unsigned char* GetOutputRowPointer(int row) override;
  int FlashOutputRow() override;
  int Rotate90(int turns) override;

private:
  SmartPtr<RR_ImageWriter> m_writer; // its row counter is the store's
};

} // namespace redeyeimage
} // namespace tessal
