/*
 * Parses bitmap, greymap and pixmap headers, delivers their rasters as rows of 8-bit or 16-bit
 * samples, and writes the raw variants. The reader opens the file, has the decoder parse the
 * header and derives the layout from it; the stream is then at the raster, and each row call reads
 * on from there, so rows come strictly in file order. One scanner serves both the header and plain
 * rasters, and its garbage flag persists from row to row. The writer needs the layout first, then
 * takes the rows and stores them through row blocks.
 */
#include "codec/PnmCodec.h"

#include <climits>
#include <cstring>
#include <new>

#include "codec/ImageLimits.h"

namespace tessal {
namespace codec {
namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsSeparator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

int SamplesOfType(int type) {
  switch (type) {
  case 3:
  case 6:
  case 8: return 3;
  case 7: return 4;
  default: return 1;
  }
}

// Bytes of a stored row of a raw variant ("P4" and above): packed bits, or
// one byte a sample, two above a maximum of 255.
uint64_t RawRowBytes(const PnmHeader& h) {
  // Widened before multiplying, so that a large width times samples and bytes does not overflow an
  // int.
  const uint64_t width = static_cast<uint64_t>(h.width);
  // Rows of packed bits are padded to a whole byte: 10 pixels take (10 + 7) / 8 = 2 bytes.
  if (h.type == 4) return (width + 7) / 8;
  return width * static_cast<uint64_t>(h.samplesPerPixel) * (h.holdmaxv > 255 ? 2 : 1);
}

} // namespace

void PnmScanner::SkipComment() {
  int c;
  // The line feed is consumed. The end of the file is not reported here; the caller's next read
  // meets it again and sets truncated.
  do c = std::getc(fp_);
  while (c != '\n' && c != EOF);
}

int PnmScanner::ReadNumber() {
  int c;
  for (;;) {
    c = std::getc(fp_);
    if (c == EOF) {
      truncated = true;
      return 0;
    }
    // A stray character does not stop the search: "-5" sets garbage and still gives 5, and the
    // caller decides whether that matters.
    if (IsDigit(c)) break;
    if (c == '#')
      SkipComment();
    else if (!IsSeparator(c))
      garbage = true;
  }
  int value = 0;
  for (; IsDigit(c); c = std::getc(fp_)) {
    const int digit = c - '0';
    // Saturates instead of overflowing: after 214748364 a 7 still fits and gives INT_MAX exactly,
    // while an 8 exceeds the limit and gives INT_MAX as well. Further digits keep it there.
    value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
  }
  return value;
}

int PnmScanner::ReadBit() {
  for (;;) {
    const int c = std::getc(fp_);
    if (c == EOF) {
      truncated = true;
      return 0;
    }
    // Plain bits may be written without separators, as in "0110", so each digit is a value of its
    // own. Digits from 2 to 9 count as garbage.
    if (c == '0' || c == '1') return c - '0';
    if (c == '#')
      SkipComment();
    else if (!IsSeparator(c))
      garbage = true;
  }
}

FileStatus PnmDecoder::ReadHeader(FILE* fp, int highestType, int rowBits) {
  fp_ = fp;
  scanner_ = PnmScanner(fp);
  header_ = PnmHeader();
  rowBits_ = rowBits > 8 ? 16 : 8;
  white_ = rowBits_ > 8 ? 65535 : 255;
  // The declarators are evaluated from left to right, so the two reads happen in this order.
  const int p = std::getc(fp), digit = std::getc(fp);
  if (p != 'P' || digit < '1' || digit > '0' + highestType) return FileStatus::NotFormat;
  PnmHeader& h = header_;
  h.type = digit - '0';
  h.width = scanner_.ReadNumber();
  h.height = scanner_.ReadNumber();
  // Stray characters before the width and height are forgiven; only those before the maximum
  // refuse the file. For "P1" the raster also starts with a clear flag.
  scanner_.garbage = false;
  if (h.type != 1 && h.type != 4) {
    const int maximum = scanner_.ReadNumber();
    if (maximum <= 0 || maximum > 65535 || scanner_.garbage) return FileStatus::BadMaximum;
    h.holdmaxv = h.maxv = maximum;
    // A maximum of 1000 goes to 500, then 250, which gives maxv 250 and bitshift 2.
    while (h.maxv > 255) {
      h.maxv >>= 1;
      ++h.bitshift;
    }
  }
  h.samplesPerPixel = SamplesOfType(h.type);
  size_t bytes = 0;
  // The limit applies to the rows as delivered, so the same file counts twice as many bytes when
  // rows of 16 bits are asked for.
  if (!ImageBytes(h.width, h.height, h.samplesPerPixel * (rowBits_ / 8), &bytes)) return FileStatus::ImageSize;
  const long dataStart = std::ftell(fp);
  // Keeps a short file from claiming a huge image. Plain rasters have no fixed row size, and a
  // stream that cannot tell its position gives -1; both skip the test.
  if (h.type >= 4 && dataStart >= 0 && !FileHoldsRows(fileno(fp), static_cast<uint64_t>(dataStart), RawRowBytes(h), h.height))
    return FileStatus::ImageSize;
  // Must follow the maximum, because Scale reads the header. For bitmaps the maximum is 0, and
  // Scale returns the largest sample before it would divide by it.
  for (unsigned v = 0; v < 256; ++v) byteScale_[v] = static_cast<uint16_t>(Scale(v));
  identity_ = h.holdmaxv == 255 && rowBits_ == 8;
  return FileStatus::Ok;
}

unsigned PnmDecoder::Scale(unsigned value) const {
  if (rowBits_ > 8) {
    const unsigned maximum = static_cast<unsigned>(header_.holdmaxv);
    return value >= maximum ? 65535 : static_cast<unsigned>(value * 65535ull / maximum);
  }
  // With a maximum of 1000, the value 500 becomes 500 >> 2 = 125, then 125 x 255 / 250 = 127,
  // rounded down. Values whose reduced form reaches maxv give 255, including those above the
  // maximum.
  const unsigned reduced = value >> header_.bitshift, maxv = static_cast<unsigned>(header_.maxv);
  if (reduced >= maxv) return 255;
  return reduced * 255 / maxv;
}

FileStatus PnmDecoder::ReadRow(void* row) {
  if (rowBits_ > 8) return ReadRowOf(static_cast<uint16_t*>(row));
  return ReadRowOf(static_cast<unsigned char*>(row));
}

template <class Sample>
FileStatus PnmDecoder::ReadRowOf(Sample* row) {
  const size_t count = static_cast<size_t>(header_.width) * header_.samplesPerPixel;
  // Cleared so that the status speaks of this row alone, not of the header or an earlier row.
  // garbage is deliberately kept.
  scanner_.truncated = false;
  switch (header_.type) {
  case 1: return ReadPlainBits(row);
  case 2:
  case 3: return ReadPlainSamples(row, count);
  case 4: return ReadRawBits(row);
  default: return header_.holdmaxv < 256 ? ReadRawBytes(row, count) : ReadRawPairs(row, count);
  }
}

template <class Sample>
FileStatus PnmDecoder::ReadPlainBits(Sample* row) {
  const Sample white = static_cast<Sample>(white_);
  // A 1 is black. ReadBit gives 0 at the end of the file, so the missing pixels come out white.
  for (int x = 0; x < header_.width; ++x) row[x] = scanner_.ReadBit() ? 0 : white;
  if (scanner_.garbage) return FileStatus::Garbage;
  return scanner_.truncated ? FileStatus::Truncated : FileStatus::Ok;
}

template <class Sample>
FileStatus PnmDecoder::ReadPlainSamples(Sample* row, size_t count) {
  for (size_t i = 0; i < count; ++i) row[i] = static_cast<Sample>(Scale(static_cast<unsigned>(scanner_.ReadNumber())));
  if (scanner_.garbage) return FileStatus::Garbage;
  return scanner_.truncated ? FileStatus::Truncated : FileStatus::Ok;
}

template <class Sample>
FileStatus PnmDecoder::ReadRawBits(Sample* row) {
  const Sample white = static_cast<Sample>(white_);
  int byte = 0;
  for (int x = 0; x < header_.width; ++x) {
    // A byte is fetched at every eighth pixel counted from the row's start, so each row begins on
    // a fresh byte and the padding bits of the previous one are dropped.
    if (x % 8 == 0 && (byte = std::getc(fp_)) == EOF) {
      for (int rest = x; rest < header_.width; ++rest) row[rest] = white;
      return FileStatus::Truncated;
    }
    row[x] = (byte >> (7 - x % 8)) & 1 ? 0 : white;
  }
  return FileStatus::Ok;
}

template <class Sample>
FileStatus PnmDecoder::ReadRawBytes(Sample* row, size_t count) {
  if (sizeof(Sample) == 1) {
    // Both branches are compiled for both sample types, so the cast is needed even though this one
    // runs only for bytes.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(row);
    const size_t got = std::fread(bytes, 1, count, fp_);
    if (got < count) std::memset(bytes + got, 0, count - got);
    // Scales in place, and only the bytes that were read: the filled tail must stay 0. With a
    // maximum of 255 the table would change nothing, so it is skipped.
    if (!identity_)
      for (size_t i = 0; i < got; ++i) bytes[i] = static_cast<unsigned char>(byteScale_[bytes[i]]);
    return got < count ? FileStatus::ShortRead : FileStatus::Ok;
  }
  for (size_t i = 0; i < count; ++i) {
    const int byte = std::getc(fp_);
    if (byte == EOF) {
      for (; i < count; ++i) row[i] = 0;
      return FileStatus::ShortRead;
    }
    row[i] = static_cast<Sample>(byteScale_[byte]);
  }
  return FileStatus::Ok;
}

template <class Sample>
FileStatus PnmDecoder::ReadRawPairs(Sample* row, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Separate declarators fix the order, high byte first; two reads inside one expression could
    // run in either order. A lone last byte counts as missing.
    const int high = std::getc(fp_), low = std::getc(fp_);
    if (high == EOF || low == EOF) {
      for (; i < count; ++i) row[i] = 0;
      return FileStatus::ShortRead;
    }
    row[i] = static_cast<Sample>(Scale(static_cast<unsigned>(high << 8 | low)));
  }
  return FileStatus::Ok;
}

bool WritePnmHeader(FILE* fp, int type, int width, int height, int maximum) {
  return std::fprintf(fp, "P%d\n%d %d\n%d\n", type, width, height, maximum) > 0;
}

int PnmTypeOfColor(SampleColor color) {
  switch (color) {
  case SampleColor::Gray: return 5;
  case SampleColor::Rgb: return 6;
  case SampleColor::Cmyk: return 7;
  case SampleColor::Lhc: return 8;
  case SampleColor::Unknown: break;
  }
  return 0;
}

FileStatus PnmReadFile::Open(const char* path) {
  Close();
  fp_ = std::fopen(path, "rb");
  if (fp_ == nullptr) return Refuse(FileStatus::CannotOpen);
  const FileStatus status = decoder_.ReadHeader(fp_, highestType_, rowBits_);
  const PnmHeader& h = decoder_.Header();
  if (status != FileStatus::Ok) {
    // h refers to the decoder's header, which Close leaves alone, so the numbers are still there
    // for the refusal.
    Close();
    return Refuse(status, Numbers(h.width, h.height));
  }
  layout_ = ImageLayout();
  layout_.width = h.width;
  layout_.height = h.height;
  layout_.samplesPerPixel = h.samplesPerPixel;
  layout_.bitsPerSample = rowBits_ > 8 ? 16 : 8;
  switch (h.type) {
  case 3:
  case 6: layout_.color = SampleColor::Rgb; break;
  case 7: layout_.color = SampleColor::Cmyk; break;
  case 8: layout_.color = SampleColor::Lhc; break;
  default: layout_.color = SampleColor::Gray; break;
  }
  return FileStatus::Ok;
}

FileStatus PnmReadFile::ReadRow(void* row) {
  if (fp_ == nullptr) return Refuse(FileStatus::NotOpen);
  return decoder_.ReadRow(row);
}

void PnmReadFile::Close() {
  if (fp_ != nullptr) std::fclose(fp_);
  fp_ = nullptr;
}

FileStatus PnmWriteFile::StartImage(const ImageLayout& layout) {
  const int type = PnmTypeOfColor(layout.color);
  if (type == 0) return Refuse(FileStatus::ColorSpace);
  if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16)
    return Refuse(FileStatus::BitsPerSample, Numbers(layout.bitsPerSample));
  if (!IsOpen()) return Refuse(FileStatus::NotOpen);
  // The row length, depth and block size are settled here, and WriteRow relies on them for every
  // row.
  samples_ = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.samplesPerPixel);
  bits_ = layout.bitsPerSample;
  CountRows(layout.height);
  const size_t rowBytes = samples_ * (bits_ > 8 ? 2 : 1);
  if (!blocks_.Start(rowBytes, layout.height, false, 0))
    return Refuse(FileStatus::Memory, Numbers(static_cast<long long>(blocks_.BlockBytes())));
  if (!WritePnmHeader(Stream(), type, layout.width, layout.height, bits_ > 8 ? 65535 : 255))
    return Refuse(FileStatus::HeaderWriteFailed);
  return FileStatus::Ok;
}

FileStatus PnmWriteFile::WriteRow(const void* row) {
  const FileStatus room = CheckRow();
  if (room != FileStatus::Ok) return room;
  // The row is encoded straight into its place in the block, so the caller's buffer is not needed
  // after the call.
  unsigned char* stored = blocks_.Row(nextRow_);
  if (bits_ > 8) {
    const uint16_t* samples = static_cast<const uint16_t*>(row);
    for (size_t i = 0; i < samples_; ++i) {
      // Shifts give the file's byte order on any machine: 0x1234 is stored as 0x12, 0x34.
      stored[2 * i] = static_cast<unsigned char>(samples[i] >> 8);
      stored[2 * i + 1] = static_cast<unsigned char>(samples[i]);
    }
  } else {
    std::memcpy(stored, row, samples_);
  }
  if (!blocks_.Stored(Stream(), nextRow_)) return Refuse(FileStatus::WriteFailed);
  // Advances only after success, so a failed write does not count as a row.
  ++nextRow_;
  return FileStatus::Ok;
}

} // namespace codec
} // namespace tessal
