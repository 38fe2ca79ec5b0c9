/*
 * Reads and writes DPX files with one image element, whose 10-bit samples are packed three to a
 * 32-bit word and exchanged with callers as 16-bit samples. The reader learns the byte order from
 * the magic number, checks the header fields, seeks to the image data once and from there reads
 * strictly forward; the writer puts out a fixed 8192-byte header and then the rows, always
 * big-endian. Grey samples are packed without regard to row ends, so both classes carry a partly
 * used word from one row to the next, and rows must be handled in order.
 */
#include "codec/DpxCodec.h"

#include <sys/types.h>

#include <cstring>
#include <new>

#include "codec/ImageLimits.h"

namespace tessal {
namespace codec {
namespace {

constexpr size_t kFileHeaderBytes = 768;
constexpr size_t kImageHeaderBytes = 640;
constexpr uint32_t kDataOffset = 8192; // where the writer puts the image data
constexpr size_t kElementBytes = 72;
constexpr size_t kElements = 8;

// The four characters as this machine loads them into a word, so that they compare directly with a
// magic number copied raw from a file.
uint32_t NativeWord(const char bytes[4]) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>(v >> 8 | v << 8); }

// Fields of a header read as native words, swapped when the file's order
// is not the machine's.
class FieldReader {
public:
  // Keeps only the pointer, so the header buffer must outlive the reader.
  FieldReader(const unsigned char* bytes, bool swap) : bytes_(bytes), swap_(swap) {}
  uint32_t Word(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, bytes_ + offset, 4);
    return swap_ ? Swap32(v) : v;
  }
  uint16_t Half(size_t offset) const {
    uint16_t v;
    std::memcpy(&v, bytes_ + offset, 2);
    return swap_ ? Swap16(v) : v;
  }
  uint8_t Byte(size_t offset) const { return bytes_[offset]; }

private:
  const unsigned char* bytes_;
  bool swap_;
};

// Header fields written one by one, most significant byte first.
void Put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

// Writes the float's own bit pattern, copied out with memcpy because reading it through an integer
// pointer would break the aliasing rules.
void PutFloat(unsigned char* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(p, bits);
}

void PutText(unsigned char* p, size_t size, const char* text) {
  std::memset(p, 0, size);
  // Text that does not fit is cut to size - 1, so a zero always ends the field: "V1.0" in 8 bytes
  // is four characters and four zeros.
  std::memcpy(p, text, std::strlen(text) < size ? std::strlen(text) : size - 1);
}

// 10 bits of a data word as a 16-bit sample.
uint16_t Sample(uint32_t word, int shift) { return static_cast<uint16_t>(((word >> shift) & 0x3FF) << 6); }

// Grey samples 0, 1 and 2 of a word sit at bits 0, 10 and 20.
int GreyShift(int position) { return 10 * position; }

// The header and padding of a file of `layout`, 8192 bytes: the file and
// image records with their fields, the others and the padding all bits set
// (the DPX mark of undefined), their text fields empty.
void FillHeader(const ImageLayout& layout, const char* creator, unsigned char* h) {
  // Must come first: the records cleared and filled below overwrite this, and whatever they leave
  // alone stays undefined.
  std::memset(h, 0xFF, kDataOffset);
  const bool wide = layout.bitsPerSample > 8;
  const uint64_t samples = static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height) *
                           static_cast<uint64_t>(layout.samplesPerPixel);
  // Samples are packed across the whole image, so only its last word can be partly filled: 15 grey
  // samples take 5 words or 20 bytes, 16 take 6 words or 24 bytes. RGB counts are multiples of
  // three, which makes one word a pixel.
  const uint64_t dataBytes = wide ? 4 * ((samples + 2) / 3) : samples;
  // File header.
  std::memset(h, 0, kFileHeaderBytes);
  std::memcpy(h, "SDPX", 4);
  Put32(h + 4, kDataOffset);
  PutText(h + 8, 8, "V1.0");
  Put32(h + 16, static_cast<uint32_t>(kDataOffset + dataBytes));
  Put32(h + 20, 1);    // DittoKey
  Put32(h + 24, 1664); // GenericSize: file, image and orientation records
  Put32(h + 28, 384);  // IndustrySize: film and television records
  Put32(h + 32, 0);    // UserSize
  PutText(h + 160, 100, creator);
  Put32(h + 660, 0xFFFFFFFFu); // EncryptKey
  // Image header.
  unsigned char* image = h + kFileHeaderBytes;
  std::memset(image, 0, kImageHeaderBytes);
  Put16(image + 0, 0); // Orientation
  Put16(image + 2, 1); // NumberElements
  Put32(image + 4, static_cast<uint32_t>(layout.width));
  Put32(image + 8, static_cast<uint32_t>(layout.height));
  // All eight element records exist in the header though only the first is used. In the others the
  // first 40 bytes are set to undefined, and the remaining 32 keep the zeros from the memset
  // above.
  for (size_t k = 0; k < kElements; ++k) {
    unsigned char* e = image + 12 + kElementBytes * k;
    if (k == 0) {
      Put32(e + 0, 0); // DataSign
      Put32(e + 4, 0); // LowData
      PutFloat(e + 8, 0.0f);
      Put32(e + 12, wide ? 1023 : 255);
      PutFloat(e + 16, 0.0f);
      // The same two codes, 6 for grey and 50 for RGB, that ReadHeader accepts.
      e[20] = layout.color == SampleColor::Gray ? 6 : 50;
      e[21] = 1;    // Transfer
      e[22] = 0xFF; // Colorimetric
      e[23] = wide ? 10 : 8;
      Put16(e + 24, 1); // Packing: filled
      Put16(e + 26, 0); // Encoding
      Put32(e + 28, kDataOffset);
      Put32(e + 32, 0);
      Put32(e + 36, wide ? static_cast<uint32_t>(4 * (samples % 3)) : 0);
    } else {
      std::memset(e, 0xFF, 40);
    }
  }
  // Orientation header: its text fields empty.
  std::memset(h + 1432, 0, 100);
  // The four cleared ranges adjoin, from 1432 up to 1620. The orientation record begins at 1408,
  // and its first 24 bytes keep their undefined mark.
  std::memset(h + 1532, 0, 24);
  std::memset(h + 1556, 0, 32);
  std::memset(h + 1588, 0, 32);
}

} // namespace

DpxByteOrder NativeDpxByteOrder() {
  DpxByteOrder order;
  // `big` is what the first four bytes of a big-endian file load as on this machine, whatever its
  // own order, and `little` the same for a little-endian file.
  order.big = NativeWord("SDPX");
  order.little = NativeWord("XPDS");
  const uint32_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  // The lowest byte of 1 comes first in memory only on a little-endian machine. A file whose magic
  // equals `machine` needs no swapping.
  order.machine = first == 1 ? order.little : order.big;
  return order;
}

// ---- reading ----

FileStatus DpxReadFile::FailOpen(FileStatus status, const StatusDetail& detail) {
  Close();
  return Refuse(status, detail);
}

FileStatus DpxReadFile::ReadHeader() {
  unsigned char header[kFileHeaderBytes + kImageHeaderBytes];
  if (std::fread(header, 1, kFileHeaderBytes, fp_) != kFileHeaderBytes)
    return Refuse(FileStatus::ShortHeader, Text("GENERICFILEHEADER"));
  uint32_t magic;
  // Copied without swapping, since it is compared with words loaded the same way; only after this
  // is it known whether the other fields need a swap.
  std::memcpy(&magic, header, 4);
  if (magic != order_.big && magic != order_.little) return Refuse(FileStatus::NotFormat);
  if (std::fread(header + kFileHeaderBytes, 1, kImageHeaderBytes, fp_) != kImageHeaderBytes)
    return Refuse(FileStatus::ShortHeader, Text("GENERICIMAGEHEADER"));
  DpxFields& f = fields_;
  f.swapped = magic != order_.machine;
  const FieldReader fields(header, f.swapped);
  f.imageOffset = fields.Word(4);
  // Offsets count from the start of the file: the image header begins at 768 and its first element
  // at 780, so descriptor, bit size and packing are the fields FillHeader writes at e + 20, e + 23
  // and e + 24.
  f.numberElements = fields.Half(770);
  f.pixelsPerLine = fields.Word(772);
  f.linesPerElement = fields.Word(776);
  f.descriptor = fields.Byte(780 + 20);
  f.bitSize = fields.Byte(780 + 23);
  f.packing = fields.Half(780 + 24);
  if (f.numberElements != 1) return Refuse(FileStatus::Elements, Numbers(f.numberElements));
  // 8-bit files and packing 0 get through here, so they can be opened and their layout examined,
  // but ReadRow refuses their rows.
  if (f.bitSize != 8 && f.bitSize != 10) return Refuse(FileStatus::BitsPerSample, Numbers(f.bitSize));
  if (f.packing > 1) return Refuse(FileStatus::Packing, Numbers(f.packing));
  if (f.descriptor != 6 && f.descriptor != 50) return Refuse(FileStatus::ColorSpace, Numbers(f.descriptor));
  return FileStatus::Ok;
}

FileStatus DpxReadFile::Open(const char* path) {
  Close();
  fields_ = DpxFields();
  fp_ = std::fopen(path, "rb");
  if (fp_ == nullptr) return Refuse(FileStatus::CannotOpen);
  const FileStatus status = ReadHeader();
  // ReadHeader has already recorded its details; passing them on keeps them while FailOpen closes
  // the file.
  if (status != FileStatus::Ok) return FailOpen(status, detail_);
  layout_ = ImageLayout();
  layout_.color = fields_.descriptor == 6 ? SampleColor::Gray : SampleColor::Rgb;
  layout_.samplesPerPixel = SamplesOfColor(layout_.color);
  // 10-bit samples are delivered in 16 bits, moved to the top: 1023 becomes 65472.
  layout_.bitsPerSample = fields_.bitSize == 10 ? 16 : 8;
  size_t bytes = 0;
  // Two bytes a sample are counted whatever the file's depth. The 32-bit dimensions are narrowed
  // to int only after this check.
  if (!ImageBytes(fields_.pixelsPerLine, fields_.linesPerElement, 2 * layout_.samplesPerPixel, &bytes))
    return FailOpen(FileStatus::ImageSize, Numbers(fields_.pixelsPerLine, fields_.linesPerElement));
  layout_.width = static_cast<int>(fields_.pixelsPerLine);
  layout_.height = static_cast<int>(fields_.linesPerElement);
  // A grey row needs at most width / 3 + 1 words, an RGB row width.
  words_.reset(new (std::nothrow) uint32_t[static_cast<size_t>(layout_.width) + 1]);
  if (!words_) return FailOpen(FileStatus::Memory, Numbers(4 * (static_cast<long long>(layout_.width) + 1)));
  // Rows are read onward from here without another seek. Seeking past the end of a file succeeds,
  // so an offset that is too large shows up later as a ShortRead.
  if (fseeko(fp_, static_cast<off_t>(fields_.imageOffset), SEEK_SET) != 0) return FailOpen(FileStatus::NotFormat);
  // Drops samples carried over from a file opened earlier, which would otherwise begin the first
  // grey row.
  bitsLeft_ = 0;
  pending_ = 0;
  nextRow_ = 0;
  return FileStatus::Ok;
}

bool DpxReadFile::ReadWords(size_t count) {
  // Counts whole words only. The row readers use the count to tell words that were read from stale
  // ones in the buffer.
  wordsRead_ = std::fread(words_.get(), 4, count, fp_);
  if (fields_.swapped)
    for (size_t i = 0; i < wordsRead_; ++i) words_[i] = Swap32(words_[i]);
  return wordsRead_ == count;
}

FileStatus DpxReadFile::ReadRgbRow(uint16_t* row) {
  const size_t width = static_cast<size_t>(layout_.width);
  const bool complete = ReadWords(width);
  for (size_t x = 0; x < width; ++x, row += 3) {
    // Words the file did not hold count as 0, so the row is filled to its end even when ShortRead
    // is returned. Red is in bits 22 to 31, green in 12 to 21, blue in 2 to 11, and the lowest two
    // bits are ignored.
    const uint32_t word = x < wordsRead_ ? words_[x] : 0;
    row[0] = Sample(word, 22);
    row[1] = Sample(word, 12);
    row[2] = Sample(word, 2);
  }
  return complete ? FileStatus::Ok : Refuse(FileStatus::ShortRead, Numbers(nextRow_));
}

// With a width of 4, row 0 reads two words and leaves 2 samples pending; row 1 takes those and
// reads one word, leaving 1; row 2 takes that one and reads one word, leaving none.
FileStatus DpxReadFile::ReadGreyRow(uint16_t* row) {
  const size_t width = static_cast<size_t>(layout_.width);
  size_t x = 0;
  // The samples left in the last word of the row before.
  for (; pending_ > 0 && x < width; --pending_) row[x++] = Sample(bitsLeft_, GreyShift(3 - pending_));
  const size_t need = width - x;
  // Rounded up to whole words. It is 0 when the pending samples fill the row, as can happen at
  // width 1; ReadWords then reads nothing and succeeds.
  const size_t count = (need + 2) / 3;
  const bool complete = ReadWords(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t word = i < wordsRead_ ? words_[i] : 0;
    // The loop bound keeps need - 3 * i at 1 or more, so the unsigned subtraction cannot wrap.
    // Only the last word can give fewer than three samples.
    const int taken = need - 3 * i < 3 ? static_cast<int>(need - 3 * i) : 3;
    for (int position = 0; position < taken; ++position) row[x++] = Sample(word, GreyShift(position));
    if (taken < 3) {
      // Positions 0 to taken - 1 are used up; the next row resumes at position 3 - pending_, which
      // equals `taken`.
      bitsLeft_ = word;
      pending_ = 3 - taken;
    }
  }
  return complete ? FileStatus::Ok : Refuse(FileStatus::ShortRead, Numbers(nextRow_));
}

FileStatus DpxReadFile::ReadRow(void* row) {
  if (fp_ == nullptr) return Refuse(FileStatus::NotOpen);
  if (nextRow_ >= layout_.height) return Refuse(FileStatus::BeyondImage);
  if (fields_.bitSize != 10) return Refuse(FileStatus::BitsPerSample, Numbers(fields_.bitSize));
  if (fields_.packing != 1) return Refuse(FileStatus::Packing, Numbers(fields_.packing));
  uint16_t* samples = static_cast<uint16_t*>(row);
  const FileStatus status = layout_.color == SampleColor::Rgb ? ReadRgbRow(samples) : ReadGreyRow(samples);
  // Counted after the row is read, because the row readers report nextRow_ as the failing row, and
  // counted on failure too.
  ++nextRow_;
  return status;
}

void DpxReadFile::Close() {
  if (fp_ != nullptr) std::fclose(fp_);
  fp_ = nullptr;
  words_.reset();
}

// ---- writing ----

FileStatus DpxWriteFile::StartImage(const ImageLayout& layout) {
  if (layout.color != SampleColor::Gray && layout.color != SampleColor::Rgb) return Refuse(FileStatus::ColorSpace);
  if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16)
    return Refuse(FileStatus::BitsPerSample, Numbers(layout.bitsPerSample));
  size_t bytes = 0;
  // The header's 32-bit file size must hold the data.
  if (!ImageBytes(layout.width, layout.height, 2 * layout.samplesPerPixel, &bytes))
    return Refuse(FileStatus::ImageSize, Numbers(layout.width, layout.height));
  if (!IsOpen()) return Refuse(FileStatus::NotOpen);
  // Room for one word a pixel in RGB. A grey row can finish a word begun by the row before and, if
  // it is the last, add a partial one, which still stays within width + 1.
  stored_.reset(new (std::nothrow) unsigned char[4 * (static_cast<size_t>(layout.width) + 1)]);
  std::unique_ptr<unsigned char[]> header(new (std::nothrow) unsigned char[kDataOffset]);
  if (!stored_ || !header) return Refuse(FileStatus::Memory);
  layout_ = layout;
  // The packing state must be empty before the first row, or bits of an earlier image would be
  // merged into it.
  bitsLeft_ = 0;
  filled_ = 0;
  CountRows(layout.height);
  FillHeader(layout, creator_, header.get());
  if (std::fwrite(header.get(), 1, kDataOffset, Stream()) != kDataOffset)
    return Refuse(FileStatus::HeaderWriteFailed);
  return FileStatus::Ok;
}

bool DpxWriteFile::PutWords(size_t count) {
  // The words already lie in file order as bytes, so nothing is swapped. A count of 0 succeeds,
  // which a narrow grey row needs when it completes no word.
  return std::fwrite(stored_.get(), 4, count, Stream()) == count;
}

FileStatus DpxWriteFile::WriteRow(const void* row) {
  const FileStatus room = CheckRow();
  if (room != FileStatus::Ok) return room;
  if (layout_.bitsPerSample != 16) return Refuse(FileStatus::BitsPerSample, Numbers(layout_.bitsPerSample));
  const uint16_t* s = static_cast<const uint16_t*>(row);
  const size_t width = static_cast<size_t>(layout_.width);
  size_t words = 0;
  if (layout_.color == SampleColor::Rgb) {
    // The low six bits of each sample are dropped: 0x1234 is stored as 0x48 and reads back as
    // 0x1200. For blue, masking and then shifting right by 4 equals shifting down by 6 and up by
    // 2.
    for (size_t x = 0; x < width; ++x, s += 3)
      Put32(stored_.get() + 4 * x, static_cast<uint32_t>(s[0] >> 6) << 22 | static_cast<uint32_t>(s[1] >> 6) << 12 |
                                       static_cast<uint32_t>(s[2] & 0xFFC0) >> 4);
    words = width;
  } else {
    for (size_t x = 0; x < width; ++x) {
      // bitsLeft_ may already hold samples of the row before. At width 4, row 0 stores one word
      // and keeps 1 sample, row 1 stores one and keeps 2, and row 2 stores two and keeps none.
      bitsLeft_ |= static_cast<uint32_t>(s[x] >> 6) << GreyShift(filled_);
      if (++filled_ == 3) {
        Put32(stored_.get() + 4 * words++, bitsLeft_);
        bitsLeft_ = 0;
        filled_ = 0;
      }
    }
  }
  // The image's last word, with its remaining positions zero.
  if (++nextRow_ == layout_.height && filled_ > 0) {
    // Without this the samples still waiting would never reach the file: a grey image of 4 by 1
    // ends with a second word holding one sample in its lowest 10 bits. RGB rows leave filled_ at
    // 0 and add nothing.
    Put32(stored_.get() + 4 * words++, bitsLeft_);
    bitsLeft_ = 0;
    filled_ = 0;
  }
  return PutWords(words) ? FileStatus::Ok : Refuse(FileStatus::WriteFailed);
}

} // namespace codec
} // namespace tessal
