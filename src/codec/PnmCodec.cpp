#include "codec/PnmCodec.h"

#include <climits>
#include <cstring>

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

} // namespace

void PnmScanner::SkipComment() {
  int c;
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
    if (IsDigit(c)) break;
    if (c == '#')
      SkipComment();
    else if (!IsSeparator(c))
      garbage = true;
  }
  int value = 0;
  for (; IsDigit(c); c = std::getc(fp_)) {
    const int digit = c - '0';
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
    if (c == '0' || c == '1') return c - '0';
    if (c == '#')
      SkipComment();
    else if (!IsSeparator(c))
      garbage = true;
  }
}

PnmStatus PnmDecoder::ReadHeader(FILE* fp, int highestType) {
  fp_ = fp;
  scanner_ = PnmScanner(fp);
  header_ = PnmHeader();
  const int p = std::getc(fp), digit = std::getc(fp);
  if (p != 'P' || digit < '1' || digit > '0' + highestType) return PnmStatus::NotPnm;
  PnmHeader& h = header_;
  h.type = digit - '0';
  h.width = scanner_.ReadNumber();
  h.height = scanner_.ReadNumber();
  scanner_.garbage = false;
  if (h.type != 1 && h.type != 4) {
    const int maximum = scanner_.ReadNumber();
    if (maximum <= 0 || maximum > 65535 || scanner_.garbage) return PnmStatus::BadMaximum;
    h.holdmaxv = h.maxv = maximum;
    while (h.maxv > 255) {
      h.maxv >>= 1;
      ++h.bitshift;
    }
  }
  h.samplesPerPixel = SamplesOfType(h.type);
  size_t bytes = 0;
  if (!ImageBytes(h.width, h.height, h.samplesPerPixel, &bytes)) return PnmStatus::ImageSize;
  for (unsigned v = 0; v < 256; ++v) byteScale_[v] = Scale(v);
  identity_ = h.holdmaxv == 255;
  return PnmStatus::Ok;
}

unsigned char PnmDecoder::Scale(unsigned value) const {
  const unsigned reduced = value >> header_.bitshift, maxv = static_cast<unsigned>(header_.maxv);
  if (reduced >= maxv) return 255;
  return static_cast<unsigned char>(reduced * 255 / maxv);
}

PnmRowStatus PnmDecoder::ReadRow(unsigned char* row) {
  const size_t count = static_cast<size_t>(header_.width) * header_.samplesPerPixel;
  scanner_.truncated = false;
  switch (header_.type) {
  case 1: return ReadPlainBits(row);
  case 2:
  case 3: return ReadPlainSamples(row, count);
  case 4: return ReadRawBits(row);
  default: return header_.holdmaxv < 256 ? ReadRawBytes(row, count) : ReadRawPairs(row, count);
  }
}

PnmRowStatus PnmDecoder::ReadPlainBits(unsigned char* row) {
  for (int x = 0; x < header_.width; ++x) row[x] = scanner_.ReadBit() ? 0 : 255;
  if (scanner_.garbage) return PnmRowStatus::Garbage;
  return scanner_.truncated ? PnmRowStatus::Truncated : PnmRowStatus::Ok;
}

PnmRowStatus PnmDecoder::ReadPlainSamples(unsigned char* row, size_t count) {
  for (size_t i = 0; i < count; ++i) row[i] = Scale(static_cast<unsigned>(scanner_.ReadNumber()));
  if (scanner_.garbage) return PnmRowStatus::Garbage;
  return scanner_.truncated ? PnmRowStatus::Truncated : PnmRowStatus::Ok;
}

PnmRowStatus PnmDecoder::ReadRawBits(unsigned char* row) {
  int byte = 0;
  for (int x = 0; x < header_.width; ++x) {
    if (x % 8 == 0 && (byte = std::getc(fp_)) == EOF) {
      std::memset(row + x, 255, static_cast<size_t>(header_.width - x));
      return PnmRowStatus::Truncated;
    }
    row[x] = (byte >> (7 - x % 8)) & 1 ? 0 : 255;
  }
  return PnmRowStatus::Ok;
}

PnmRowStatus PnmDecoder::ReadRawBytes(unsigned char* row, size_t count) {
  const size_t got = std::fread(row, 1, count, fp_);
  if (got < count) std::memset(row + got, 0, count - got);
  if (!identity_)
    for (size_t i = 0; i < got; ++i) row[i] = byteScale_[row[i]];
  return got < count ? PnmRowStatus::ShortRead : PnmRowStatus::Ok;
}

PnmRowStatus PnmDecoder::ReadRawPairs(unsigned char* row, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int high = std::getc(fp_), low = std::getc(fp_);
    if (high == EOF || low == EOF) {
      std::memset(row + i, 0, count - i);
      return PnmRowStatus::ShortRead;
    }
    row[i] = Scale(static_cast<unsigned>(high << 8 | low));
  }
  return PnmRowStatus::Ok;
}

bool WritePnmHeader(FILE* fp, int type, int width, int height) {
  return std::fprintf(fp, "P%d\n%d %d\n255\n", type, width, height) > 0;
}

} // namespace codec
} // namespace tessal
