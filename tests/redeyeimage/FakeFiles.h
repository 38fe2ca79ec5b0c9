// A reader and a writer over memory for the red-eye image library's tests:
// stores, copies and writes without files, with failures where a test
// puts them.
#pragma once

#include <cstdint>
#include <vector>

#include "redeyeimage/ImageReader.h"
#include "redeyeimage/ImageWriter.h"
#include "support/TempFiles.h"

namespace tessal {
namespace test {

using redeyeimage::Ovk_COLOR;
using redeyeimage::RR_ImageReader;
using redeyeimage::RR_ImageWriter;

// width x height x samples bytes in which every sample differs from its
// neighbours.
Bytes RowPattern(int width, int height, int samples, int seed = 0);

// Delivers `pixels` (rows top first) as rows of `color`.
class FakeReader : public RR_ImageReader {
public:
  FakeReader(int width, int height, Ovk_COLOR color, Bytes pixels);
  ~FakeReader() override;

  int OpenInputFile() override;
  int ReadNextRow(unsigned char* row) override;
  void CloseInputFile() override;

  int failAtRow = -1; // ReadNextRow of this row fails
  int rowsRead = 0;
  int closes = 0;
  bool* destroyed = nullptr; // set by the destructor

private:
  int width_, height_;
  Ovk_COLOR color_;
  Bytes pixels_;
};

// Collects the rows handed in; closes itself after the last row.
class FakeWriter : public RR_ImageWriter {
public:
  FakeWriter();
  ~FakeWriter() override;

  int OpenOutputFile() override;
  int WriteNextRow(unsigned char* row) override;
  void CloseOutputFile() override;

  // What the producer stamped.
  Ovk_COLOR GetImageColor() const { return m_color; }
  int GetImageWidth() const { return m_width; }
  int GetImageHeight() const { return m_height; }
  float GetXResolution() const { return m_xres; }
  float GetYResolution() const { return m_yres; }

  int failOpen = 0;            // OpenOutputFile fails
  int failAtRow = -1;          // WriteNextRow of this row fails
  bool failCompletion = false; // the file cannot be completed after the last row
  int opens = 0;
  int closes = 0;
  bool complete = false; // the last row was accepted and the file completed
  bool* destroyed = nullptr;
  Bytes written;
};

} // namespace test
} // namespace tessal
