/*
 * Writes a bitmap field by field, so that a fixture can hold values a normal encoder would not
 * produce. Nothing is checked: the pixels go in as given, whatever the size and depth say.
 */
#include "support/HandMadeBmp.h"

namespace tessal {
namespace testing {

Bytes MakeBmp(const BmpFixture& s) {
  const bool core = s.headerSize == 12;
  const uint32_t entryBytes = core ? 3 : 4;
  // The 14 bytes are the file header. A 40-byte header without a palette puts the pixels at 54.
  const uint32_t offset = 14 + s.headerSize + entryBytes * static_cast<uint32_t>(s.palette.size());
  Bytes b = {'B', 'M'};
  Put32(b, offset + static_cast<uint32_t>(s.pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, s.headerSize);
  if (core) {
    Put16(b, static_cast<uint32_t>(s.width));
    Put16(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bits);
  } else {
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bits);
    Put32(b, s.compression);
    Put32(b, static_cast<uint32_t>(s.pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, s.colorsUsed);
    Put32(b, 0);
    b.resize(b.size() + (s.headerSize > 40 ? s.headerSize - 40 : 0), 0xEE);
  }
  for (const auto& e : s.palette) {
    // The fixture lists red first, but the file stores blue first.
    b.push_back(e[2]);
    b.push_back(e[1]);
    b.push_back(e[0]);
    if (!core) b.push_back(0);
  }
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

} // namespace testing
} // namespace tessal
