/*
 * Finds one preference by choosing a file path, reading the file into memory, scanning its lines
 * for the key and turning the text found into a number or a string. The path depends on
 * environment variables and on the application identifier. A file that cannot be opened reads as
 * empty text, so it ends in the same null result as an absent key.
 */
#include "corefoundation/CFPreferences.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "corefoundation/CFNumber.h"

namespace tessal {
namespace platform {
namespace {

// Settings files are small; anything longer is read only this far.
constexpr size_t kMaxSettingsBytes = 1 << 16;

const char* NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The identifier becomes part of a path, so a slash or a leading dot is refused; a name like
// "../x" would otherwise lead out of the configuration folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::string ReadSettings(const std::string& path) {
  std::string text;
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return text;
  char buffer[4096];
  size_t n;
  // The size is tested before a read, so short reads can carry the text past the limit by less
  // than one buffer; the resize below cuts off the excess.
  while (text.size() < kMaxSettingsBytes && (n = std::fread(buffer, 1, sizeof buffer, fp)) > 0)
    text.append(buffer, n);
  std::fclose(fp);
  if (text.size() > kMaxSettingsBytes) text.resize(kMaxSettingsBytes);
  return text;
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The value of the last "key = value" line for `key`; false when none.
bool FindSetting(const std::string& text, const std::string& key, std::string* value) {
  bool found = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' separates, so "a = b=c" gives the key "a" the value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string::npos || Trim(line.substr(0, equals)) != key) continue;
    *value = Trim(line.substr(equals + 1));
    found = true;
  }
  return found;
}

CFPropertyListRef MakeValue(const std::string& text) {
  double number = 0;
  const char* const first = text.data();
  const char* const last = first + text.size();
  // The parser reports where it stopped, so "12px" ends at the "p" and stays a string. It also
  // accepts "inf" and "nan", which the finite test sends on to the string branch.
  const std::from_chars_result r = std::from_chars(first, last, number);
  if (!text.empty() && r.ec == std::errc() && r.ptr == last && std::isfinite(number))
    return CFNumberCreate(kCFNumberDoubleType, &number);
  return CFStringCreateWithCString(text.c_str(), kCFStringEncodingUTF8);
}

} // namespace

std::string PreferencesFilePath(CFStringRef applicationID) {
  if (const char* file = NonEmptyEnvironment("TESSAL_PREFERENCES_FILE")) return file;
  std::string id = CFStringUtf8(applicationID);
  if (CFStringEqual(applicationID, kCFPreferencesCurrentApplication)) id = "tessal";
  if (!IsPlainFileName(id)) return std::string();
  // A relative folder here is passed over and HOME is tried instead.
  if (const char* config = NonEmptyEnvironment("XDG_CONFIG_HOME"))
    if (config[0] == '/') return std::string(config) + "/" + id + ".conf";
  if (const char* home = NonEmptyEnvironment("HOME"))
    return std::string(home) + "/.config/" + id + ".conf";
  return std::string();
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID) {
  if (key == nullptr || applicationID == nullptr) return nullptr;
  const std::string path = PreferencesFilePath(applicationID);
  if (path.empty()) return nullptr;
  std::string value;
  if (!FindSetting(ReadSettings(path), CFStringUtf8(key), &value)) return nullptr;
  return MakeValue(value);
}

} // namespace platform
} // namespace tessal
