// The only file that includes png.h. Each function that enters libpng arms
// the jump buffer first and keeps no C++ object with a destructor in its
// frame, so the longjmp of an error skips nothing that needs cleaning up.
#include "codec/PngCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace tessal {
namespace codec {
namespace {

constexpr double kMetresPerInch = 0.0254;

// Lives in the state beside the libpng objects, not inside them, so Message can still return the
// text after Release has destroyed them.
struct Trap {
  char message[160];
};

// libpng requires that its error handler does not return, so this one leaves by the jump. The text
// is copied first, cut to 159 characters, because libpng may have built it in a stack frame that
// the jump discards.
void TrapError(png_structp png, png_const_charp text) {
  Trap* trap = static_cast<Trap*>(png_get_error_ptr(png));
  std::snprintf(trap->message, sizeof trap->message, "%s", text);
  png_longjmp(png, 1);
}

// Warnings (a bad ancillary chunk, say) do not stop decoding and print
// nothing.
void IgnoreWarning(png_structp, png_const_charp) {}

// 0 marks a colour type that is not handled, such as an unexpanded palette; ReadHeader turns it
// into a refusal.
int ChannelsOf(int colorType) {
  switch (colorType) {
  case PNG_COLOR_TYPE_GRAY: return 1;
  case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
  case PNG_COLOR_TYPE_RGB: return 3;
  case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
  default: return 0;
  }
}

int ColorTypeOf(int channels) {
  switch (channels) {
  case 1: return PNG_COLOR_TYPE_GRAY;
  case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
  case 3: return PNG_COLOR_TYPE_RGB;
  default: return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

} // namespace

struct PngDecoderState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Trap trap{};
};

struct PngEncoderState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Trap trap{};
};

namespace {

// May be called repeatedly: the null pointer marks the objects as gone, and the calls that follow
// ReadHeader or Start test it before entering libpng. The message is left alone.
void Release(PngDecoderState* s) {
  if (s->png != nullptr) png_destroy_read_struct(&s->png, &s->info, nullptr);
  s->png = nullptr;
  s->info = nullptr;
}

void Release(PngEncoderState* s) {
  if (s->png != nullptr) png_destroy_write_struct(&s->png, &s->info);
  s->png = nullptr;
  s->info = nullptr;
}

// Fresh library objects in `s`, through libpng's read or write creator;
// false, with nothing held, when memory is short. The caller arms the jump
// buffer next: setjmp must run in the frame that calls libpng.
template <typename State>
bool CreateObjects(State* s, png_structp (*create)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr)) {
  // Drops what an earlier, unfinished file left behind, so one decoder or encoder can be started
  // again.
  Release(s);
  s->trap.message[0] = '\0';
  s->png = create(PNG_LIBPNG_VER_STRING, &s->trap, TrapError, IgnoreWarning);
  if (s->png == nullptr) return false;
  s->info = png_create_info_struct(s->png);
  if (s->info != nullptr) return true;
  Release(s);
  return false;
}

double DotsPerInch(png_uint_32 perMetre) { return perMetre * kMetresPerInch; }

png_uint_32 PerMetre(double dotsPerInch) {
  // Rounds to the nearest whole number: 300 dots per inch give 11811.02 + 0.5, stored as 11811.
  // Zero, negative, NaN and oversized values fail the range test and become 0, which Start takes
  // as no physical size; the test also keeps the cast within range.
  const double v = dotsPerInch / kMetresPerInch + 0.5;
  return v >= 1 && v < 4294967295.0 ? static_cast<png_uint_32>(v) : 0;
}

} // namespace

PngDecoder::PngDecoder() : state_(new PngDecoderState()) {}

PngDecoder::~PngDecoder() {
  Release(state_);
  delete state_;
}

bool PngDecoder::ReadHeader(FILE* fp) {
  PngDecoderState* const s = state_;
  if (!CreateObjects(s, png_create_read_struct)) return false;
  // setjmp gives 0 when it arms the buffer and 1 when TrapError jumps back here. s is not changed
  // in between, so it still has a defined value after the jump.
  if (setjmp(png_jmpbuf(s->png)) != 0) {
    Release(s);
    return false;
  }
  png_init_io(s->png, fp);
  png_read_info(s->png, s->info);
  // Transformations have to be requested after png_read_info and before png_read_update_info. Only
  // after the latter do the getters below describe the expanded rows: a palette file with
  // transparency then reports 4 channels of 8 bits.
  png_set_expand(s->png);
  png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  info_.width = png_get_image_width(s->png, s->info);
  info_.height = png_get_image_height(s->png, s->info);
  info_.channels = ChannelsOf(png_get_color_type(s->png, s->info));
  info_.bitDepth = png_get_bit_depth(s->png, s->info);
  png_uint_32 xPerMetre = 0, yPerMetre = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  // Without a pHYs chunk this leaves the three variables as initialised, so the unit stays unknown
  // and both resolutions become 0. A chunk that gives only an aspect ratio ends the same way.
  png_get_pHYs(s->png, s->info, &xPerMetre, &yPerMetre, &unit);
  const bool metric = unit == PNG_RESOLUTION_METER;
  info_.xDotsPerInch = metric ? DotsPerInch(xPerMetre) : 0;
  info_.yDotsPerInch = metric ? DotsPerInch(yPerMetre) : 0;
  if (info_.channels == 0 || (info_.bitDepth != 8 && info_.bitDepth != 16)) {
    std::snprintf(s->trap.message, sizeof s->trap.message, "unsupported PNG layout");
    Release(s);
    return false;
  }
  return true;
}

bool PngDecoder::ReadImage(unsigned char* pixels, size_t rowBytes) {
  PngDecoderState* const s = state_;
  if (s->png == nullptr) return false;
  // Gives 7 for an interlaced image and 1 for any other.
  const int passes = png_set_interlace_handling(s->png);
  if (setjmp(png_jmpbuf(s->png)) != 0) {
    Release(s);
    return false;
  }
  // Each pass writes only its own pixels and leaves the others in place, so all passes must get
  // the same rows; an interlaced image is complete only after the last pass.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < info_.height; ++y)
      png_read_row(s->png, pixels + y * rowBytes, nullptr);
  // Reads the chunks behind the image data. An error there fails the call even though all the rows
  // have been delivered.
  png_read_end(s->png, nullptr);
  Release(s);
  return true;
}

const char* PngDecoder::Message() const { return state_->trap.message; }

PngEncoder::PngEncoder() : state_(new PngEncoderState()) {}

PngEncoder::~PngEncoder() {
  Release(state_);
  delete state_;
}

bool PngEncoder::Start(FILE* fp, const PngImageInfo& info) {
  PngEncoderState* const s = state_;
  if (!CreateObjects(s, png_create_write_struct)) return false;
  if (setjmp(png_jmpbuf(s->png)) != 0) {
    Release(s);
    return false;
  }
  png_init_io(s->png, fp);
  png_set_IHDR(s->png, s->info, info.width, info.height, info.bitDepth, ColorTypeOf(info.channels),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const png_uint_32 xPerMetre = PerMetre(info.xDotsPerInch);
  const png_uint_32 yPerMetre = PerMetre(info.yDotsPerInch);
  // The chunk holds both axes or is left out, so one unusable resolution drops the other too. It
  // must be set before png_write_info, which writes the chunks that precede the image data.
  if (xPerMetre != 0 && yPerMetre != 0)
    png_set_pHYs(s->png, s->info, xPerMetre, yPerMetre, PNG_RESOLUTION_METER);
  png_write_info(s->png, s->info);
  return true;
}

bool PngEncoder::WriteRow(const unsigned char* row) {
  PngEncoderState* const s = state_;
  if (s->png == nullptr) return false;
  // The buffer armed by Start belongs to a frame that has returned, and jumping to it would be
  // undefined, so each row arms its own. After a failure the objects are gone and later calls
  // return false at the test above.
  if (setjmp(png_jmpbuf(s->png)) != 0) {
    Release(s);
    return false;
  }
  png_write_row(s->png, row);
  return true;
}

bool PngEncoder::Finish() {
  PngEncoderState* const s = state_;
  if (s->png == nullptr) return false;
  if (setjmp(png_jmpbuf(s->png)) != 0) {
    Release(s);
    return false;
  }
  png_write_end(s->png, nullptr);
  Release(s);
  return true;
}

const char* PngEncoder::Message() const { return state_->trap.message; }

} // namespace codec
} // namespace tessal
