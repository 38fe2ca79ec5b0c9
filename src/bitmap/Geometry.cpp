// Geometry: quarter turns, mirrors, nearest-neighbour resize and crop. Whole
// pixels move (byte 3 of a 32-bit pixel with its pixel); results go to a
// destination pair or replace the caller's buffer and header.
#include "bitmap/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "bitmap/BitmapLayout.h"
#include "common/HugePages.h"

namespace tessal {
namespace bitmap {
namespace {

struct Image {
  BYTE* pixels;
  BitmapLayout layout;
};

struct OwnedImage {
  std::unique_ptr<BYTE[]> pixels;
  BITMAPINFO header;
};

// The source and destination of one geometry call.
struct GeometryCall {
  BYTE** ppSourceImageData;
  BITMAPINFO* pSourceBMI;
  BYTE** ppDestinationImageData;
  BITMAPINFO* pDestinationBMI;

  bool InPlace() const { return ppDestinationImageData == nullptr; }
};

// False for a null source, a destination buffer pointer without a header,
// or a source that is not a well-formed 24- or 32-bit bitmap: the pixel
// accessors could not move the pixels of any other depth.
bool DescribeSource(const GeometryCall& call, Image* source) {
  if (call.ppSourceImageData == nullptr || *call.ppSourceImageData == nullptr ||
      call.pSourceBMI == nullptr)
    return false;
  if (call.ppDestinationImageData != nullptr && call.pDestinationBMI == nullptr) return false;
  source->pixels = *call.ppSourceImageData;
  return DescribeBitmap(source->pixels, call.pSourceBMI, &source->layout) == BitmapCheck::Valid;
}

// Fresh memory for a buffer that is written in full at once.
BYTE* NewBuffer(size_t size) {
  BYTE* buffer = new (std::nothrow) BYTE[size];
  if (buffer != nullptr) common::PreferHugePages(buffer, size);
  return buffer;
}

BYTE* NewZeroedBuffer(size_t size) {
  BYTE* buffer = NewBuffer(size);
  if (buffer != nullptr) std::memset(buffer, 0, size);
  return buffer;
}

// A zero-filled image for the header, or null pixels when it cannot be had.
OwnedImage AllocateFor(const BITMAPINFO& header) {
  OwnedImage image;
  image.header = header;
  image.pixels.reset(NewZeroedBuffer(header.bmiHeader.biSizeImage));
  return image;
}

// The bytes after each row's pixels, up to the stride.
void ClearRowPadding(BYTE* pImageData, const BitmapLayout& layout) {
  const size_t rowBytes = layout.RowBytes();
  if (layout.stride == rowBytes) return;
  for (size_t y = 0; y < layout.height; ++y)
    std::memset(layout.Row(pImageData, y) + rowBytes, 0, layout.stride - rowBytes);
}

// A top-down image with padded rows, its header as InitializeBITMAPINFO
// writes it, for a caller that writes every pixel: only the row padding is
// cleared, as filling the whole buffer with zeros first would cost as much
// as the caller's pass. False for sizes whose width, height or buffer size
// do not fit the header's fields, or when the buffer cannot be had.
bool NewImage(uint64_t width, uint64_t height, uint64_t bytesPerPixel, OwnedImage* image) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const uint64_t rowSize = (bytesPerPixel * width + 3) & ~uint64_t{3};
  if (rowSize * height > UINT32_MAX) return false;
  image->pixels.reset();
  CWindowsTessal::InitializeBITMAPINFO(&image->header, static_cast<DWORD>(width),
                                       static_cast<DWORD>(height),
                                       static_cast<DWORD>(bytesPerPixel));
  image->pixels.reset(NewBuffer(image->header.bmiHeader.biSizeImage));
  if (!image->pixels) return false;
  BitmapLayout layout;
  DescribeBitmap(image->pixels.get(), &image->header, &layout);
  ClearRowPadding(image->pixels.get(), layout);
  return true;
}

Image ViewOf(const OwnedImage& image) {
  Image view;
  view.pixels = image.pixels.get();
  DescribeBitmap(view.pixels, &image.header, &view.layout);
  return view;
}

// Gives the result to the caller: into the destination pair, over the
// caller's buffer when the sizes agree, or in place of the caller's buffer.
void HandBack(const GeometryCall& call, OwnedImage result) {
  if (!call.InPlace()) {
    delete[] *call.ppDestinationImageData;
    *call.ppDestinationImageData = result.pixels.release();
    *call.pDestinationBMI = result.header;
    return;
  }
  if (result.header.bmiHeader.biSizeImage == call.pSourceBMI->bmiHeader.biSizeImage) {
    std::memcpy(*call.ppSourceImageData, result.pixels.get(), result.header.bmiHeader.biSizeImage);
  } else {
    delete[] *call.ppSourceImageData;
    *call.ppSourceImageData = result.pixels.release();
  }
  *call.pSourceBMI = result.header;
}

// Rotation by 0, resize to the same size, crop of the whole image: in place
// nothing changes; a destination receives a copy of the source.
bool Identity(const GeometryCall& call) {
  if (call.InPlace()) return true;
  const BITMAPINFO header = *call.pSourceBMI;
  OwnedImage copy = AllocateFor(header);
  if (!copy.pixels) return false;
  std::memcpy(copy.pixels.get(), *call.ppSourceImageData, header.bmiHeader.biSizeImage);
  HandBack(call, std::move(copy));
  return true;
}

template <size_t kBytesPerPixel>
void ReversePixels(const BYTE* source, size_t width, BYTE* destination) {
  const BYTE* s = source + (width - 1) * kBytesPerPixel;
  for (size_t x = 0; x < width; ++x, s -= kBytesPerPixel, destination += kBytesPerPixel)
    std::memcpy(destination, s, kBytesPerPixel);
}

void ReverseRow(const BYTE* source, size_t width, size_t bytesPerPixel, BYTE* destination) {
  if (bytesPerPixel == 3)
    ReversePixels<3>(source, width, destination);
  else
    ReversePixels<4>(source, width, destination);
}

void SwapRows(BYTE* a, BYTE* b, size_t bytes) {
  BYTE chunk[256];
  for (size_t done = 0; done < bytes; done += sizeof chunk) {
    const size_t n = std::min(sizeof chunk, bytes - done);
    std::memcpy(chunk, a + done, n);
    std::memcpy(a + done, b + done, n);
    std::memcpy(b + done, chunk, n);
  }
}

// The two mirrors and the half turn keep the size and the header, so in
// place they swap pixels within the caller's buffer (bytes outside the
// pixels are left alone); with a destination they fill a copy.
struct SameSizeTransform {
  bool reverseRows;
  bool reverseColumns;
};

// A row is reversed through a row buffer: a pixel copy per step forward is
// far cheaper than swapping 3-byte pixels from both ends.
bool TransformInPlace(const Image& image, SameSizeTransform t) {
  const BitmapLayout& l = image.layout;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[l.RowBytes()]);
  if (!buffer) return false;
  const size_t bytes = l.RowBytes();
  for (size_t y = 0; y < l.height / 2 + l.height % 2; ++y) {
    BYTE* top = l.Row(image.pixels, y);
    BYTE* bottom = l.Row(image.pixels, l.height - 1 - y);
    if (!t.reverseColumns) {
      if (top != bottom) SwapRows(top, bottom, bytes);
    } else if (top == bottom) {
      ReverseRow(top, l.width, l.bytesPerPixel, buffer.get());
      std::memcpy(top, buffer.get(), bytes);
    } else if (t.reverseRows) {
      ReverseRow(top, l.width, l.bytesPerPixel, buffer.get());
      ReverseRow(bottom, l.width, l.bytesPerPixel, top);
      std::memcpy(bottom, buffer.get(), bytes);
    } else {
      ReverseRow(top, l.width, l.bytesPerPixel, buffer.get());
      std::memcpy(top, buffer.get(), bytes);
      ReverseRow(bottom, l.width, l.bytesPerPixel, buffer.get());
      std::memcpy(bottom, buffer.get(), bytes);
    }
  }
  return true;
}

void TransformInto(const Image& source, SameSizeTransform t, BYTE* destination) {
  const BitmapLayout& l = source.layout;
  for (size_t y = 0; y < l.height; ++y) {
    const BYTE* from = l.Row(source.pixels, t.reverseRows ? l.height - 1 - y : y);
    BYTE* to = l.Row(destination, y);
    if (t.reverseColumns)
      ReverseRow(from, l.width, l.bytesPerPixel, to);
    else
      std::memcpy(to, from, l.RowBytes());
  }
}

bool TransformSameSize(const GeometryCall& call, const Image& source, SameSizeTransform t) {
  if (call.InPlace()) return TransformInPlace(source, t);
  OwnedImage result = AllocateFor(*call.pSourceBMI);
  if (!result.pixels) return false;
  TransformInto(source, t, result.pixels.get());
  HandBack(call, std::move(result));
  return true;
}

void Turn(const Image& source, bool counterclockwise, BYTE* destination,
          size_t destinationStride) {
  TurnPixels(source.pixels, source.layout, counterclockwise, destination, destinationStride);
}

bool TurnQuarter(const GeometryCall& call, const Image& source, bool counterclockwise) {
  const BitmapLayout& s = source.layout;
  OwnedImage result;
  if (!NewImage(s.height, s.width, s.bytesPerPixel, &result)) return false;
  Turn(source, counterclockwise, result.pixels.get(), result.header.bmiHeader.biClrImportant);
  HandBack(call, std::move(result));
  return true;
}

// min(floor(scale x i), limit - 1): the nearest source index, rounding down.
size_t NearestIndex(size_t i, double scale, size_t limit) {
  return std::min(static_cast<size_t>(std::floor(scale * static_cast<double>(i))), limit - 1);
}

// Destination (x, y) reads source (NearestIndex(x), NearestIndex(y)). False
// when the column table cannot be allocated.
bool Resample(const Image& source, double sx, double sy, const Image& destination) {
  const BitmapLayout& s = source.layout;
  const size_t bpp = s.bytesPerPixel, width = destination.layout.width;
  std::unique_ptr<size_t[]> columns(new (std::nothrow) size_t[width]);
  if (!columns) return false;
  for (size_t x = 0; x < width; ++x) columns[x] = NearestIndex(x, sx, s.width) * bpp;
  for (size_t y = 0; y < destination.layout.height; ++y) {
    const BYTE* from = s.Row(source.pixels, NearestIndex(y, sy, s.height));
    BYTE* to = destination.layout.Row(destination.pixels, y);
    for (size_t x = 0; x < width; ++x, to += bpp) std::memcpy(to, from + columns[x], bpp);
  }
  return true;
}

// Shrinks the requested box to the source's proportions.
void PreserveAspectRatio(double ratio, uint64_t* width, uint64_t* height) {
  if (static_cast<double>(*height) * ratio > static_cast<double>(*width))
    *height = static_cast<uint64_t>(std::floor(static_cast<double>(*width) / ratio));
  else if (static_cast<double>(*width) / ratio > static_cast<double>(*height))
    *width = static_cast<uint64_t>(std::floor(static_cast<double>(*height) * ratio));
}

} // namespace

int QuarterTurns(double dRotationAngle) {
  if (!std::isfinite(dRotationAngle) || std::fmod(dRotationAngle, 90.0) != 0.0) return -1;
  // fmod is exact, so the reduced angle is one of -270 .. 270 exactly.
  const int quarters = static_cast<int>(std::fmod(dRotationAngle, 360.0) / 90.0);
  return (quarters + 4) % 4;
}

BOOL CWindowsTessal::Rotate(double dRotationAngle, BYTE** ppSourceImageData,
                            BITMAPINFO* pSourceBMI, BYTE** ppDestinationImageData,
                            BITMAPINFO* pDestinationBMI) {
  const GeometryCall call{ppSourceImageData, pSourceBMI, ppDestinationImageData, pDestinationBMI};
  Image source;
  const int quarters = QuarterTurns(dRotationAngle);
  if (quarters < 0 || !DescribeSource(call, &source)) return false;
  switch (quarters) {
  case 0: return Identity(call);
  case 2: return TransformSameSize(call, source, SameSizeTransform{true, true});
  default: return TurnQuarter(call, source, quarters == 1);
  }
}

BOOL CWindowsTessal::MirrorHorizontal(BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                                      BYTE** ppDestinationImageData,
                                      BITMAPINFO* pDestinationBMI) {
  const GeometryCall call{ppSourceImageData, pSourceBMI, ppDestinationImageData, pDestinationBMI};
  Image source;
  return DescribeSource(call, &source) &&
         TransformSameSize(call, source, SameSizeTransform{true, false});
}

BOOL CWindowsTessal::MirrorVertical(BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                                    BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI) {
  const GeometryCall call{ppSourceImageData, pSourceBMI, ppDestinationImageData, pDestinationBMI};
  Image source;
  return DescribeSource(call, &source) &&
         TransformSameSize(call, source, SameSizeTransform{false, true});
}

BOOL CWindowsTessal::Resize(DWORD dwNewWidth, DWORD dwNewHeight, bool fPreserveAspectRatio,
                            BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                            BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI) {
  const GeometryCall call{ppSourceImageData, pSourceBMI, ppDestinationImageData, pDestinationBMI};
  Image source;
  if (dwNewWidth == 0 || dwNewHeight == 0 || !DescribeSource(call, &source)) return false;
  const size_t W = source.layout.width, H = source.layout.height;
  if (dwNewWidth == W && dwNewHeight == H) return Identity(call);

  uint64_t width = dwNewWidth, height = dwNewHeight;
  if (fPreserveAspectRatio)
    PreserveAspectRatio(static_cast<double>(W) / static_cast<double>(H), &width, &height);
  OwnedImage result;
  if (!NewImage(width, height, source.layout.bytesPerPixel, &result)) return false;
  const double sx = static_cast<double>(W) / static_cast<double>(width);
  const double sy = static_cast<double>(H) / static_cast<double>(height);
  if (!Resample(source, sx, sy, ViewOf(result))) return false;
  HandBack(call, std::move(result));
  return true;
}

BOOL CWindowsTessal::Crop(DWORD dwLeft, DWORD dwTop, DWORD dwWidth, DWORD dwHeight,
                          BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                          BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI) {
  const GeometryCall call{ppSourceImageData, pSourceBMI, ppDestinationImageData, pDestinationBMI};
  Image source;
  if (dwWidth == 0 || dwHeight == 0 || !DescribeSource(call, &source)) return false;
  const size_t W = source.layout.width, H = source.layout.height;
  if (dwLeft >= W || dwTop >= H) return false;
  if (dwLeft == 0 && dwTop == 0 && dwWidth == W && dwHeight == H) return Identity(call);

  const size_t width = std::min<size_t>(dwWidth, W - dwLeft);
  const size_t height = std::min<size_t>(dwHeight, H - dwTop);
  OwnedImage result;
  if (!NewImage(width, height, source.layout.bytesPerPixel, &result)) return false;
  const Image destination = ViewOf(result);
  const size_t bpp = source.layout.bytesPerPixel;
  for (size_t y = 0; y < height; ++y)
    std::memcpy(destination.layout.Row(destination.pixels, y),
                source.layout.Row(source.pixels, dwTop + y) + dwLeft * bpp, width * bpp);
  HandBack(call, std::move(result));
  return true;
}

// A placeholder that touches nothing.
BOOL CWindowsTessal::RotateFlip(RotateFlipType, BYTE*, BITMAPINFO*) { return false; }

namespace {

// The caller's header for the turned image in its buffer. When padded rows
// fill the buffer exactly this is the in-place form of Rotate, which writes
// the whole header; otherwise only the size and the stride change.
void DescribeTurnedImage(const BitmapLayout& turned, BITMAPINFO* pBMI) {
  BITMAPINFOHEADER& h = pBMI->bmiHeader;
  const size_t padded = (turned.RowBytes() + 3) & ~size_t{3};
  if (padded * turned.height == h.biSizeImage) {
    CWindowsTessal::InitializeBITMAPINFO(pBMI, static_cast<DWORD>(turned.width),
                                         static_cast<DWORD>(turned.height),
                                         static_cast<DWORD>(turned.bytesPerPixel));
    return;
  }
  h.biWidth = static_cast<int32_t>(turned.width);
  h.biHeight = -static_cast<int32_t>(turned.height);
  h.biClrImportant = static_cast<DWORD>(turned.stride);
}

} // namespace

bool RotateInCallersBuffer(double dRotationAngle, BYTE* pImageData, BITMAPINFO* pBMI) {
  const int quarters = QuarterTurns(dRotationAngle);
  if (quarters < 0) return false;
  if (quarters % 2 == 0)
    return CWindowsTessal::Rotate(dRotationAngle, &pImageData, pBMI, nullptr, nullptr);

  BitmapLayout s;
  if (pBMI == nullptr || DescribeBitmap(pImageData, pBMI, &s) != BitmapCheck::Valid) return false;
  if (s.height > INT32_MAX || s.width > INT32_MAX) return false;
  BitmapLayout turned;
  turned.width = s.height;
  turned.height = s.width;
  turned.bytesPerPixel = s.bytesPerPixel;
  const size_t tight = turned.RowBytes(), padded = (tight + 3) & ~size_t{3};
  turned.stride = padded * turned.height <= pBMI->bmiHeader.biSizeImage ? padded : tight;

  // Every turned row needs a pixel of every source row, so the source is
  // copied aside and the turn writes straight into the caller's buffer. The
  // copy's rows start on cache lines, so that the turn, which reads each row
  // in short pieces, reads whole lines.
  constexpr size_t kLine = 64;
  BitmapLayout aside = s;
  aside.stride = (s.RowBytes() + kLine - 1) & ~(kLine - 1);
  const std::unique_ptr<BYTE[]> buffer(NewBuffer(aside.stride * s.height + kLine));
  if (!buffer) return false;
  BYTE* copy = buffer.get() + (kLine - reinterpret_cast<uintptr_t>(buffer.get()) % kLine) % kLine;
  for (size_t y = 0; y < s.height; ++y) std::memcpy(aside.Row(copy, y), s.Row(pImageData, y), s.RowBytes());
  Turn(Image{copy, aside}, quarters == 1, pImageData, turned.stride);
  ClearRowPadding(pImageData, turned);
  DescribeTurnedImage(turned, pBMI);
  return true;
}

} // namespace bitmap
} // namespace tessal
