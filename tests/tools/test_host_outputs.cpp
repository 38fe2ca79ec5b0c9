// What the tessal host reads and writes: outputs that are whole or absent
// (a full device, a file-size limit), alpha carried through 32-bit
// bitmaps, more than 8 bits reduced with a note, JPEG through the
// plug-in's libjpeg codec core.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostRuns.h"
#include "bitmap/TessalInterface.h"
#include "bundle/Bundle.h"
#include "codec/JpegCodec.h"
#include "dustremoval/ImageFiles.h"
#include "support/Photos.h"
#include "support/TempFiles.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace host {
namespace {

using test::Bytes;
using test::ProcessResult;

// Linux fails writes to /dev/full as a full disk would. Linking to it under three extensions tries
// each output format without filling a real device.
TEST(TessalHostWrites, AFullDeviceFailsTheWriteWithTheSystemsReason) {
  test::TempFolder dir;
  for (const char* name : {"full.png", "full.jpg", "full.bmp"}) {
    const std::string out = dir.File(name);
    ASSERT_EQ(symlink("/dev/full", out.c_str()), 0);
    ExpectOneLine(Host({"AutoACE", test::PhotoPath("coffee.png"), out}), 1,
                  "cannot write " + out + ": No space left on device");
    // readlink returns the length and adds no terminator. "/dev/full" has 9 characters, so 9 shows
    // that the host wrote through the link and did not put a regular file in its place.
    char target[64] = {};
    EXPECT_EQ(readlink(out.c_str(), target, sizeof target - 1), 9) << "the link stays a link";
  }
  // The list is sorted, and an extra name would mean a temporary file was left behind.
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"full.bmp", "full.jpg", "full.png"}));
}

TEST(TessalHostWrites, AFileSizeLimitLeavesTheOldFileAndNoTemporaryOne) {
  test::TempFolder dir;
  const std::string photo = test::PhotoPath("coffee.png");
  for (const char* name : {"old.png", "old.jpg", "new.tga"}) {
    const std::string out = dir.File(name);
    // Names starting with "old" get a file beforehand; new.tga covers a destination that does not
    // exist yet.
    const bool existed = std::string(name).compare(0, 3, "old") == 0;
    const Bytes old = {'o', 'l', 'd'};
    if (existed) {
      ASSERT_TRUE(test::WriteBytes(out, old));
    }
    // 32 blocks of 512 bytes: far less than the photo needs in any format.
    ExpectOneLine(HostWithFileSizeLimit(32, {"AutoACE", photo, out}), 1,
                  "cannot write " + out + ": File too large");
    // A failed write must leave things as they were: the old bytes if there was a file, and no
    // file if there was none.
    if (existed) {
      EXPECT_EQ(test::ReadBytes(out), old) << name;
    } else {
      EXPECT_FALSE(test::FileExists(out)) << name;
    }
  }
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"old.jpg", "old.png"}));
}

TEST(TessalHostWrites, AWriteReplacesTheOldFileAndKeepsItsPermissions) {
  test::TempFolder dir;
  const std::string out = dir.File("kept.png");
  ASSERT_TRUE(test::WriteText(out, "old"));
  // Set with chmod because the mode of a newly created file depends on the umask, while chmod
  // applies 0640 exactly.
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  const ProcessResult r = Host({"AutoACE", test::PhotoPath("coffee.png"), out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A matching width shows that a real image has replaced the three bytes of text.
  EXPECT_EQ(DecodeWithChannels(out).width, test::LoadPhoto("coffee.png").width);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"kept.png"});
}

// width x height RGBA with alpha that varies across the image.
std::vector<uint8_t> TranslucentPixels(int width, int height) {
  // The casts wrap modulo 256 where a sum grows too large: at y = 23 green is 60 + 253 = 313,
  // stored as 57. Alpha stays in range at the sizes used here, reaching 10 * 22 + 10 = 230 at 23 x
  // 11 and 253 at 24 x 24.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(40 + 7 * x), static_cast<uint8_t>(60 + 11 * y),
                               static_cast<uint8_t>(200 - 3 * x - 2 * y), static_cast<uint8_t>(10 * x + y)});
  return rgba;
}

TEST(TessalHostAlpha, IsCarriedThroughA32BitBitmapIntoPngAndTga) {
  test::TempFolder dir;
  const int w = 23, h = 11;
  const std::vector<uint8_t> rgba = TranslucentPixels(w, h);
  const std::string in = dir.File("in.png");
  ASSERT_TRUE(WriteRgbaPng(in, w, h, rgba));

  // The entry point sees a 32-bit bitmap; the file gets exactly its bytes.
  platform::Bundle plugin(TESSAL_PLUGIN_PATH);
  auto autoACE = plugin.ResolveAs<TessalBitmapEntryPoint>("AutoACE");
  ASSERT_NE(autoACE, nullptr);
  // Four bytes per pixel make a row of 92 bytes, already a multiple of 4, so no padding is added.
  test::TestBitmap expected(w, h, 4);
  // Rows are copied whole because Set stores three channels and would leave alpha at zero.
  for (int y = 0; y < h; ++y)
    std::copy_n(rgba.data() + 4 * w * y, 4 * w, expected.PixelAt(0, y));
  // Works in place: expected then holds the reference result for both output formats.
  autoACE(expected.data(), expected.info());
  std::vector<uint8_t> want;
  for (int y = 0; y < h; ++y) want.insert(want.end(), expected.PixelAt(0, y), expected.PixelAt(0, y) + 4 * w);

  for (const char* name : {"out.png", "out.tga"}) {
    const ProcessResult r = Host({"AutoACE", in, dir.File(name)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const Decoded out = DecodeWithChannels(dir.File(name));
    EXPECT_EQ(out.channels, 4) << name;
    EXPECT_TRUE(out.pixels == want) << name;
  }

  // Whole pixels move, alpha with them.
  ASSERT_EQ(Host({"MirrorVertical", in, dir.File("mirrored.png")}).exitCode, 0);
  const Decoded mirrored = DecodeWithChannels(dir.File("mirrored.png"));
  // Must hold before the loop below, which indexes both buffers by the same size.
  ASSERT_EQ(mirrored.pixels.size(), rgba.size());
  // This command reverses the columns within a row: with w = 23, column 0 must hold source column
  // 22, with its alpha.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(mirrored.pixels[4 * (w * y + x) + c], rgba[4 * (w * y + w - 1 - x) + c]) << x << "," << y;
}

TEST(TessalHostAlpha, FormatsWithoutAlphaSayThatItWasDropped) {
  test::TempFolder dir;
  const std::string in = dir.File("in.png");
  ASSERT_TRUE(WriteRgbaPng(in, 20, 10, TranslucentPixels(20, 10)));
  for (const char* name : {"out.jpg", "out.bmp"}) {
    const std::string out = dir.File(name);
    // Status 0 together with a line of text: the loss of alpha is a note, and the file is still
    // written.
    ExpectOneLine(Host({"MirrorHorizontal", in, out}), 0, "has no alpha channel; the image's alpha was dropped");
    EXPECT_EQ(DecodeWithChannels(out).channels, 3) << name;
  }
}

TEST(TessalHostAlpha, SuperResolutionKeepsTheMiddleFramesAlpha) {
  test::TempFolder dir;
  const int side = 24;
  const std::vector<uint8_t> rgba = TranslucentPixels(side, side);
  const std::string frame = dir.File("frame.png"), out = dir.File("fused.png"), big = dir.File("big.png");
  ASSERT_TRUE(WriteRgbaPng(frame, side, side, rgba));
  ASSERT_EQ(Host({"VedirSuperResolution", frame, frame, frame, out}).exitCode, 0);
  const Decoded fused = DecodeWithChannels(out);
  ASSERT_EQ(fused.pixels.size(), rgba.size());
  // Looks at the fourth byte of each pixel and leaves the colours out, since fusing may change
  // them. On a failure i / 4 gives the pixel's index.
  for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(fused.pixels[i], rgba[i]) << i / 4;

  ASSERT_EQ(Host({"VedirSuperResolution", "--double", frame, frame, frame, big}).exitCode, 0);
  const Decoded doubled = DecodeWithChannels(big);
  ASSERT_EQ(doubled.width, 2 * side);
  // Doubling repeats alpha in 2 x 2 blocks without blending: output pixel (5, 3) must have the
  // alpha of source pixel (2, 1).
  for (int y = 0; y < 2 * side; ++y)
    for (int x = 0; x < 2 * side; ++x)
      ASSERT_EQ(doubled.pixels[4 * (2 * side * y + x) + 3], rgba[4 * (side * (y / 2) + x / 2) + 3]);
}

// A PNG file of 16-bit RGB samples, its image data in stored (uncompressed)
// deflate blocks, so no compressor is needed to make it.
Bytes Png16(int width, int height, const std::vector<uint16_t>& rgb) {
  // The bitwise CRC-32 that PNG uses, over data from index `from` to the end.
  auto crc32 = [](const Bytes& data, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < data.size(); ++i) {
      crc ^= data[i];
      // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
      // is applied in the first case without a branch.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  // PNG stores its integers high byte first, so the little-endian Put32 does not fit here.
  auto put32be = [](Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    put32be(png, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because a chunk's CRC covers its type and data but not
    // its length.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32be(png, crc32(png, start));
  };
  Bytes header;
  put32be(header, static_cast<uint32_t>(width));
  put32be(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {16, 2, 0, 0, 0}); // 16 bits, RGB, no interlace
  chunk("IHDR", header);

  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0); // no filter
    for (int i = 0; i < 3 * width; ++i) {
      const uint16_t v = rgb[static_cast<size_t>(3 * width * y + i)];
      // 16-bit PNG samples are stored high byte first as well.
      raw.insert(raw.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
  }
  // A stored block holds at most 65535 bytes, as its length field has 16 bits. A row takes 1 + 6 *
  // width bytes, so 5 x 3 pixels need 93.
  EXPECT_LT(raw.size(), 65536u) << "one stored block";
  Bytes zlib = {0x78, 0x01, 0x01};
  // The block's length and its complement, both low byte first: 93 is 0x005D, followed by 0xFFA2.
  // A decoder rejects the block if the two disagree.
  test::Put16(zlib, static_cast<uint32_t>(raw.size()));
  test::Put16(zlib, static_cast<uint32_t>(~raw.size() & 0xFFFF));
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  // The Adler-32 checksum that ends a zlib stream. It runs over the raw bytes, not the stored
  // block's header, and is written high byte first.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32be(zlib, (b << 16) | a);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return png;
}

TEST(TessalHostDepth, SixteenBitSamplesAreReducedToEightWithANote) {
  test::TempFolder dir;
  const int w = 5, h = 3;
  std::vector<uint16_t> samples;
  // The first sample is 0x00FF, which gives 0 when the low byte is dropped but 1 when rounded, so
  // the test tells the two apart. Later sums pass 65535 and wrap in the cast.
  for (int i = 0; i < 3 * w * h; ++i) samples.push_back(static_cast<uint16_t>(4099 * i + 255));
  const std::string in = dir.File("deep.png"), out = dir.File("out.png");
  ASSERT_TRUE(test::WriteBytes(in, Png16(w, h, samples)));
  ExpectOneLine(Host({"MirrorHorizontal", in, out}), 0,
                in + " has more than 8 bits per sample; they are reduced to 8");
  const Decoded result = DecodeWithChannels(out);
  ASSERT_EQ(result.width, w);
  ASSERT_EQ(result.channels, 3);
  // The command reverses the order of the rows, so with h = 3 output row 0 must equal source row
  // 2, reduced to its high bytes.
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i)
      EXPECT_EQ(result.pixels[3 * w * y + i], samples[3 * w * (h - 1 - y) + i] >> 8) << y << "," << i;
}

// The rows of a JPEG file as the dust tool's reader decodes them.
std::vector<uint8_t> DecodedByTheFileTools(const std::string& path, int* width, int* height) {
  dustremoval::JPGReader reader;
  std::vector<uint8_t> rgb;
  // On a failed open the result is empty, and width and height keep the caller's values.
  if (reader.OpenInputFile(path.c_str()) != 1) return rgb;
  *width = reader.GetImageWidth();
  *height = reader.GetImageHeight();
  std::vector<uint8_t> row(static_cast<size_t>(*width) * 3);
  // Stops at the first row that cannot be read, so a damaged file gives fewer than height rows.
  for (int y = 0; y < *height && reader.ReadNextRow(row.data()) == 1; ++y) rgb.insert(rgb.end(), row.begin(), row.end());
  reader.CloseInputFile();
  return rgb;
}

TEST(TessalHostJpeg, AJpegPhotoGivesTheFileToolsPixels) {
  test::TempFolder dir;
  const std::string jpeg = dir.File("rocket.jpg"), out = dir.File("decoded.png");
  ASSERT_TRUE(test::WriteBytes(jpeg, test::ReadBytes(test::PhotoPath("rocket.jpg"))));
  int width = 0, height = 0;
  const std::vector<uint8_t> tools = DecodedByTheFileTools(jpeg, &width, &height);
  ASSERT_FALSE(tools.empty());

  // Two flips cancel out, and the PNG steps in between lose nothing, so back.png holds the pixels
  // exactly as the host decoded them from the JPEG.
  ASSERT_EQ(Host({"MirrorHorizontal", jpeg, out}).exitCode, 0);
  ASSERT_EQ(Host({"MirrorHorizontal", out, dir.File("back.png")}).exitCode, 0);
  const Decoded host = DecodeWithChannels(dir.File("back.png"));
  ASSERT_EQ(host.width, width);
  ASSERT_EQ(host.height, height);
  EXPECT_TRUE(host.pixels == tools);
  // stb's decoder, which the host no longer uses, gives other pixels.
  EXPECT_FALSE(test::LoadImageFile(jpeg).rgb == tools);
}

// The JPEG file libjpeg makes of tight RGB rows at quality 95.
Bytes EncodedByTheCodecCore(const std::vector<uint8_t>& rgb, int width, int height) {
  // open_memstream allocates this buffer and may move it as it grows, so it belongs to the caller,
  // who must release it with free.
  char* buffer = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&buffer, &size);
  codec::JpegEncoder encoder;
  // The && chain stops at the first step that fails; the row loop and Finish are then skipped as
  // well.
  bool ok = encoder.Create() && encoder.Start(memory, width, height, codec::JpegColor::Rgb, 95);
  for (int y = 0; ok && y < height; ++y) ok = encoder.WriteRow(rgb.data() + 3 * static_cast<size_t>(width) * y);
  ok = ok && encoder.Finish();
  // buffer and size are up to date only after a flush or close, so the stream is closed after
  // Finish and before the bytes are copied.
  std::fclose(memory);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return ok ? bytes : Bytes{};
}

TEST(TessalHostJpeg, AJpegOutputIsWhatTheCodecCoreEncodes) {
  test::TempFolder dir;
  const std::string out = dir.File("out.jpg");
  const ProcessResult r = Host({"MirrorHorizontal", test::PhotoPath("coffee.png"), out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const test::Photo photo = test::LoadPhoto("coffee.png");
  std::vector<uint8_t> mirrored;
  const size_t row = 3 * static_cast<size_t>(photo.width);
  // Builds the flipped picture from the last row up. JPEG is lossy, so the files can be equal byte
  // for byte only if both encoders get the same rows and settings.
  for (int y = photo.height - 1; y >= 0; --y)
    mirrored.insert(mirrored.end(), photo.rgb.begin() + static_cast<long>(row * y),
                    photo.rgb.begin() + static_cast<long>(row * (y + 1)));
  const Bytes expected = EncodedByTheCodecCore(mirrored, photo.width, photo.height);
  // EncodedByTheCodecCore returns nothing on failure, which must not pass as a match with an empty
  // output.
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(test::ReadBytes(out) == expected);
}

} // namespace
} // namespace host
} // namespace tessal
