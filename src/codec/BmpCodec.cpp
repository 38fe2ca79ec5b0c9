/*
 * Turns uncompressed Windows bitmaps into top-down rows of 8-bit grey or RGB samples, and such
 * rows back into bitmaps. On the reading side ReadBmpHeader checks the whole header and palette
 * once, and the derived fields it leaves in BmpHeader then steer ReadBmpStoredRow and
 * DecodeBmpRow. BmpReadFile adds the open file, a buffer for one stored row and a row counter to
 * these. On the writing side StartImage must come first: it fixes the row size, prepares the row
 * blocks and writes the header, and WriteRow then encodes each row directly into its place in
 * those blocks.
 */
#include "codec/BmpCodec.h"

#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/ImageLimits.h"

namespace tessal {
namespace codec {
namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;

// Put together byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of `p`.
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would reach the sign bit.
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// False for a read error and for the end of the file alike; the callers do not tell them apart.
bool ReadBytes(FILE* fp, unsigned char* buffer, size_t count) {
  return std::fread(buffer, 1, count, fp) == count;
}

bool SeekTo(FILE* fp, uint64_t offset) { return fseeko(fp, static_cast<off_t>(offset), SEEK_SET) == 0; }

// `p` points just past the biSize field, so every offset here is 4 less than in the header itself:
// biWidth, at header offset 4, is at p + 0. Width and height are signed because a negative height
// marks rows stored top-down.
void ReadInfoHeader(const unsigned char* p, BmpHeader* h) {
  h->biWidth = static_cast<int32_t>(Get32(p));
  h->biHeight = static_cast<int32_t>(Get32(p + 4));
  h->biPlanes = Get16(p + 8);
  h->biBitCount = Get16(p + 10);
  h->biCompression = Get32(p + 12);
  h->biSizeImage = Get32(p + 16);
  h->biXPelsPerMeter = static_cast<int32_t>(Get32(p + 20));
  h->biYPelsPerMeter = static_cast<int32_t>(Get32(p + 24));
  h->biClrUsed = Get32(p + 28);
  h->biClrImportant = Get32(p + 32);
}

// Width and height are unsigned 16-bit values here, so a core bitmap never has a negative height
// and is never read as top-down.
void ReadCoreHeader(const unsigned char* p, BmpHeader* h) {
  h->biWidth = Get16(p);
  h->biHeight = Get16(p + 2);
  h->biPlanes = Get16(p + 4);
  h->biBitCount = Get16(p + 6);
  // Computed, since the core header stores no image size. The product is taken in 64 bits before
  // it is narrowed. One plane of 24 bits, 10 pixels wide and 2 high: (240 + 31) / 32 = 8 words a
  // row, times 2 rows and 4 bytes is 64.
  h->biSizeImage = static_cast<uint32_t>(
      (static_cast<uint64_t>(h->biPlanes) * h->biBitCount * static_cast<uint32_t>(h->biWidth) + 31) / 32 *
      static_cast<uint32_t>(h->biHeight) * 4);
}

// Rounds the row's bits up to whole 32-bit words. Five 24-bit pixels are 120 bits, (120 + 31) / 32
// = 4 words, so 16 bytes with one of padding; ten 1-bit pixels take 4 bytes.
size_t StoredRowBytes(int width, int bits) {
  return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

// Rows are delivered with one sample a pixel for grey palettes, else three.
bool SizeIsValid(BmpHeader* h) {
  const int64_t width = h->biWidth;
  // Negated in 64 bits, because the lowest int32_t value has no positive counterpart in 32.
  const int64_t height = h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight;
  size_t bytes = 0;
  // Depends on h->grey, so ReadPalette must have run before. Width and height are narrowed to int
  // only once this check has passed.
  if (!ImageBytes(width, height, h->grey ? 1 : 3, &bytes)) return false;
  h->width = static_cast<int>(width);
  h->height = static_cast<int>(height);
  h->bottomUp = h->biHeight > 0;
  h->storedRowBytes = StoredRowBytes(h->width, h->biBitCount);
  return true;
}

bool ReadPalette(FILE* fp, BmpHeader* h, PaletteMaps* maps) {
  *maps = PaletteMaps();
  // Indexed images start out as grey, and the first palette entry with unequal channels clears the
  // flag for good.
  h->grey = h->biBitCount != 24;
  if (h->biBitCount == 24) return true;
  // The caller has already limited the depth to 1, 4 or 8 here, so there are at most 256 entries
  // and `table` holds them even at 4 bytes each.
  const uint32_t depthEntries = 1u << h->biBitCount;
  const uint32_t declared = h->biClrUsed == 0 ? depthEntries : h->biClrUsed;
  // A declared count above what the depth can index is cut: 300 colours at 8 bits read as 256. A
  // count of 0 stands for the full palette, 16 entries at 4 bits.
  const uint32_t entries = declared < depthEntries ? declared : depthEntries;
  const size_t entryBytes = h->coreHeader ? 3 : 4;
  // Located from biSize, which skips the extra fields of longer headers: a 40-byte header puts the
  // palette at 54, a 124-byte one at 138, the core header at 26.
  if (!SeekTo(fp, kFileHeaderBytes + static_cast<uint64_t>(h->biSize))) return false;
  unsigned char table[256 * 4];
  if (!ReadBytes(fp, table, entries * entryBytes)) return false;
  for (uint32_t i = 0; i < entries; ++i) {
    const unsigned char* entry = table + i * entryBytes;
    maps->blue[i] = entry[0];
    maps->green[i] = entry[1];
    maps->red[i] = entry[2];
    if (entry[0] != entry[1] || entry[1] != entry[2]) h->grey = false;
  }
  // Indices beyond the palette take its first entry.
  for (uint32_t i = entries; i < 256 && entries > 0; ++i) {
    maps->red[i] = maps->red[0];
    maps->green[i] = maps->green[0];
    maps->blue[i] = maps->blue[0];
  }
  h->paletteEntries = static_cast<int>(entries);
  return true;
}

// memcpy rather than a pointer cast, since row bytes need not be aligned for a 32-bit access.
uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Copies pixels of three bytes with the first and third exchanged (red,
// green, blue to blue, green, red and back). On little-endian machines four
// pixels go at a time as three 32-bit words.
void SwapRedBlue(const unsigned char* in, size_t pixels, unsigned char* out) {
  // Shared by both loops: the word loop takes groups of four and the byte loop the 0 to 3 pixels
  // left, or the whole row on other machines.
  size_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; x + 4 <= pixels; x += 4, in += 12, out += 12) {
    // a = r0 g0 b0 r1, b = g1 b1 r2 g2, c = b2 r3 g3 b3 (first byte lowest).
    const uint32_t a = Load32(in), b = Load32(in + 4), c = Load32(in + 8);
    // The three words written hold, lowest byte first, b0 g0 r0 b1, then g1 r1 b2 g2, then r2 b3
    // g3 r3. In the first, b0 comes down from byte 2 of a, g0 stays, r0 moves up to byte 2, and b1
    // rises from byte 1 of b to byte 3.
    Store32(out, (a >> 16 & 0xff) | (a & 0xff00) | (a & 0xff) << 16 | (b << 16 & 0xff000000u));
    Store32(out + 4, (b & 0xff) | (a >> 16 & 0xff00) | (c & 0xff) << 16 | (b & 0xff000000u));
    Store32(out + 8, (b >> 16 & 0xff) | (c >> 16 & 0xff00) | (c & 0xff0000) | (c << 16 & 0xff000000u));
  }
#endif
  for (; x < pixels; ++x, in += 3, out += 3) {
    // `in` and `out` must be separate buffers: in place, this store would destroy the first byte
    // before the third store reads it.
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// A density as the header's signed 32-bit field holds it; 0 when it cannot.
int32_t PelsPerMetre(float density) {
  // The limit is the largest float below 2^31, so whatever passes fits the cast, which drops the
  // fraction: 2834.6 becomes 2834. NaN fails both comparisons and gives 0, as negative values do.
  return density >= 0 && density < 2147483520.0f ? static_cast<int32_t>(density) : 0;
}

} // namespace

FileStatus ReadBmpHeader(FILE* fp, BmpHeader* h, PaletteMaps* maps) {
  *h = BmpHeader();
  // The file header and the biSize field after it, enough to know which kind of header follows.
  unsigned char fixed[kFileHeaderBytes + 4];
  if (!ReadBytes(fp, fixed, sizeof fixed) || fixed[0] != 'B' || fixed[1] != 'M')
    return FileStatus::NotFormat;
  h->bfSize = Get32(fixed + 2);
  h->bfOffBits = Get32(fixed + 10);
  h->biSize = Get32(fixed + 14);
  h->coreHeader = h->biSize == kCoreHeaderBytes;
  // ReadInfoHeader needs all 40 bytes, so a shorter header other than the core one is refused
  // before anything more is read.
  if (!h->coreHeader && h->biSize < kInfoHeaderBytes) return FileStatus::HeaderSize;
  unsigned char info[kInfoHeaderBytes - 4];
  const size_t infoBytes = (h->coreHeader ? kCoreHeaderBytes : kInfoHeaderBytes) - 4;
  if (!ReadBytes(fp, info, infoBytes)) return FileStatus::NotFormat;
  if (h->coreHeader)
    ReadCoreHeader(info, h);
  else
    ReadInfoHeader(info, h);
  // A core header leaves biCompression at its default of 0 and so passes.
  if (h->biCompression != 0) return FileStatus::Compressed;
  const uint16_t bits = h->biBitCount;
  // Must precede ReadPalette, which shifts by the depth and sizes its table for at most 8 bits.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return FileStatus::BitsPerSample;
  if (!ReadPalette(fp, h, maps)) return FileStatus::NotFormat;
  if (!SizeIsValid(h)) return FileStatus::ImageSize;
  // Uses storedRowBytes and the positive height, which SizeIsValid has just set.
  if (!FileHoldsRows(fileno(fp), h->bfOffBits, h->storedRowBytes, h->height)) return FileStatus::ImageSize;
  return FileStatus::Ok;
}

bool ReadBmpStoredRow(FILE* fp, const BmpHeader& h, int row, unsigned char* stored) {
  // In a bottom-up file of 100 rows, image row 0 is stored row 99.
  const uint64_t index = h.bottomUp ? static_cast<uint64_t>(h.height - 1 - row) : static_cast<uint64_t>(row);
  // The offset is worked out in 64 bits and sought afresh for each row, so rows can be read in any
  // order.
  return SeekTo(fp, h.bfOffBits + index * h.storedRowBytes) && ReadBytes(fp, stored, h.storedRowBytes);
}

void DecodeBmpRow(const BmpHeader& h, const PaletteMaps& maps, bool greyRows,
                  const unsigned char* stored, unsigned char* row) {
  const size_t width = static_cast<size_t>(h.width);
  if (h.biBitCount == 24) {
    // The 24-bit path ignores `maps` and `greyRows` and always delivers three bytes a pixel.
    SwapRedBlue(stored, width, row);
    return;
  }
  ExpandIndexedRow(stored, h.biBitCount, 1, width, maps, greyRows, 8, row);
}

size_t BmpStoredRowBytes(int width, int bitsPerPixel) { return StoredRowBytes(width, bitsPerPixel); }

uint32_t BmpPixelOffset(int bitsPerPixel) {
  return kFileHeaderBytes + kInfoHeaderBytes + (bitsPerPixel == 8 ? 256 * 4 : 0);
}

bool WriteBmpHeader(FILE* fp, const BmpWriteLayout& layout) {
  const uint32_t offset = BmpPixelOffset(layout.bitsPerPixel);
  const uint32_t height = static_cast<uint32_t>(std::abs(static_cast<int64_t>(layout.storedHeight)));
  // Narrowed to 32 bits without a check here; BmpWriteFile::StartImage has the size accepted by
  // ImageBytes beforehand.
  const uint32_t imageBytes =
      static_cast<uint32_t>(BmpStoredRowBytes(layout.width, layout.bitsPerPixel) * height);
  const uint32_t colours = layout.bitsPerPixel == 8 ? 256 : 0;
  // Everything not set below stays zero, including the compression field and the fourth byte of
  // each palette entry. The array is sized for the palette, but only `offset` bytes of it are
  // written: 54 for a 24-bit image.
  unsigned char header[kFileHeaderBytes + kInfoHeaderBytes + 256 * 4] = {'B', 'M'};
  Put32(header + 2, imageBytes + offset);
  Put32(header + 10, offset);
  Put32(header + 14, kInfoHeaderBytes);
  Put32(header + 18, static_cast<uint32_t>(layout.width));
  // A negative height keeps its two's complement bits, which is how the file says that its top row
  // comes first.
  Put32(header + 22, static_cast<uint32_t>(layout.storedHeight));
  Put16(header + 26, 1);
  Put16(header + 28, static_cast<uint32_t>(layout.bitsPerPixel));
  Put32(header + 34, imageBytes);
  Put32(header + 38, static_cast<uint32_t>(layout.xPelsPerMeter));
  Put32(header + 42, static_cast<uint32_t>(layout.yPelsPerMeter));
  Put32(header + 46, colours);
  Put32(header + 50, colours);
  for (uint32_t i = 0; i < colours; ++i) {
    unsigned char* entry = header + kFileHeaderBytes + kInfoHeaderBytes + 4 * i;
    entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
  }
  return std::fwrite(header, 1, offset, fp) == offset;
}

void EncodeBmpRow(const unsigned char* row, int samples, int width, unsigned char* stored,
                  size_t storedBytes) {
  const size_t pixels = static_cast<size_t>(width);
  if (samples == 1)
    std::memcpy(stored, row, pixels);
  else
    SwapRedBlue(row, pixels, stored);
  const size_t used = pixels * static_cast<size_t>(samples);
  // Clears the padding so that no stale buffer bytes reach the file: five RGB pixels use 15 of 16
  // bytes, leaving one. `storedBytes` must not be below `used`, or the difference would wrap.
  std::memset(stored + used, 0, storedBytes - used);
}

FileStatus BmpReadFile::Open(const char* path) {
  Close();
  fp_ = std::fopen(path, "rb");
  if (fp_ == nullptr) return Refuse(FileStatus::CannotOpen);
  const FileStatus status = ReadBmpHeader(fp_, &header_, &maps_);
  if (status != FileStatus::Ok) {
    // Close leaves header_ as it was read, so the refusals below can still quote its values.
    Close();
    switch (status) {
    case FileStatus::HeaderSize: return Refuse(status, Numbers(header_.biSize));
    case FileStatus::BitsPerSample: return Refuse(status, Numbers(header_.biBitCount));
    case FileStatus::ImageSize: return Refuse(status, Numbers(header_.biWidth, header_.biHeight));
    default: return Refuse(status);
    }
  }
  stored_.reset(new (std::nothrow) unsigned char[header_.storedRowBytes]);
  if (!stored_) {
    Close();
    return Refuse(FileStatus::Memory, Numbers(static_cast<long long>(header_.storedRowBytes)));
  }
  layout_ = ImageLayout();
  layout_.width = header_.width;
  layout_.height = header_.height;
  layout_.color = header_.grey ? SampleColor::Gray : SampleColor::Rgb;
  layout_.samplesPerPixel = header_.grey ? 1 : 3;
  layout_.densityUnit = header_.coreHeader ? DensityUnit::None : DensityUnit::Metre;
  layout_.xDensity = static_cast<float>(header_.biXPelsPerMeter);
  layout_.yDensity = static_cast<float>(header_.biYPelsPerMeter);
  nextRow_ = 0;
  return FileStatus::Ok;
}

// A bitmap holds one image, so only index 0 exists. Starting it again rewinds by resetting the
// counter alone, as each row read does its own seek.
FileStatus BmpReadFile::StartImage(int index) {
  if (fp_ == nullptr) return Refuse(FileStatus::NotOpen);
  if (index != 0) return Refuse(FileStatus::NoMoreImages);
  nextRow_ = 0;
  return FileStatus::Ok;
}

FileStatus BmpReadFile::ReadRow(void* row) {
  if (fp_ == nullptr) return Refuse(FileStatus::NotOpen);
  if (nextRow_ >= header_.height) return Refuse(FileStatus::BeyondImage);
  // Advanced before the read, so after a ShortRead the next call goes on to the following row.
  const int index = nextRow_++;
  if (!ReadBmpStoredRow(fp_, header_, index, stored_.get())) return Refuse(FileStatus::ShortRead, Numbers(index));
  DecodeBmpRow(header_, maps_, header_.grey, stored_.get(), static_cast<unsigned char*>(row));
  return FileStatus::Ok;
}

// Can be called repeatedly. header_, maps_ and layout_ keep their values; only the file and the
// row buffer go.
void BmpReadFile::Close() {
  if (fp_ != nullptr) std::fclose(fp_);
  fp_ = nullptr;
  stored_.reset();
}

FileStatus BmpWriteFile::StartImage(const ImageLayout& layout) {
  if (layout.color != SampleColor::Gray && layout.color != SampleColor::Rgb) return Refuse(FileStatus::ColorSpace);
  if (layout.bitsPerSample != 8) return Refuse(FileStatus::BitsPerSample, Numbers(layout.bitsPerSample));
  const int bits = layout.color == SampleColor::Gray ? 8 : 24;
  const size_t stored = BmpStoredRowBytes(layout.width, bits);
  size_t imageBytes = 0;
  // The header's 32-bit sizes must hold the rows.
  if (!ImageBytes(static_cast<int64_t>(stored), layout.height, 1, &imageBytes))
    return Refuse(FileStatus::ImageSize, Numbers(layout.width, layout.height));
  if (!IsOpen()) return Refuse(FileStatus::NotOpen);
  // The blocks are given the offset of the pixel data, which must match the number of bytes
  // WriteBmpHeader puts out, so both take it from BmpPixelOffset.
  if (!blocks_.Start(stored, layout.height, bottomUp_, BmpPixelOffset(bits)))
    return Refuse(FileStatus::Memory, Numbers(static_cast<long long>(blocks_.BlockBytes())));
  layout_ = layout;
  storedRowBytes_ = stored;
  CountRows(layout.height);
  BmpWriteLayout header;
  header.width = layout.width;
  header.storedHeight = bottomUp_ ? layout.height : -layout.height;
  header.bitsPerPixel = bits;
  header.xPelsPerMeter = PelsPerMetre(layout.xDensity);
  header.yPelsPerMeter = PelsPerMetre(layout.yDensity);
  if (!WriteBmpHeader(Stream(), header)) return Refuse(FileStatus::HeaderWriteFailed);
  return FileStatus::Ok;
}

FileStatus BmpWriteFile::WriteRow(const void* row) {
  const FileStatus room = CheckRow();
  if (room != FileStatus::Ok) return room;
  const int index = nextRow_++;
  // Encoded straight into the slot for this row, with no buffer between; the slot must be
  // complete, padding included, before Stored is told of it.
  EncodeBmpRow(static_cast<const unsigned char*>(row), layout_.samplesPerPixel, layout_.width, blocks_.Row(index),
               storedRowBytes_);
  if (!blocks_.Stored(Stream(), index)) return Refuse(FileStatus::WriteFailed, Numbers(index));
  return FileStatus::Ok;
}

} // namespace codec
} // namespace tessal
