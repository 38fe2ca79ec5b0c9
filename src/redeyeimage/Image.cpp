/*
 * Builds an image's pixel store and moves rows between images, files and writers for the image
 * classes. BuildStore picks the store, in memory or around a writer; after that, rows are reached
 * through the two row pointer calls, which answer null when the store cannot supply the row.
 * CopyRows and WriteRows request rows strictly from top to bottom, since a store over a file
 * reader only moves forward. A row is consumed before the next one is requested, because a one-row
 * buffer reuses its bytes. Failures in these paths print a message and give a null image or 0.
 */
#include "redeyeimage/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace tessal {
namespace redeyeimage {

// Until BuildStore has run there is no store, so row requests give null, and the zero size makes
// CopyRows refuse the image.
RR_Image::RR_Image()
    : m_name{}, m_descrip{}, m_type(Ovk_UNKNOWN), m_width(0), m_height(0), m_xres(0), m_yres(0) {}

RR_Image::~RR_Image() = default;

// Comes from the store's buffer rather than from m_type, so it stays 0 while no buffer is
// allocated.
int RR_Image::GetSamplesPerPixel() const {
  return m_data != nullptr ? m_data->GetSamplesPerPixel() : 0;
}

// Null becomes an empty name, and longer text is cut to 119 characters plus the terminator. The
// fixed format keeps percent signs in the name from being read as conversions.
void RR_Image::SetImageName(const char* name) {
  std::snprintf(m_name, sizeof m_name, "%s", name != nullptr ? name : "");
}

void RR_Image::SetImageDescription(const char* description) {
  std::snprintf(m_descrip, sizeof m_descrip, "%s", description != nullptr ? description : "");
}

// The pointer leads into the store's own buffer. With a file source the call may read the row from
// disk, and the bytes last only until a later read reuses that slot of the ring.
unsigned char* RR_Image::GetInputRowPointer(int row) {
  return m_data != nullptr ? m_data->GetInputRowPointer(row) : nullptr;
}

unsigned char* RR_Image::GetOutputRowPointer(int row) {
  return m_data != nullptr ? m_data->GetOutputRowPointer(row) : nullptr;
}

void RR_Image::SetClass(Ovk_COLOR color, const char* description) {
  m_type = color;
  SetImageDescription(description);
}

// Leaves m_type alone: SetClass has to set it, and the pixel size used by CopyRows and PixelAt
// depends on it.
void RR_Image::BuildStore(int width, int height, float xres, float yres, RR_ImageWriter* writer,
                          Ovk_COLOR color, const StoreTexts& texts) {
  m_width = width;
  m_height = height;
  m_xres = xres;
  m_yres = yres;
  RR_ImageData* store = nullptr;
  if (writer != nullptr) {
    // The writer must know its layout before its file is opened, which the store does at the first
    // request for an output row.
    writer->SetImageWidth(width);
    writer->SetImageHeight(height);
    writer->SetXResolution(xres);
    writer->SetYResolution(yres);
    writer->SetImageColorSpace(color);
    store = new (std::nothrow) DiskWriteImageData(writer);
  } else {
    store = new (std::nothrow) RAMImageData;
  }
  // The nothrow form gives null on short memory, so the failure ends in a message instead of an
  // exception.
  if (store == nullptr) {
    Ovk_Message("%s", texts.noStore);
    return;
  }
  m_data = store;
  // A streamed result passes its rows through the writer's buffer; its one
  // row gives the store its geometry.
  if (!m_data->AllocRAMBuffer(SamplesOfColor(color), width, writer != nullptr ? 1 : height))
    Ovk_Message("%s", texts.noBuffer);
}

SmartPtr<RR_Image> RR_Image::CopyRows(tagRECT* pRect, RR_ImageWriter* writer, const CopyTexts& texts,
                                      SizedFactory make) {
  int top = 0, left = 0, width = m_width, height = m_height;
  if (pRect != nullptr) {
    const tagRECT r = *pRect;
    if (r.top < 0 || r.top >= r.bottom || r.left < 0 || r.left >= r.right) {
      Ovk_Message(texts.invalidRect, r.top, r.left, r.bottom, r.right);
      return SmartPtr<RR_Image>();
    }
    top = r.top;
    left = r.left;
    // Only the far edges are clamped. On an image 100 wide, left 90 and right 120 give width 10,
    // while left 100 gives 0 and is refused below.
    width = std::min(r.right, m_width) - left;
    height = std::min(r.bottom, m_height) - top;
    if (width <= 0 || height <= 0) {
      Ovk_Message(texts.invalidRect, r.top, r.left, r.bottom, r.right);
      return SmartPtr<RR_Image>();
    }
  } else if (width <= 0 || height <= 0) {
    Ovk_Message(texts.invalidRect, 0, 0, m_height, m_width);
    return SmartPtr<RR_Image>();
  }

  // Until the final return the new image is a bare pointer, so every failing exit below must
  // delete it. That also releases its store, which closes the writer's file.
  RR_Image* result = make(width, height, m_xres, m_yres, writer);
  if (result == nullptr) {
    Ovk_Message("%s", texts.notCreated);
    return SmartPtr<RR_Image>();
  }
  // A file source supplies only held rows and the next unread one, so with top 3 the rows 0, 1 and
  // 2 must be requested before row 3 can be.
  for (int row = 0; row < top; ++row) {
    if (GetInputRowPointer(row) == nullptr) {
      Ovk_Message(texts.skippedRow, row);
      delete result;
      return SmartPtr<RR_Image>();
    }
  }
  const size_t pixelBytes = static_cast<size_t>(SamplesOfColor(m_type));
  // With three samples a pixel, left 10 and width 20 copy 60 bytes, starting at byte 30 of the
  // source row.
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  for (int j = 0; j < height; ++j) {
    const unsigned char* source = GetInputRowPointer(top + j);
    if (source == nullptr) {
      Ovk_Message(texts.inputRow, top + j);
      delete result;
      return SmartPtr<RR_Image>();
    }
    // Target rows count from 0 while source rows count from top, which gives a streaming writer
    // the consecutive numbers it expects.
    unsigned char* target = result->GetOutputRowPointer(j);
    if (target == nullptr) {
      Ovk_Message(texts.outputRow, j);
      delete result;
      return SmartPtr<RR_Image>();
    }
    std::memcpy(target, source + static_cast<size_t>(left) * pixelBytes, rowBytes);
    // A streamed result that did not take its row (or, at the last row,
    // could not complete its file) is no copy: its file is discarded.
    if (!result->m_data->FlashOutputRow()) {
      Ovk_Message(texts.outputRow, j);
      delete result;
      return SmartPtr<RR_Image>();
    }
  }
  // A file source reads on to its last row, which closes its file.
  for (int row = top + height; row < m_height; ++row) GetInputRowPointer(row);
  return SmartPtr<RR_Image>(result);
}

int RR_Image::WriteRows(RR_ImageWriter* writer, const WriteTexts& texts) {
  if (writer == nullptr) {
    Ovk_Message("%s", texts.nullWriter);
    return 0;
  }
  // Stamped before OpenOutputFile, so that the file is opened with this image's layout.
  writer->SetImageWidth(m_width);
  writer->SetImageHeight(m_height);
  writer->SetXResolution(m_xres);
  writer->SetYResolution(m_yres);
  writer->SetImageColorSpace(static_cast<Ovk_COLOR>(m_type));
  if (!writer->OpenOutputFile()) {
    Ovk_Message(texts.notOpened, writer->GetOutputFileName());
    return 0;
  }
  for (int row = 0; row < m_height; ++row) {
    unsigned char* source = GetInputRowPointer(row);
    if (source == nullptr) {
      Ovk_Message(texts.inputRow, row);
      writer->CloseOutputFile(); // discards the unfinished file
      return 0;
    }
    // The writer gets the store's own row, and must be done with it before the next request may
    // overwrite it.
    if (!writer->WriteNextRow(source)) {
      Ovk_Message(texts.writeFailed, row);
      writer->CloseOutputFile();
      return 0;
    }
  }
  return 1;
}

// The class follows m_type at the time of the call, not the C++ type of the object. The caller
// receives a bare pointer and has to take ownership.
RR_Image* RR_Image::NewOfThisClass(const char* operation, RR_ImageWriter* writer) {
  RR_Image* image = FactoryOf(m_type)(m_width, m_height, m_xres, m_yres, writer);
  if (image == nullptr)
    Ovk_Message("%s::%s>> failed creating %s", ClassName(m_type), operation, ClassName(m_type));
  return image;
}

SmartPtr<RR_Image> RR_Image::Unsupported(const char* message) {
  Ovk_Message("%s", message);
  return SmartPtr<RR_Image>();
}

unsigned char* RR_Image::PixelAt(unsigned int row, unsigned int col) {
  // A row that passes this test is below m_height, so the cast to int that follows cannot
  // overflow. Over a file source, a valid row can still give null when it is neither held nor
  // next.
  if (row >= static_cast<unsigned>(m_height) || col >= static_cast<unsigned>(m_width)) return nullptr;
  unsigned char* line = GetInputRowPointer(static_cast<int>(row));
  return line != nullptr ? line + static_cast<size_t>(col) * SamplesOfColor(m_type) : nullptr;
}

void RR_Image::PutPixelInfo(char* info, const char* text) {
  // Text beyond 30 characters is cut to leave room for the terminator; a null field is ignored.
  if (info != nullptr) std::snprintf(info, kPixelInfoBytes, "%s", text);
}

// Operations of the library that are not built yet answer as unsupported.
SmartPtr<RR_Image> RR_Image::ToGRAY(RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::ToRGB(RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::ToCMYK(RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::ToLHC(RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::KIThresholding(int, RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::HistogramEq(RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::EdgeDetect(RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::TextEnhBackgndRmv(int, int, int, RR_ImageWriter*) {
  return SmartPtr<RR_Image>();
}
int RR_Image::PageAnalProc(int, int, int, int, int, int, SmartPtr<RR_Image>&, SmartPtr<RR_Image>&,
                           RR_ImageWriter*, RR_ImageWriter*) {
  return 0;
}
SmartPtr<RR_Image> RR_Image::Rotate(double) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::Scale2Size(int, int) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::Scale2Col(int) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::Scale2Row(int) { return SmartPtr<RR_Image>(); }
int RR_Image::SetPixelColor(unsigned int, unsigned int, unsigned int) { return 0; }
unsigned int RR_Image::GetPixelColor(unsigned int, unsigned int) { return 0; }
SmartPtr<RR_Image> RR_Image::AutoContrastAdj(RR_ImageWriter*) { return SmartPtr<RR_Image>(); }
SmartPtr<RR_Image> RR_Image::AutoLevelAdj(RR_ImageWriter*, int) { return SmartPtr<RR_Image>(); }

} // namespace redeyeimage
} // namespace tessal
