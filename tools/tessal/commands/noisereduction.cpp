// The noise-reduction commands: doNoiseReduction file to file inside the
// plug-in (it reads IN and writes OUT as TIFF, adding ".tif" when missing),
// the plug-in's exported main, handed the words that follow as its command
// line, and the library's buffer functions: colour and grey correction,
// number imprinting and the row scaler, whole images at once or row by row
// through each of its job functions. Host images are
// 8-bit; the 16-bit buffer functions get every sample times 257 and give
// back the high bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "tessal.h"
#include "tessal/ArgumentChecks.h"
#include "tessal/Commands.h"
#include "tessal/ImageFiles.h"
#include "tessal/Library.h"
#include "tessal/Messages.h"

namespace tessal {
namespace host {
namespace {

int RunDoNoiseReduction(const Invocation& call) {
  if (call.args.size() != 3) return UsageError("doNoiseReduction takes -L, -M or -H, then IN and OUT");
  // Copies, because the entry point takes pointers to writable characters, which the const
  // arguments do not give.
  std::string mode = call.args[0], in = call.args[1], out = call.args[2];
  if (mode != "-L" && mode != "-M" && mode != "-H")
    return UsageError("the strength is -L, -M or -H, not " + mode);
  if (int status = CheckOutputPath(out, {in})) return status;
  decltype(&doNoiseReduction) function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  // The entry point wants the mode last, though the command line has it first.
  const int result = function(&in[0], &out[0], &mode[0]);
  if (result != 0) return Fail("doNoiseReduction failed with result " + std::to_string(result));
  return kExitSuccess;
}

// No checks of its own: the words go to the tool as they are, and the tool
// answers a wrong call with its usage text.
int RunNoiseReductionMain(const Invocation& call) {
  TessalNoiseReductionMain function = nullptr;
  if (!call.Resolve(&function)) return kExitFailure;
  std::vector<std::string> words = call.args;
  // A main expects the program's name as word 0. It has to go in before the pointers below are
  // taken, since inserting moves the strings.
  words.insert(words.begin(), call.name);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  // The closing null is not counted in argc: -L a b gives argc 4 and five pointers.
  argv.push_back(nullptr);
  const int result = function(static_cast<int>(words.size()), argv.data());
  if (result != 0) return Fail("main failed with result " + std::to_string(result));
  return kExitSuccess;
}

const CommandRegistration kNoiseReductionCommands({
    {"doNoiseReduction", "-L|-M|-H IN OUT", "noise reduced, little, medium or aggressive, written as TIFF",
     RunDoNoiseReduction},
    {"main", "[-L|-M|-H IN OUT]", "the noise-reduction tool's own command line", RunNoiseReductionMain},
});

// WIDTH HEIGHT MODE IN OUT.
struct ScaleCall {
  int width = 0, height = 0, mode = 0;
  std::string in, out;
};

int ParseScaleCall(const Invocation& call, ScaleCall* s) {
  if (call.args.size() != 5) return UsageError(std::string(call.name) + " takes WIDTH, HEIGHT, MODE, IN and OUT");
  // Arguments 0, 1 and 2 go to width, height and mode; the mode's value is not limited here.
  for (int i = 0; i < 3; ++i) {
    int* value = i == 0 ? &s->width : i == 1 ? &s->height : &s->mode;
    if (!ParseInt(call.args[i], value)) return UsageError("not an integer: " + call.args[i]);
  }
  // Stream hands these to the row scaler as short, whose largest value is 32767; the whole-image
  // commands keep the same limit.
  if (s->width < 1 || s->height < 1 || s->width > 32767 || s->height > 32767)
    return UsageError("the output size must be 1 to 32767 pixels a side");
  s->in = call.args[3];
  s->out = call.args[4];
  return CheckImageOutput(s->out, {s->in});
}

std::vector<uint16_t> Widened(const std::vector<uint8_t>& pixels) {
  std::vector<uint16_t> wide(pixels.size());
  // 257 is 0x0101, so the byte is repeated in both halves: 0x80 becomes 0x8080, and 255 becomes
  // 65535, full scale in both widths.
  for (size_t i = 0; i < pixels.size(); ++i) wide[i] = uint16_t(pixels[i] * 257);
  return wide;
}

std::vector<uint8_t> HighBytes(const std::vector<uint16_t>& wide) {
  std::vector<uint8_t> pixels(wide.size());
  // Undoes Widened exactly for untouched samples, 0x8080 back to 0x80. Between those values it
  // cuts down and does not round: 0x80FF also gives 0x80.
  for (size_t i = 0; i < wide.size(); ++i) pixels[i] = uint8_t(wide[i] >> 8);
  return pixels;
}

// The job functions of one sample width, resolved by name.
template <typename Sample>
struct RowScaler {
  // Takes input width, height and channels, the mode, then output width and height; anything but 0
  // means refused.
  short (*begin)(short, short, short, short, short, short) = nullptr;
  // Takes the next input row and answers how many output rows are now ready, which may be none or
  // several.
  short (*send)(Sample*) = nullptr;
  // Does the same, and also stores how many of the following input rows may be left out.
  short (*sendSelected)(Sample*, short*) = nullptr;
  // Points at the next ready row, or is null; Stream copies from it at once, before the job goes
  // on.
  Sample* (*get)() = nullptr;
  void (*copy)(Sample*) = nullptr;
  void (*end)() = nullptr;

  // Looks up the six names with the suffix, empty for 8-bit jobs and "16" for 16-bit ones. The &&
  // chain stops at the first missing name, so one message is printed, and the scaler may be used
  // only when this returns true.
  bool Resolve(Library* library, const std::string& suffix) {
    const auto find = [&](auto* function, const char* name) {
      *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(library->Resolve((name + suffix).c_str()));
      return *function != nullptr;
    };
    return find(&begin, "TZ_Scale_Image_Begin") && find(&send, "TZ_Scale_Send_Row") &&
           find(&sendSelected, "TZ_Scale_Send_Selected_Row") && find(&get, "TZ_Scale_Get_Row") &&
           find(&copy, "TZ_Scale_Copy_Row") && find(&end, "TZ_Scale_Image_End");
  }
};

// Selected changes how rows are sent, not how they are fetched: its output rows come through get.
enum class Delivery { Get, Copy, Selected };

// Streams the image through the job: every input row in order (or, with
// Selected, only the rows the scaler asks for), every output row fetched.
template <typename Sample>
bool Stream(const RowScaler<Sample>& s, Delivery delivery, std::vector<Sample>& in, int iw, int ih,
            int channels, const ScaleCall& c, std::vector<Sample>* out) {
  if (s.begin(short(iw), short(ih), short(channels), short(c.mode), short(c.width), short(c.height)) != 0)
    return false;
  // Counted in samples, not bytes, as the pointers below are Sample pointers: 100 RGB pixels are
  // 300 samples at either width.
  const size_t in_row = size_t(iw) * channels, out_row = size_t(c.width) * channels;
  out->assign(out_row * c.height, 0);
  size_t rows = 0;
  for (int y = 0; y < ih; ++y) {
    short skip = 0;
    Sample* row = in.data() + size_t(y) * in_row;
    const int ready = delivery == Delivery::Selected ? s.sendSelected(row, &skip) : s.send(row);
    // Enlarging can make several rows ready at once, and shrinking can leave none. The second test
    // stops at the last row of out, whatever count was announced.
    for (int n = 0; n < ready && rows < size_t(c.height); ++n, ++rows) {
      Sample* dest = out->data() + rows * out_row;
      if (delivery == Delivery::Copy) {
        s.copy(dest);
      } else if (const Sample* got = s.get()) {
        std::copy(got, got + out_row, dest);
      }
    }
    // The loop's own ++y still follows: a skip of 2 at row 4 goes on with row 7. Plain send leaves
    // skip at 0.
    y += skip;
  }
  s.end();
  // Too few output rows count as a failure, like a refused begin.
  return rows == size_t(c.height);
}

template <typename Sample>
int RunStreamed(const Invocation& call, Delivery delivery) {
  ScaleCall c;
  if (int status = ParseScaleCall(call, &c)) return status;
  RowScaler<Sample> scaler;
  // All six job functions are needed, so this goes to the library and not to call.Resolve, which
  // finds only the command's own name.
  if (!scaler.Resolve(call.library, sizeof(Sample) == 1 ? "" : "16")) return kExitFailure;
  HostImage image;
  if (int status = ReadImageFile(c.in, &image)) return status;
  HostImage result;
  result.width = c.width;
  result.height = c.height;
  // An alpha channel, if present, is scaled along with the colours.
  result.channels = image.channels;
  bool done;
  // The branch for the other width is dropped at compile time; a plain if would not compile, as
  // pixels holds bytes and Stream wants vectors of Sample.
  if constexpr (sizeof(Sample) == 1) {
    done = Stream(scaler, delivery, image.pixels, image.width, image.height, image.channels, c, &result.pixels);
  } else {
    std::vector<uint16_t> wide = Widened(image.pixels), scaled;
    done = Stream(scaler, delivery, wide, image.width, image.height, image.channels, c, &scaled);
    result.pixels = HighBytes(scaled);
  }
  if (!done) return Fail(std::string(call.name) + ": the row scaler refused the sizes");
  return WriteImageFile(c.out, result);
}

template <typename Sample>
int RunWholeImage(const Invocation& call) {
  ScaleCall c;
  if (int status = ParseScaleCall(call, &c)) return status;
  using Scale = int (*)(Sample*, int, int, int, int, Sample*, int, int);
  Scale scale = nullptr;
  if (!call.Resolve(&scale)) return kExitFailure;
  HostImage image;
  if (int status = ReadImageFile(c.in, &image)) return status;
  HostImage result;
  result.width = c.width;
  result.height = c.height;
  result.channels = image.channels;
  // The first factor is made size_t so that the product does not overflow int: 32767 x 32767 x 4
  // is about 4.29 billion.
  const size_t samples = size_t(c.width) * c.height * image.channels;
  int status;
  if constexpr (sizeof(Sample) == 1) {
    result.pixels.assign(samples, 0);
    status = scale(image.pixels.data(), image.width, image.height, image.channels, c.mode, result.pixels.data(),
                   c.width, c.height);
  } else {
    std::vector<uint16_t> wide = Widened(image.pixels), scaled(samples);
    status = scale(wide.data(), image.width, image.height, image.channels, c.mode, scaled.data(), c.width,
                   c.height);
    result.pixels = HighBytes(scaled);
  }
  if (status != 0) return Fail(std::string(call.name) + ": the row scaler refused the sizes");
  return WriteImageFile(c.out, result);
}

// The pixels of one plane kind: R, G, B (alpha dropped) or grey, the dust
// library's weighting 77, 150, 29 over 256.
std::vector<uint8_t> RgbOf(const HostImage& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(image.width) * image.height * 3);
  // Steps pixel by pixel over 3 or 4 samples and takes the first three, so alpha is passed over.
  for (size_t at = 0; at < image.pixels.size(); at += image.channels)
    rgb.insert(rgb.end(), image.pixels.begin() + at, image.pixels.begin() + at + 3);
  return rgb;
}

std::vector<uint8_t> GreyOf(const HostImage& image) {
  std::vector<uint8_t> grey;
  grey.reserve(size_t(image.width) * image.height);
  // The weights add up to 256, so 255, 255, 255 stays 255; pure red gives 77 * 255 >> 8 = 76.
  for (size_t at = 0; at < image.pixels.size(); at += image.channels)
    grey.push_back(uint8_t((77 * image.pixels[at] + 150 * image.pixels[at + 1] + 29 * image.pixels[at + 2]) >> 8));
  return grey;
}

// An RGB image from R, G, B samples, or from grey ones repeated.
HostImage ImageOf(int width, int height, const std::vector<uint8_t>& samples, bool grey) {
  HostImage image;
  image.width = width;
  image.height = height;
  image.channels = 3;
  // Grey samples come one per pixel and are written three times, so 7 becomes 7, 7, 7.
  if (!grey) {
    image.pixels = samples;
    return image;
  }
  image.pixels.reserve(samples.size() * 3);
  for (uint8_t v : samples) image.pixels.insert(image.pixels.end(), {v, v, v});
  return image;
}

// Runs an in-place buffer function on IN's pixels (grey or RGB, at 8 bits or
// widened to 16) and writes the result to OUT.
template <typename Sample, typename Call>
int RunOnBuffer(const std::string& in, const std::string& out, bool grey, Call call) {
  HostImage image;
  if (int status = ReadImageFile(in, &image)) return status;
  // The buffer holds one sample per pixel for grey and three otherwise, with no row padding, so
  // the function called must be of the matching kind.
  std::vector<uint8_t> samples = grey ? GreyOf(image) : RgbOf(image);
  if constexpr (sizeof(Sample) == 1) {
    call(image.width, image.height, samples.data());
  } else {
    std::vector<uint16_t> wide = Widened(samples);
    call(image.width, image.height, wide.data());
    samples = HighBytes(wide);
  }
  // OUT gets an RGB image even when the samples are grey or IN had alpha.
  return WriteImageFile(out, ImageOf(image.width, image.height, samples, grey));
}

// IN OUT.
template <typename Sample, bool kGrey>
int RunCorrection(const Invocation& call) {
  if (call.args.size() != 2) return UsageError(std::string(call.name) + " takes IN and OUT");
  const std::string &in = call.args[0], &out = call.args[1];
  if (int status = CheckImageOutput(out, {in})) return status;
  void (*correct)(int, int, Sample*) = nullptr;
  if (!call.Resolve(&correct)) return kExitFailure;
  // The pointer already takes width, height and data in the order RunOnBuffer passes them, so it
  // needs no lambda.
  return RunOnBuffer<Sample>(in, out, kGrey, correct);
}

// NUMBER SIZE IN OUT.
template <typename Sample, bool kGrey>
int RunImprint(const Invocation& call) {
  if (call.args.size() != 4) return UsageError(std::string(call.name) + " takes NUMBER, SIZE, IN and OUT");
  int number = 0, size = 0;
  if (!ParseInt(call.args[0], &number)) return UsageError("not an integer: " + call.args[0]);
  if (!ParseInt(call.args[1], &size)) return UsageError("not an integer: " + call.args[1]);
  const std::string &in = call.args[2], &out = call.args[3];
  if (int status = CheckImageOutput(out, {in})) return status;
  void (*imprint)(int, int, int, int, Sample*) = nullptr;
  if (!call.Resolve(&imprint)) return kExitFailure;
  // NUMBER and SIZE are bound here, leaving the three arguments that RunOnBuffer supplies.
  return RunOnBuffer<Sample>(in, out, kGrey, [&](int width, int height, Sample* data) {
    imprint(number, size, width, height, data);
  });
}

// Each of these fixes a sample width and a delivery; beyond that the command's name only appears
// in messages, since RowScaler finds the functions by itself.
int RunGetRows8(const Invocation& call) { return RunStreamed<uint8_t>(call, Delivery::Get); }
int RunCopyRows8(const Invocation& call) { return RunStreamed<uint8_t>(call, Delivery::Copy); }
int RunSelectedRows8(const Invocation& call) { return RunStreamed<uint8_t>(call, Delivery::Selected); }
int RunGetRows16(const Invocation& call) { return RunStreamed<uint16_t>(call, Delivery::Get); }
int RunCopyRows16(const Invocation& call) { return RunStreamed<uint16_t>(call, Delivery::Copy); }
int RunSelectedRows16(const Invocation& call) { return RunStreamed<uint16_t>(call, Delivery::Selected); }

constexpr char kScaleArguments[] = "WIDTH HEIGHT MODE IN OUT";

// The sample type and grey flag in an entry must match the exported name beside it: the address is
// found by name alone and then called through the type chosen here. The TZ_Scale commands share
// runners, as one job needs begin, send, fetch and end together.
const CommandRegistration kBufferCommands({
    {"ColorCorrect8", "IN OUT", "colour correction through the fixed colour mesh", RunCorrection<uint8_t, false>},
    {"ColorCorrect16", "IN OUT", "ColorCorrect8 on 16-bit samples", RunCorrection<uint16_t, false>},
    {"ColorCorrectGray8", "IN OUT", "the image in grey through the fixed grey map", RunCorrection<uint8_t, true>},
    {"ColorCorrectGray16", "IN OUT", "ColorCorrectGray8 on 16-bit samples", RunCorrection<uint16_t, true>},
    {"ImprintNumberColor8", "NUMBER SIZE IN OUT", "stamps NUMBER top left in green, SIZE 0 small digits",
     RunImprint<uint8_t, false>},
    {"ImprintNumberColor16", "NUMBER SIZE IN OUT", "ImprintNumberColor8 on 16-bit samples", RunImprint<uint16_t, false>},
    {"ImprintNumberGray8", "NUMBER SIZE IN OUT", "the image in grey, NUMBER stamped top left in white",
     RunImprint<uint8_t, true>},
    {"ImprintNumberGray16", "NUMBER SIZE IN OUT", "ImprintNumberGray8 on 16-bit samples", RunImprint<uint16_t, true>},
    {"ScaleImage8", kScaleArguments, "scales to WIDTH x HEIGHT: MODE 0 nearest, 1 bilinear, else area where it shrinks",
     RunWholeImage<uint8_t>},
    {"ScaleImage16", kScaleArguments, "ScaleImage8 on 16-bit samples", RunWholeImage<uint16_t>},
    {"TZ_Scale_Image_Begin", kScaleArguments, "ScaleImage8 row by row: send, get", RunGetRows8},
    {"TZ_Scale_Send_Row", kScaleArguments, "ScaleImage8 row by row: send, get", RunGetRows8},
    {"TZ_Scale_Get_Row", kScaleArguments, "ScaleImage8 row by row: send, get", RunGetRows8},
    {"TZ_Scale_Image_End", kScaleArguments, "ScaleImage8 row by row: send, get", RunGetRows8},
    {"TZ_Scale_Copy_Row", kScaleArguments, "ScaleImage8 row by row: send, copy", RunCopyRows8},
    {"TZ_Scale_Send_Selected_Row", kScaleArguments, "ScaleImage8 row by row, sending only the rows it needs",
     RunSelectedRows8},
    {"TZ_Scale_Image_Begin16", kScaleArguments, "ScaleImage16 row by row: send, get", RunGetRows16},
    {"TZ_Scale_Send_Row16", kScaleArguments, "ScaleImage16 row by row: send, get", RunGetRows16},
    {"TZ_Scale_Get_Row16", kScaleArguments, "ScaleImage16 row by row: send, get", RunGetRows16},
    {"TZ_Scale_Image_End16", kScaleArguments, "ScaleImage16 row by row: send, get", RunGetRows16},
    {"TZ_Scale_Copy_Row16", kScaleArguments, "ScaleImage16 row by row: send, copy", RunCopyRows16},
    {"TZ_Scale_Send_Selected_Row16", kScaleArguments, "ScaleImage16 row by row, sending only the rows it needs",
     RunSelectedRows16},
});

} // namespace
} // namespace host
} // namespace tessal
