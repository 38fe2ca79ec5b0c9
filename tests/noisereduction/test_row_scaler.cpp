// The streaming row scaler as the host and the red-eye code drive it: through
// the names libtessal.so exports, row by row, and whole images at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bundle/Bundle.h"
#include "noisereduction/AreaAverageKernels.h"
#include "noisereduction/ExactDivision.h"
#include "noisereduction/RowScaler.h"
#include "noisereduction/RowScalerReference.h"

namespace tessal {
namespace noisereduction {
namespace {

using test::ReferenceScale;

// The 8-bit or 16-bit half of the scaler, resolved by name.
template <typename Sample>
struct Scaler {
  using Row = Sample*;
  // Takes input width, input height, samples per pixel, mode, output width and output height. It
  // returns 0 when the job is accepted and -1 when the sizes are refused.
  short (*begin)(short, short, short, short, short, short);
  // Feeds one input row and returns how many output rows became ready, which may be 0 or more than
  // 1.
  short (*send)(Row);
  // Works as send does and also stores how many of the next input rows may be left out without
  // affecting an output row.
  short (*sendSelected)(Row, short*);
  // Hands out the next announced row, or null when none is left. The tests read or copy the row
  // before the job ends and do not free it.
  Row (*get)();
  void (*copy)(Row);
  void (*end)();
  // The order is input image, its width and height, samples per pixel, mode, output image, its
  // width and height. The sizes are int here but short in begin, so they have to be checked before
  // they are narrowed.
  int (*scaleImage)(Row, int, int, int, int, Row, int, int);
};

// The gtest ASSERT macros need a function returning void, so the pointer comes back through f. A
// failed lookup ends just this helper: the caller goes on to the next name and the missing entry
// stays null.
template <typename F>
void Resolve(const platform::Bundle& bundle, F& f, const std::string& name) {
  f = bundle.ResolveAs<F>(name.c_str());
  ASSERT_NE(f, nullptr) << name;
}

template <typename Sample>
Scaler<Sample> ResolveScaler(const platform::Bundle& bundle) {
  // For example, the send function is TZ_Scale_Send_Row for uint8_t and TZ_Scale_Send_Row16 for
  // uint16_t.
  const std::string suffix = sizeof(Sample) == 1 ? "" : "16";
  Scaler<Sample> s{};
  Resolve(bundle, s.begin, "TZ_Scale_Image_Begin" + suffix);
  Resolve(bundle, s.send, "TZ_Scale_Send_Row" + suffix);
  Resolve(bundle, s.sendSelected, "TZ_Scale_Send_Selected_Row" + suffix);
  Resolve(bundle, s.get, "TZ_Scale_Get_Row" + suffix);
  Resolve(bundle, s.copy, "TZ_Scale_Copy_Row" + suffix);
  Resolve(bundle, s.end, "TZ_Scale_Image_End" + suffix);
  // The whole-image names break the suffix pattern, since the 8-bit one ends in 8, so both are
  // spelled out.
  Resolve(bundle, s.scaleImage, sizeof(Sample) == 1 ? "ScaleImage8" : "ScaleImage16");
  return s;
}

const platform::Bundle& Plugin() {
  // The function-local static loads the plug-in on first use and keeps it for the rest of the run,
  // because the tables in TheScaler hold pointers into it.
  static const platform::Bundle bundle(TESSAL_PLUGIN_PATH);
  return bundle;
}

template <typename Sample>
const Scaler<Sample>& TheScaler() {
  // Each sample type gets its own static table, filled once. A name that fails to resolve is
  // therefore reported in whichever test asks first, not in each later one.
  static const Scaler<Sample> scaler = ResolveScaler<Sample>(Plugin());
  return scaler;
}

// What one streamed job gave: each send call's count and every output row.
template <typename Sample>
struct Streamed {
  // One entry per input row; 0 means that sending the row made no output row ready.
  std::vector<int> counts;
  std::vector<Sample> rows;
  // The result of begin. When it is not 0, counts and rows stay empty.
  int begin = 0;
};

enum class Delivery { Get, Copy };

// Runs one whole job and takes the announced rows straight after each send, so counts records the
// schedule and rows the image. A refused begin returns early without calling end, as no job was
// started.
template <typename Sample>
Streamed<Sample> Stream(const std::vector<Sample>& in, int iw, int ih, int bytes, int mode, int ow, int oh,
                        Delivery delivery = Delivery::Get) {
  const Scaler<Sample>& s = TheScaler<Sample>();
  Streamed<Sample> result;
  result.begin = s.begin(short(iw), short(ih), short(bytes), short(mode), short(ow), short(oh));
  if (result.begin != 0) return result;
  // Despite its name, bytes counts samples per pixel: the pointer steps in units of Sample, so a
  // 16-bit row holds ow * bytes samples and twice as many bytes.
  const size_t out_row = size_t(ow) * bytes;
  // The exported send takes a non-const pointer, so the rows are sent from a private copy of the
  // input.
  std::vector<Sample> row(in.begin(), in.end());
  for (int y = 0; y < ih; ++y) {
    const int n = s.send(row.data() + size_t(y) * iw * bytes);
    result.counts.push_back(n);
    for (int i = 0; i < n; ++i) {
      if (delivery == Delivery::Get) {
        const Sample* out = s.get();
        EXPECT_NE(out, nullptr);
        // EXPECT_NE does not stop the function, so a null row has to be kept out of the insert.
        if (out) result.rows.insert(result.rows.end(), out, out + out_row);
      } else {
        std::vector<Sample> copy(out_row);
        s.copy(copy.data());
        result.rows.insert(result.rows.end(), copy.begin(), copy.end());
      }
    }
  }
  s.end();
  return result;
}

// The scaler on one grey row (8-bit): the output row.
std::vector<int> OneRow(const std::vector<int>& in, int mode, int ow) {
  const std::vector<uint8_t> row(in.begin(), in.end());
  // With one input row and one output row, the collected rows are exactly the ow output samples.
  const Streamed<uint8_t> r = Stream(row, int(row.size()), 1, 1, mode, ow, 1);
  return std::vector<int>(r.rows.begin(), r.rows.end());
}

// A grey column of one value per row (8-bit): the send counts and the output
// column.
Streamed<uint8_t> OneColumn(const std::vector<int>& in, int mode, int oh) {
  const std::vector<uint8_t> column(in.begin(), in.end());
  return Stream(column, 1, int(column.size()), 1, mode, 1, oh);
}

TEST(RowScalerTest, EveryFunctionResolvesByName) {
  ASSERT_TRUE(Plugin().IsLoaded()) << Plugin().Error();
  TheScaler<uint8_t>();
  TheScaler<uint16_t>();
}

struct RowCase {
  const char* what;
  std::vector<int> in;
  // Mode 0 picks the nearest sample and mode 1 interpolates. Modes -1 and 7 average when the size
  // shrinks; when it grows, -1 gives the bilinear values, as the last row case shows.
  int mode, ow;
  std::vector<int> out;
};

TEST(RowScalerTest, HorizontalPassGivesTheGoldenRows) {
  // Bilinear output x sits at x * (iw - 1) / (ow - 1), so 3 to 5 steps by half a pixel. Nearest
  // takes column (2x + 1) * iw / (2 * ow), rounded down: 4 to 2 gives 1 and 3. In area 3 to 2 each
  // output covers one and a half pixels: (10 + 20 / 2) / 1.5 is 13.33, which goes up to 14, toward
  // the last sample covered.
  const RowCase cases[] = {
      {"area 4 to 2", {10, 20, 30, 40}, -1, 2, {15, 35}},
      {"area 3 to 2, rounded toward the ends", {10, 20, 30}, -1, 2, {14, 27}},
      {"area to one pixel", {10, 20, 40}, 7, 1, {24}},
      {"bilinear 3 to 5", {0, 100, 200}, 1, 5, {0, 50, 100, 150, 200}},
      {"bilinear rounds down", {0, 1}, 1, 3, {0, 0, 1}},
      {"bilinear ends on the last pixel", {9, 3, 250, 17}, 1, 7, {9, 6, 3, 126, 250, 133, 17}},
      {"bilinear one pixel stretched", {77}, 1, 4, {77, 77, 77, 77}},
      {"bilinear shrinking", {0, 90, 180, 255}, 1, 3, {0, 135, 255}},
      {"nearest 3 to 5: columns 0 0 1 2 2", {1, 2, 3}, 0, 5, {1, 1, 2, 3, 3}},
      {"nearest 4 to 2: columns 1 3", {1, 2, 3, 4}, 0, 2, {2, 4}},
      {"growing under mode -1 is bilinear", {0, 100, 200}, -1, 5, {0, 50, 100, 150, 200}},
  };
  for (const RowCase& c : cases) EXPECT_EQ(OneRow(c.in, c.mode, c.ow), c.out) << c.what;
}

struct ColumnCase {
  const char* what;
  std::vector<int> in;
  int mode, oh;
  std::vector<int> counts, out;
};

TEST(RowScalerTest, VerticalScheduleAndRowsAreTheGoldenOnes) {
  // The counts show when a row becomes ready. Bilinear 3 to 5 needs input positions 0, 0.5, 1, 1.5
  // and 2, hence 1, 2, 2. Area 4 to 2 announces its first average with the third row, although the
  // second completes it, while area 3 to 2 announces it with the second row, which both outputs
  // share.
  const ColumnCase cases[] = {
      {"nearest 3 to 4", {10, 20, 30}, 0, 4, {1, 2, 1}, {10, 20, 20, 30}},
      {"nearest 4 to 2 uses rows 1 and 3", {10, 20, 30, 40}, 0, 2, {0, 1, 0, 1}, {20, 40}},
      {"bilinear 3 to 5", {10, 21, 40}, 1, 5, {1, 2, 2}, {10, 15, 21, 30, 40}},
      {"bilinear from one row", {66}, 1, 3, {3}, {66, 66, 66}},
      {"bilinear shrinking 5 to 3", {0, 10, 20, 30, 40}, 1, 3, {1, 0, 1, 0, 1}, {0, 20, 40}},
      {"bilinear to one row keeps the first", {5, 6, 7}, 1, 1, {1, 0, 0}, {5}},
      {"area to one row", {10, 20, 30}, -1, 1, {0, 0, 1}, {20}},
      {"area to one row rounds toward the last", {10, 20, 40}, -1, 1, {0, 0, 1}, {24}},
      {"area 4 to 2", {10, 20, 30, 40}, 7, 2, {0, 0, 1, 1}, {15, 35}},
      {"area 3 to 2", {10, 20, 30}, -1, 2, {0, 1, 1}, {14, 27}},
  };
  for (const ColumnCase& c : cases) {
    const Streamed<uint8_t> r = OneColumn(c.in, c.mode, c.oh);
    EXPECT_EQ(r.counts, c.counts) << c.what;
    EXPECT_EQ(std::vector<int>(r.rows.begin(), r.rows.end()), c.out) << c.what;
  }
}

TEST(RowScalerTest, SixteenBitSamplesUseTheSameFormulasInFinerSteps) {
  const Scaler<uint16_t>& s = TheScaler<uint16_t>();
  // Halfway points in 65536ths, rounded down, at both ends of the range.
  const std::vector<uint16_t> row = {65535, 0, 65535, 60000, 30000, 1};
  // Going from 6 to 11 pixels steps by 5 / 10, so each odd output lies halfway between two inputs:
  // 65535 and 60000 give 62767.5, stored as 62767.
  ASSERT_EQ(s.begin(6, 1, 1, 1, 11, 1), 0);
  ASSERT_EQ(s.send(const_cast<uint16_t*>(row.data())), 1);
  const uint16_t* out = s.get();
  ASSERT_NE(out, nullptr);
  // The row is copied before end, so the comparison below does not depend on the scaler's own
  // memory.
  const std::vector<uint16_t> got(out, out + 11);
  s.end();
  EXPECT_EQ(got, (std::vector<uint16_t>{65535, 32767, 0, 32767, 65535, 62767, 60000, 45000, 30000,
                                        15000, 1}));
  // Full-range area averages and a full-range vertical average.
  const Streamed<uint16_t> area = Stream<uint16_t>({65535, 65535, 65535, 1, 2, 4}, 3, 2, 1, -1, 2, 1);
  // Worked across first, the lower row gives 2 and 4. The means with 65535 are then 32768.5 and
  // 32769.5, and both go down because the last row holds the smaller value.
  EXPECT_EQ(area.rows, (std::vector<uint16_t>{32768, 32769}));
}

TEST(RowScalerTest, ModeSevenAveragesDownAndInterpolatesAcross) {
  // 2 x 4 to 3 x 2: wider but shorter.
  const std::vector<uint8_t> in = {0, 100, 10, 110, 20, 120, 30, 130};
  // Averaging pairs of rows gives 5, 105 and 25, 125; interpolating across adds the middle values
  // 55 and 75.
  const Streamed<uint8_t> r = Stream(in, 2, 4, 1, 7, 3, 2);
  EXPECT_EQ(r.counts, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(r.rows, (std::vector<uint8_t>{5, 55, 105, 25, 75, 125}));
}

TEST(RowScalerTest, SelectiveSendingLetsTheCallerSkipRowsNoOutputNeeds) {
  const Scaler<uint8_t>& s = TheScaler<uint8_t>();
  std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6};
  // Starts at a value no call should report, so a call that leaves skip unwritten is noticed.
  short skip = -1;
  // Bilinear to one row: the first row is the output, the rest may be left out.
  ASSERT_EQ(s.begin(1, 6, 1, 1, 1, 1), 0);
  EXPECT_EQ(s.sendSelected(&rows[0], &skip), 1);
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(*s.get(), 1);
  EXPECT_EQ(s.sendSelected(&rows[1], &skip), 0);
  // Rows 2 to 5 remain and none is needed, so the count is 4.
  EXPECT_EQ(skip, 4);
  s.end();
  // Nearest 6 to 2 uses rows 1 and 4: skip 0 before row 1, then 2, then all.
  ASSERT_EQ(s.begin(1, 6, 1, 0, 1, 2), 0);
  EXPECT_EQ(s.sendSelected(&rows[0], &skip), 0);
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(s.sendSelected(&rows[1], &skip), 1);
  // Rows 2 and 3 may be left out, which is why the next row sent is row 4. The scaler must count
  // the skipped rows as passed, or it would take that row for row 2.
  EXPECT_EQ(skip, 2);
  EXPECT_EQ(*s.get(), 2);
  EXPECT_EQ(s.sendSelected(&rows[4], &skip), 1);
  EXPECT_EQ(skip, 1);
  EXPECT_EQ(*s.get(), 5);
  s.end();
  // Averaging needs every row.
  ASSERT_EQ(s.begin(1, 6, 1, -1, 1, 2), 0);
  for (int y = 0; y < 6; ++y) {
    // The announced row is taken at once, so nothing is pending when the next input row goes in.
    if (s.sendSelected(&rows[y], &skip) == 1) {
      EXPECT_NE(s.get(), nullptr);
    }
    EXPECT_EQ(skip, 0);
  }
  s.end();
}

TEST(RowScalerTest, RefusesSizesItCannotHold) {
  const Scaler<uint8_t>& s8 = TheScaler<uint8_t>();
  const Scaler<uint16_t>& s16 = TheScaler<uint16_t>();
  struct Sizes {
    int iw, ih, bytes, ow, oh;
  };
  // Besides zero and negative sizes, the table holds output rows just past 32767 samples: 10923 *
  // 3 is 32769 and 16384 * 2 is 32768. The accepted 10922 * 3 further down is 32766.
  const Sizes refused[] = {{0, 4, 1, 4, 4},  {4, 0, 1, 4, 4},  {4, 4, 1, 0, 4},     {4, 4, 1, 4, 0},
                           {-5, 4, 1, 4, 4}, {4, 4, 0, 4, 4},  {4, 4, 3, 10923, 4}, {4, 4, 2, 16384, 4},
                           {4, 4, -3, 4, 4}, {4, 4, 1, 4, -1}};
  for (const Sizes& z : refused) {
    for (int mode : {0, 1, -1}) {
      EXPECT_EQ(s8.begin(short(z.iw), short(z.ih), short(z.bytes), short(mode), short(z.ow), short(z.oh)), -1);
      EXPECT_EQ(s16.begin(short(z.iw), short(z.ih), short(z.bytes), short(mode), short(z.ow), short(z.oh)), -1);
      // No job: nothing to send to, nothing to get.
      uint8_t row[4] = {};
      EXPECT_EQ(s8.send(row), 0);
      EXPECT_EQ(s8.get(), nullptr);
    }
  }
  // The largest row fits.
  EXPECT_EQ(s8.begin(4, 4, 3, 0, 10922, 4), 0);
  s8.end();
  EXPECT_EQ(s16.begin(4, 4, 1, 0, 32767, 4), 0);
  s16.end();

  // The whole-image wrappers refuse sizes beyond 16 bits instead of letting
  // them wrap, and null images, and write nothing.
  std::vector<uint8_t> in(64, 9), out(64, 0xAB);
  // Narrowed to short, 65540 would become 4, 65537 would become 1 and 65538 would become 2, all
  // believable sizes, while 32768 would turn negative. The check has to happen on the int values.
  const int wrapping[][4] = {{65540, 1, 4, 1}, {4, 65537, 4, 1}, {4, 1, 65538, 1}, {4, 1, 4, 32768},
                             {4, 1, -4, 1},    {4, 1, 0, 1}};
  for (const auto& z : wrapping) {
    EXPECT_EQ(s8.scaleImage(in.data(), z[0], z[1], 1, 1, out.data(), z[2], z[3]), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xAB));
  }
  EXPECT_EQ(s8.scaleImage(nullptr, 4, 4, 1, 1, out.data(), 4, 4), -1);
  EXPECT_EQ(s8.scaleImage(in.data(), 4, 4, 1, 1, nullptr, 4, 4), -1);
  EXPECT_EQ(s8.scaleImage(in.data(), 4, 4, 0, 1, out.data(), 4, 4), -1);
  std::vector<uint16_t> in16(64, 9), out16(64, 0xABCD);
  // The output row would need 32769 samples and the buffer has 64, so the refusal must come before
  // the first write.
  EXPECT_EQ(s16.scaleImage(in16.data(), 4, 4, 3, 1, out16.data(), 10923, 1), -1);
  EXPECT_EQ(out16, std::vector<uint16_t>(64, 0xABCD));
}

TEST(RowScalerTest, AJobEndsCleanlyAndCallsOutsideTheProtocolAreHarmless) {
  const Scaler<uint8_t>& s = TheScaler<uint8_t>();
  std::vector<uint8_t> rows = {10, 20, 30, 40};
  ASSERT_EQ(s.begin(1, 2, 1, 1, 1, 2), 0);
  EXPECT_EQ(s.get(), nullptr); // nothing announced yet
  EXPECT_EQ(s.send(&rows[0]), 1);
  EXPECT_EQ(*s.get(), 10);
  EXPECT_EQ(s.get(), nullptr); // only one was announced
  // A null row does not count as an input row: the send after it still delivers row 1.
  EXPECT_EQ(s.send(nullptr), 0);
  EXPECT_EQ(s.send(&rows[1]), 1);
  EXPECT_EQ(*s.get(), 20);
  // After the last row: no more rows taken, none delivered.
  EXPECT_EQ(s.send(&rows[2]), 0);
  EXPECT_EQ(s.get(), nullptr);
  uint8_t untouched = 0x5A;
  s.copy(&untouched);
  EXPECT_EQ(untouched, 0x5A);
  s.end();
  EXPECT_EQ(s.send(&rows[0]), 0);
  EXPECT_EQ(s.get(), nullptr);
  s.end();

  // Beginning over a running job ends the old one.
  ASSERT_EQ(s.begin(1, 4, 1, 1, 1, 4), 0);
  EXPECT_EQ(s.send(&rows[0]), 1);
  // The return value tells the jobs apart. A one-row input stretched to two rows announces 2 at
  // once, while the old 4 to 4 job would announce 1 for its next row.
  ASSERT_EQ(s.begin(1, 1, 1, 1, 1, 2), 0);
  EXPECT_EQ(s.send(&rows[3]), 2);
  EXPECT_EQ(*s.get(), 40);
  EXPECT_EQ(*s.get(), 40);
  s.end();

  // The 8-bit and 16-bit scalers hold their jobs independently.
  const Scaler<uint16_t>& s16 = TheScaler<uint16_t>();
  uint16_t wide = 1000;
  ASSERT_EQ(s.begin(1, 1, 1, 0, 1, 1), 0);
  ASSERT_EQ(s16.begin(1, 1, 1, 0, 1, 1), 0);
  EXPECT_EQ(s16.send(&wide), 1);
  EXPECT_EQ(s.send(&rows[2]), 1);
  EXPECT_EQ(*s16.get(), 1000);
  EXPECT_EQ(*s.get(), 30);
  s16.end();
  s.end();
}

// Pseudo-random samples with flat runs and extremes, which the rounding
// rules meet most.
template <typename Sample>
std::vector<Sample> TestImage(int w, int h, int bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t max = sizeof(Sample) == 1 ? 255 : 65535;
  std::vector<Sample> v(size_t(w) * h * bytes);
  // One draw in eight gives 0, one the maximum and one a repeat of the sample before; the rest are
  // random. The first sample has no predecessor, so a repeat there becomes a random value.
  for (size_t i = 0; i < v.size(); ++i) {
    const uint32_t r = rng() % 8;
    v[i] = r == 0 ? Sample(0) : r == 1 ? Sample(max) : r == 2 && i > 0 ? v[i - 1] : Sample(rng() % (max + 1));
  }
  return v;
}

struct JobCase {
  int iw, ih, bytes, mode, ow, oh;
};

std::string Describe(const JobCase& c) {
  return std::to_string(c.iw) + "x" + std::to_string(c.ih) + "x" + std::to_string(c.bytes) + " mode " +
         std::to_string(c.mode) + " to " + std::to_string(c.ow) + "x" + std::to_string(c.oh);
}

std::vector<JobCase> JobCases() {
  std::vector<JobCase> cases = {{1, 1, 1, 0, 1, 1},   {1, 1, 3, 1, 7, 5},     {7, 1, 3, -1, 3, 9},
                                {5, 9, 1, 1, 1, 1},   {13, 11, 3, -1, 4, 3},  {640, 3, 3, -1, 7, 1},
                                {3, 640, 1, -1, 1, 7}, {17, 19, 4, 7, 5, 23}, {16, 16, 2, 0, 48, 5},
                                {97, 61, 3, -1, 24, 15}};
  std::mt19937 rng(16);
  for (int i = 0; i < 60; ++i) {
    const int modes[] = {0, 1, -1, 7};
    // Listing 3 twice gives three-sample pixels half of the draws.
    const int bytes[] = {1, 3, 3, 4};
    // The values inside the braces are evaluated from left to right, so the fixed seed yields the
    // same jobs with each compiler. Adding 1 keeps the sides between 1 and 40.
    cases.push_back({int(rng() % 40) + 1, int(rng() % 40) + 1, bytes[rng() % 4], modes[rng() % 4],
                     int(rng() % 40) + 1, int(rng() % 40) + 1});
  }
  return cases;
}

template <typename Sample>
void EveryPathMatchesTheReference() {
  const Scaler<Sample>& s = TheScaler<Sample>();
  uint32_t seed = 1;
  for (const JobCase& c : JobCases()) {
    const std::vector<Sample> in = TestImage<Sample>(c.iw, c.ih, c.bytes, seed++);
    const std::vector<Sample> want = ReferenceScale(in, c.iw, c.ih, c.bytes, c.mode, c.ow, c.oh);
    const Streamed<Sample> got = Stream(in, c.iw, c.ih, c.bytes, c.mode, c.ow, c.oh, Delivery::Get);
    // Stops at a refused job, whose empty rows would otherwise only show up as a confusing
    // mismatch.
    ASSERT_EQ(got.begin, 0) << Describe(c);
    EXPECT_EQ(got.rows, want) << "get " << Describe(c);
    EXPECT_EQ(Stream(in, c.iw, c.ih, c.bytes, c.mode, c.ow, c.oh, Delivery::Copy).rows, want)
        << "copy " << Describe(c);
    // The whole-image wrapper skips the rows it may; it writes exactly the
    // output image (the guard after it stays).
    std::vector<Sample> image(want.size() + 1, Sample(0x5A5A));
    std::vector<Sample> input(in);
    EXPECT_EQ(s.scaleImage(input.data(), c.iw, c.ih, c.bytes, c.mode, image.data(), c.ow, c.oh), 0);
    // The image has one sample more than the output needs. It is checked first and then removed,
    // so that the sizes agree in the comparison.
    EXPECT_EQ(image.back(), Sample(0x5A5A)) << Describe(c);
    image.pop_back();
    EXPECT_EQ(image, want) << "whole image " << Describe(c);
  }
}

TEST(RowScalerTest, EveryDeliveryMatchesThePlainFormulas8) { EveryPathMatchesTheReference<uint8_t>(); }
TEST(RowScalerTest, EveryDeliveryMatchesThePlainFormulas16) { EveryPathMatchesTheReference<uint16_t>(); }

TEST(RowScalerTest, LargestSizesStayExact) {
  // Sums of full-range samples over 32767 pixels, times the output size,
  // pass 32 bits: the averages must still be the exact ones.
  const JobCase cases[] = {{32767, 2, 1, -1, 3, 1}, {32767, 1, 1, -1, 32766, 1}, {2, 32767, 1, -1, 1, 3},
                           {32767, 1, 1, 1, 3, 1}, {3, 1, 1, 1, 32767, 1}};
  uint32_t seed = 99;
  // For 16-bit samples, 32767 * 65535 is 2147385345, which still fits 32 bits, but three times
  // that does not.
  for (const JobCase& c : cases) {
    const std::vector<uint8_t> in8 = TestImage<uint8_t>(c.iw, c.ih, c.bytes, seed++);
    EXPECT_EQ(Stream(in8, c.iw, c.ih, c.bytes, c.mode, c.ow, c.oh).rows,
              ReferenceScale(in8, c.iw, c.ih, c.bytes, c.mode, c.ow, c.oh))
        << Describe(c);
    const std::vector<uint16_t> in16 = TestImage<uint16_t>(c.iw, c.ih, c.bytes, seed++);
    EXPECT_EQ(Stream(in16, c.iw, c.ih, c.bytes, c.mode, c.ow, c.oh).rows,
              ReferenceScale(in16, c.iw, c.ih, c.bytes, c.mode, c.ow, c.oh))
        << Describe(c);
  }
}

TEST(ExactDivisorTest, AgreesWithDivisionForEveryDivisor) {
  std::mt19937 rng(5);
  for (uint32_t d = 1; d <= 32768; ++d) {
    const ExactDivisor divide(d);
    const uint32_t top = 0x7FFFFFFFu;
    const uint32_t q = top / d;
    // The inputs sit where the quotient steps, since a slightly wrong reciprocal shows there
    // first. For d = 3, q * d is 2147483646 with quotient 715827882, and one less must give
    // 715827881.
    for (uint32_t n : {0u, 1u, d - 1, d, d + 1, q * d - 1, q * d, top, uint32_t(rng() & top)})
      ASSERT_EQ(divide.Divide(n), n / d) << n << " / " << d;
  }
}

TEST(ExactDivisorTest, SinglePrecisionAveragesOfEightBitSamplesAreTheIntegerOnes) {
  // Weighted sums just below, at and above each multiple of the divisor,
  // with bases on either side of the mean.
  for (uint32_t d = 2; d <= 32767; ++d) {
    const ExactDivisor divide(d);
    // The largest sum, 255 * 32767 + 32766 = 8388351, is below 2 to the 24th, so a float holds
    // each w exactly and only the division can round.
    for (uint32_t q : {0u, 1u, 127u, 128u, 254u, 255u})
      for (uint32_t w : {q * d, q * d + 1, q * d + d - 1})
        for (uint32_t first : {0u, 255u})
          for (int32_t j : {0, 1, 32766}) {
            // Pairs 0 with 255 and 255 with 0, so that rounding toward the last sample is tried
            // both upward and downward.
            const uint32_t last = 255 - first;
            ASSERT_EQ(AreaAverage8(w, first, last, j, float(d)), AreaAverage(w, first, last, j, divide, d))
                << w << " / " << d;
          }
  }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
