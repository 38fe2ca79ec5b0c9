/*
 * Plays back and collects image rows in memory, in place of files. The reader copies its pixels
 * out one row at a time; the writer appends each row to a vector and closes itself after the last.
 * Both track their place in m_next_row, which opening sets to 0, and refuse rows while closed. A
 * failing row leaves that place unchanged.
 */
#include "FakeFiles.h"

#include <cstring>
#include <utility>

namespace tessal {
namespace test {

Bytes RowPattern(int width, int height, int samples, int seed) {
  Bytes bytes(static_cast<size_t>(width) * height * samples);
  // Neighbouring samples differ by 7 or 8, which survives the wrap to a byte.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed * 13 + i / 5);
  return bytes;
}

FakeReader::FakeReader(int width, int height, Ovk_COLOR color, Bytes pixels)
    : RR_ImageReader("fake"), width_(width), height_(height), color_(color), pixels_(std::move(pixels)) {}

FakeReader::~FakeReader() {
  if (destroyed != nullptr) *destroyed = true;
}

int FakeReader::OpenInputFile() {
  m_width = width_;
  m_height = height_;
  m_color = color_;
  m_samplesPerPixel = redeyeimage::SamplesOfColor(color_);
  m_xres = 72;
  m_yres = 96;
  m_fileOpen = true;
  m_next_row = 0;
  return 1;
}

int FakeReader::ReadNextRow(unsigned char* row) {
  if (!m_fileOpen || m_next_row >= m_height || m_next_row == failAtRow) {
    SetErrorMessage("no row %d", m_next_row);
    return 0;
  }
  const size_t bytes = static_cast<size_t>(m_width) * m_samplesPerPixel;
  std::memcpy(row, pixels_.data() + bytes * m_next_row, bytes);
  ++m_next_row;
  ++rowsRead;
  return 1;
}

void FakeReader::CloseInputFile() {
  m_fileOpen = false;
  m_next_row = 0;
  ++closes;
}

FakeWriter::FakeWriter() : RR_ImageWriter("fake") {}

FakeWriter::~FakeWriter() {
  if (destroyed != nullptr) *destroyed = true;
}

int FakeWriter::OpenOutputFile() {
  ++opens;
  if (failOpen) return 0;
  m_samplesPerPixel = redeyeimage::SamplesOfColor(m_color);
  m_bytesPerRow = m_width * m_samplesPerPixel;
  if (!AllocateRowBuffer(m_bytesPerRow)) return 0;
  m_fileOpen = true;
  m_next_row = 0;
  written.clear();
  complete = false;
  return 1;
}

int FakeWriter::WriteNextRow(unsigned char* row) {
  if (!m_fileOpen || m_next_row >= m_height || m_next_row == failAtRow) return 0;
  // A null row means the producer has filled the writer's own row buffer, allocated on opening.
  const unsigned char* source = row != nullptr ? row : buf;
  written.insert(written.end(), source, source + m_bytesPerRow);
  if (++m_next_row < m_height) return 1;
  CloseOutputFile();
  // All rows are stored by now; failCompletion fails only the finishing step, through this last
  // return value.
  complete = !failCompletion;
  return complete ? 1 : 0;
}

void FakeWriter::CloseOutputFile() {
  if (m_fileOpen) ++closes;
  m_fileOpen = false;
  m_next_row = 0;
}

} // namespace test
} // namespace tessal
