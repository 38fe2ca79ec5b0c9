// Diagnostics of the bitmap class: the .bmp dump.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bitmap/BitmapLayout.h"
#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace bitmap {
namespace {

void PutLE16(BYTE* p, unsigned v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

void PutLE32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The 54 bytes of file header and information header of an upright,
// uncompressed 24-bit .bmp file.
void BuildBmpHeaders(BYTE headers[54], size_t width, size_t height, size_t fileRowSize,
                     WORD planes) {
  std::memset(headers, 0, 54);
  headers[0] = 'B';
  headers[1] = 'M';
  PutLE32(headers + 2, static_cast<uint32_t>(54 + height * fileRowSize));
  PutLE32(headers + 10, 54);
  BYTE* info = headers + 14;
  PutLE32(info + 0, 40);
  PutLE32(info + 4, static_cast<uint32_t>(width));
  PutLE32(info + 8, static_cast<uint32_t>(height));
  PutLE16(info + 12, planes);
  PutLE16(info + 14, 24);
  PutLE32(info + 24, 3780);
  PutLE32(info + 28, 3780);
}

} // namespace

// Rows are located with the bitmap's own stride, and only well-formed 24-
// and 32-bit bitmaps are dumped: anything else would read past the buffer.
void CWindowsTessal::DebugOutputBMP(const char* pszFilename, BYTE* pImageData, BITMAPINFO* pbmi) {
  if (pszFilename == nullptr || pszFilename[0] == '\0' || pImageData == nullptr || pbmi == nullptr)
    return;
  BitmapLayout layout;
  if (DescribeBitmap(pImageData, pbmi, &layout) != BitmapCheck::Valid) return;
  const size_t fileRowSize = (3 * layout.width + 3) & ~static_cast<size_t>(3);
  if (54 + layout.height * fileRowSize > UINT32_MAX) return;

  FILE* file = std::fopen(pszFilename, "wb");
  if (file == nullptr) return;
  BYTE headers[54];
  BuildBmpHeaders(headers, layout.width, layout.height, fileRowSize, pbmi->bmiHeader.biPlanes);
  std::fwrite(headers, 1, sizeof headers, file);

  std::unique_ptr<BYTE[]> fileRow(new (std::nothrow) BYTE[fileRowSize]);
  if (fileRow) {
    const bool topDown = pbmi->bmiHeader.biHeight <= 0;
    for (size_t i = 0; i < layout.height; ++i) {
      const size_t y = topDown ? layout.height - 1 - i : i;
      const BYTE* src = layout.Row(pImageData, y);
      std::memset(fileRow.get(), 0, fileRowSize);
      BYTE* dst = fileRow.get();
      for (size_t x = 0; x < layout.width; ++x, src += layout.bytesPerPixel, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      std::fwrite(fileRow.get(), 1, fileRowSize, file);
    }
  }
  std::fflush(file);
  std::fclose(file);
}

} // namespace bitmap
} // namespace tessal
