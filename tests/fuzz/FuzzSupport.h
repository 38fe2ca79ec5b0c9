// What the fuzz targets share: a size cap on inputs, the input as a file
// for the readers that take paths, a watch on standard output (the plug-in
// never writes it) and a contract check that stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessal {
namespace fuzz {

// Inputs above this are skipped: small files reach the same code faster.
constexpr size_t kMaxInputBytes = 64 * 1024;

// Pixels a target reads or processes at most; larger claims are opened
// (which is where their checks lie) but not read whole.
constexpr int64_t kMaxPixels = int64_t(1) << 20;

// Writes `data` to this process's input file (`name` in the scratch
// folder; the file tools take the output format from the input's name) and
// returns its path.
std::string InputFile(const uint8_t* data, size_t size, const char* name = "input");

// A second path beside the input, for files the target writes.
std::string ScratchFile(const char* name);

// A folder beside the input, emptied, for the output of a tool that names
// its own files; and the names of the files in it.
std::string EmptyScratchFolder(const char* name);
std::vector<std::string> FilesIn(const std::string& folder);

// A writable copy of `text` with its terminator, for the entry points that
// take file names as char*.
std::vector<char> WritableText(const std::string& text);

// From the first call on, standard output goes to a file that
// CheckNothingPrinted() requires to stay empty.
void WatchStandardOutput();
void CheckNothingPrinted();
// Empties the watched file, for the tools whose progress lines go to
// standard output.
void ForgetPrinted();

// Ends the run with `what` when `holds` is false.
void Require(bool holds, const char* what);

// Bytes taken from the front of the input, 0 once it is used up.
class Taker {
public:
  Taker(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return size_ > 0 ? (--size_, *data_++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  const uint8_t* Rest() const { return data_; }
  size_t RestSize() const { return size_; }

private:
  const uint8_t* data_;
  size_t size_;
};

} // namespace fuzz
} // namespace tessal
