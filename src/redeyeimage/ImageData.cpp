/*
 * Manages the row buffer shared by the pixel stores and decides which rows each kind of store can
 * supply. The base class allocates the buffer and maps row numbers onto it as a ring. The memory
 * store uses that mapping directly, while the reading store fills the ring forward from its
 * reader. The writing store hands out the writer's buffer instead, so its callers must alternate
 * between requesting a row and flushing it.
 */
#include "redeyeimage/ImageData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/HugePages.h"

namespace tessal {
namespace redeyeimage {
namespace {

// Bytes of a buffer, in size_t with overflow checks; false for sizes of 0
// or less, for products that do not fit, and for rows longer than an int.
bool BufferBytes(int samplesPerPixel, int width, int height, size_t* bytes) {
  if (samplesPerPixel <= 0 || width <= 0 || height <= 0) return false;
  const size_t spp = static_cast<size_t>(samplesPerPixel), w = static_cast<size_t>(width),
               h = static_cast<size_t>(height);
  // Keeps a row's byte count within int, the type of m_bytesPerLine. At three samples the widest
  // row is 715827882 pixels.
  if (w > static_cast<size_t>(INT32_MAX) / spp) return false;
  if (h > SIZE_MAX / (w * spp)) return false;
  *bytes = spp * w * h;
  return true;
}

} // namespace

RR_ImageData::RR_ImageData()
    : m_bWidth(0), m_bHeight(0), m_samplesPerPixel(0), m_bytesPerLine(0), data(nullptr) {}

RR_ImageData::~RR_ImageData() { std::free(data); }

int RR_ImageData::AllocRAMBuffer(int samplesPerPixel, int bWidth, int bHeight) {
  size_t bytes = 0;
  // The size check comes first because a request of all zeros would match the zero fields of a new
  // store, and ReAllocRAMBuffer would answer 1 without a buffer.
  if (data != nullptr || !BufferBytes(samplesPerPixel, bWidth, bHeight, &bytes)) return 0;
  return ReAllocRAMBuffer(samplesPerPixel, bWidth, bHeight);
}

int RR_ImageData::ReAllocRAMBuffer(int samplesPerPixel, int bWidth, int bHeight) {
  if (samplesPerPixel == m_samplesPerPixel && bWidth == m_bWidth && bHeight == m_bHeight)
    return 1;
  size_t bytes = 0;
  if (!BufferBytes(samplesPerPixel, bWidth, bHeight, &bytes)) return 0;
  const bool fresh = data == nullptr;
  // On failure realloc leaves the old block valid, so the fields are changed only after the null
  // test. Bytes keep their linear position: halving the row length turns old row 0 into rows 0 and
  // 1.
  unsigned char* buffer = static_cast<unsigned char*>(std::realloc(data, bytes));
  if (buffer == nullptr) return 0;
  // A whole image in memory is written in full right away.
  if (fresh) common::PreferHugePages(buffer, bytes);
  data = buffer;
  m_samplesPerPixel = samplesPerPixel;
  m_bWidth = bWidth;
  m_bHeight = bHeight;
  m_bytesPerLine = samplesPerPixel * bWidth;
  return 1;
}

int RR_ImageData::ReAllocRAMBuffer(int bWidth, int bHeight) {
  return ReAllocRAMBuffer(m_samplesPerPixel, bWidth, bHeight);
}

int RR_ImageData::ReAllocRAMBuffer(int samplesPerPixel) {
  return ReAllocRAMBuffer(samplesPerPixel, m_bWidth, m_bHeight);
}

unsigned char* RR_ImageData::RingRow(int row) const {
  if (data == nullptr || row < 0) return nullptr;
  // In a ring of 4 rows, row 5 lands in slot 1.
  return data + static_cast<size_t>(row % m_bHeight) * static_cast<size_t>(m_bytesPerLine);
}

unsigned char* RAMImageData::GetInputRowPointer(int row) { return RingRow(row); }

unsigned char* RAMImageData::GetOutputRowPointer(int row) { return RingRow(row); }

int RAMImageData::FlashOutputRow() { return 1; }

// With the top at -1 and the bottom at 0 the held range starts out empty, so the first request
// goes to the reader.
DiskReadImageData::DiskReadImageData(RR_ImageReader* reader)
    : m_reader(reader), m_topRow(-1), m_botRow(0) {}

DiskReadImageData::~DiskReadImageData() {
  if (m_reader != nullptr) m_reader->CloseInputFile();
}

unsigned char* DiskReadImageData::GetInputRowPointer(int row) {
  if (row >= m_botRow && row <= m_topRow) return RingRow(row);
  // Both counters must agree on the row. If a reader counts a row it failed to read, it moves
  // ahead of m_topRow and later new rows give null.
  if (m_reader == nullptr || row != m_reader->GetNextRowNumber() || row != m_topRow + 1)
    return nullptr;
  unsigned char* slot = RingRow(row);
  if (slot == nullptr || !m_reader->ReadNextRow(slot)) return nullptr;
  ++m_topRow;
  // With a ring of 3, reading row 3 overwrites row 0, so the held range becomes 1 to 3.
  if (m_topRow >= m_bHeight) m_botRow = m_topRow - m_bHeight + 1;
  if (m_topRow + 1 == m_reader->GetImageHeight()) m_reader->CloseInputFile();
  return slot;
}

unsigned char* DiskReadImageData::GetOutputRowPointer(int) { return nullptr; }

int DiskReadImageData::FlashOutputRow() { return 0; }

DiskWriteImageData::DiskWriteImageData(RR_ImageWriter* writer) : m_writer(writer) {}

DiskWriteImageData::~DiskWriteImageData() {
  if (m_writer != nullptr) m_writer->CloseOutputFile();
}

unsigned char* DiskWriteImageData::GetInputRowPointer(int) { return nullptr; }

unsigned char* DiskWriteImageData::GetOutputRowPointer(int row) {
  if (m_writer == nullptr) return nullptr;
  if (!m_writer->IsFileOpen()) m_writer->OpenOutputFile();
  // Refuses rows out of order; the writer's counter must advance through FlashOutputRow before the
  // next row is given.
  if (row != m_writer->GetNextRowNumber()) return nullptr;
  return m_writer->GetOutputBuffer();
}

int DiskWriteImageData::FlashOutputRow() {
  if (m_writer == nullptr || m_writer->GetOutputBuffer() == nullptr) return 0;
  // The null argument makes the writer take the row from its own buffer, the one
  // GetOutputRowPointer handed out.
  return m_writer->WriteNextRow(nullptr) == 1 ? 1 : 0;
}

} // namespace redeyeimage
} // namespace tessal
