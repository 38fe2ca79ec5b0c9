/*
 * Turns statuses into message text and guards the names and rows of a reader or writer.
 * FileProtocol's checks report a refusal through Fail, which hands the status and its detail to
 * WriteStatusText. That looks the status up in the library's table, then in the shared one, then
 * in the plain texts here, and expands the placeholders into the message field. Name and message
 * live in the library's own fields, which must outlive the protocol bound to them.
 */
#include "codec/ImageFileProtocol.h"

#include <cstdio>
#include <cstring>

namespace tessal {
namespace codec {
namespace {

// A text for statuses a library's table does not name.
const char* PlainText(FileStatus status) {
  // Has no default case, so a value outside the enumeration falls through to the empty text at the
  // end.
  switch (status) {
  case FileStatus::Ok: return "";
  case FileStatus::EmptyName: return "empty file name";
  case FileStatus::NameTooLong: return "file name is longer than %d characters";
  case FileStatus::AlreadyOpen: return "a file is already open";
  case FileStatus::NotOpen: return "no file is open";
  case FileStatus::NotStarted: return "no image has been started";
  case FileStatus::BeyondImage: return "beyond the last row of the image";
  case FileStatus::NoMoreImages: return "no more image to read";
  case FileStatus::TooManyImages: return "the format takes one image";
  case FileStatus::ColorSpace: return "unsupported color space";
  case FileStatus::BitsPerSample: return "unsupported %d bits/sample";
  case FileStatus::EmptyImage: return "image size (%dx%d) is empty";
  case FileStatus::ImageSize: return "image size (%dx%d) out of range";
  case FileStatus::Memory: return "failed allocating memory";
  case FileStatus::CannotOpen: return "cannot open file <%s>";
  case FileStatus::NotFormat: return "not a file of this format";
  case FileStatus::ShortHeader: return "file ends inside its %s";
  case FileStatus::HeaderSize: return "unsupported header size %d";
  case FileStatus::Compressed: return "unsupported compression";
  case FileStatus::SamplesPerPixel: return "unsupported %d samples/pixel";
  case FileStatus::Photometric: return "unsupported photometric interpretation %d";
  case FileStatus::MissingColorMap: return "missing colour map";
  case FileStatus::YCbCr: return "unsupported YCbCr image";
  case FileStatus::SeparatePlanes: return "unsupported separate sample planes";
  case FileStatus::Tiled: return "unsupported tiled image";
  case FileStatus::ShortScanline: return "scanlines shorter than their samples";
  case FileStatus::BadMaximum: return "corrupted maximum sample value";
  case FileStatus::Elements: return "unsupported image elements";
  case FileStatus::Packing: return "unsupported sample packing";
  case FileStatus::LibraryError: return "%s";
  case FileStatus::ReadFailed: return "failed reading row %d";
  case FileStatus::Garbage: return "garbage characters in image data";
  case FileStatus::Truncated: return "image data appears to be truncated";
  case FileStatus::ShortRead: return "error reading image data";
  case FileStatus::ImageMemory: return "failed allocating image memory";
  case FileStatus::LoadFailed: return "failed loading image data";
  case FileStatus::HeaderWriteFailed: return "failed writing the header";
  case FileStatus::WriteFailed: return "failed writing row %d";
  case FileStatus::ImageWriteFailed: return "failed writing the image at row %d";
  case FileStatus::Incomplete: return "image closed before its last row";
  case FileStatus::CloseFailed: return "failed writing file <%s>";
  }
  return "";
}

// Appends `piece` to the text being built, within the field.
void Append(char* field, size_t size, size_t* used, const char* piece, size_t length) {
  // Relies on size being at least 1 and used never passing size - 1. Copying at most the room left
  // keeps that true and saves the last byte for the terminator; once the field is full, further
  // pieces add nothing.
  const size_t room = size - 1 - *used;
  const size_t taken = length < room ? length : room;
  std::memcpy(field + *used, piece, taken);
  *used += taken;
}

} // namespace

StatusDetail Numbers(long long first, long long second) {
  StatusDetail detail;
  detail.numbers[0] = first;
  detail.numbers[1] = second;
  return detail;
}

StatusDetail Text(const char* text) {
  StatusDetail detail;
  // Stores the pointer, not a copy, so the string must live until the message has been written.
  detail.text = text;
  return detail;
}

const StatusText* MessageTable::Find(FileStatus status) const {
  // The first match wins, so an entry of the library's own, even one with a null text, hides the
  // shared entry for that status.
  for (size_t i = 0; i < count_; ++i)
    if (entries_[i].status == status) return &entries_[i];
  return shared_ != nullptr ? shared_->Find(status) : nullptr;
}

void WriteStatusText(char* field, size_t size, const MessageTable& table, FileStatus status,
                     const StatusDetail& detail) {
  const StatusText* entry = table.Find(status);
  // An entry with a null text ends here with the old message intact, while a status with no entry
  // goes on to PlainText.
  if (entry != nullptr && entry->text == nullptr) return;
  const char* format = entry != nullptr ? entry->text : PlainText(status);
  size_t used = 0;
  int number = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    // %1$d and %2$d name their number; %d and %u take the next one.
    const bool positional = p[0] == '%' && (p[1] == '1' || p[1] == '2') && p[2] == '$' && (p[3] == 'd' || p[3] == 'u');
    if (positional || (p[0] == '%' && (p[1] == 'd' || p[1] == 'u'))) {
      // Plain placeholders take numbers 0 and 1 in turn, and a third or later one repeats number
      // 1, which keeps the index inside the array. With Numbers(640, 480), "(%dx%d)" becomes
      // "(640x480)". Positional ones do not advance the counter.
      const int index = positional ? p[1] - '1' : number < 2 ? number++ : 1;
      char digits[24];
      const int length = std::snprintf(digits, sizeof digits, "%lld", detail.numbers[index]);
      Append(field, size, &used, digits, static_cast<size_t>(length));
      // Steps to the placeholder's last character, and the loop's own increment passes it: 3 + 1
      // for "%1$d", 1 + 1 for "%d".
      p += positional ? 3 : 1;
    } else if (p[0] == '%' && p[1] == 's') {
      const char* text = detail.text != nullptr ? detail.text : "";
      // The text is inserted as it stands and not scanned again, so a "%d" inside a file name or a
      // library's message stays literal.
      Append(field, size, &used, text, std::strlen(text));
      ++p;
    } else {
      Append(field, size, &used, p, 1);
    }
  }
  field[used] = '\0';
}

FileStatus FileProtocol::RecordName(const char* path) {
  if (IsEmptyName(path)) {
    Fail(FileStatus::EmptyName);
    return FileStatus::EmptyName;
  }
  if (!CopyName(name_, nameSize_, path)) {
    // The longest name that fits is one less than the field: a field of 256 bytes reports 255.
    Fail(FileStatus::NameTooLong, Numbers(static_cast<long long>(nameSize_) - 1));
    return FileStatus::NameTooLong;
  }
  return FileStatus::Ok;
}

FileStatus FileProtocol::RecordOutputName(const char* path, ExtensionRule rule, const char* extension) {
  if (IsEmptyName(path)) {
    Fail(FileStatus::EmptyName);
    return FileStatus::EmptyName;
  }
  if (!FitOutputName(name_, nameSize_, path, rule, extension)) {
    Fail(FileStatus::NameTooLong, Numbers(static_cast<long long>(nameSize_) - 1));
    return FileStatus::NameTooLong;
  }
  return FileStatus::Ok;
}

FileStatus FileProtocol::CheckRow(bool ready, FileStatus notReady, int next, int height) {
  // Readiness is tested first, so next and height count only once an image is ready. Rows run from
  // 0: with height 10, row 9 passes and row 10 is BeyondImage.
  const FileStatus status = !ready ? notReady : next >= height ? FileStatus::BeyondImage : FileStatus::Ok;
  if (status != FileStatus::Ok) Fail(status);
  return status;
}

int FileProtocol::Fail(FileStatus status, const StatusDetail& detail) {
  StatusDetail filled = detail;
  // Without a text of its own the detail takes the recorded name, so "%s" shows the path only
  // after RecordName or RecordOutputName has succeeded; a refused name leaves it empty.
  if (filled.text == nullptr) filled.text = name_;
  WriteStatusText(message_, messageSize_, texts_, status, filled);
  return 0;
}

int SamplesOfColor(SampleColor color) {
  switch (color) {
  case SampleColor::Gray: return 1;
  case SampleColor::Rgb:
  case SampleColor::Lhc: return 3;
  case SampleColor::Cmyk: return 4;
  case SampleColor::Unknown: break;
  }
  return 0;
}

} // namespace codec
} // namespace tessal
