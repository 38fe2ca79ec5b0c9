/*
 * Turns path text into URL objects and splits them into parent folder and last name. The functions
 * that take path text pass it through one slash clean-up, so the others can rely on a leading
 * slash and on no trailing slash except in the root. Components such as ".." stay as they are.
 */
#include "corefoundation/CFURL.h"

#include <unistd.h>

#include <vector>

namespace tessal {
namespace platform {
namespace {

std::string WorkingFolder() {
  std::vector<char> buffer(4096);
  // A path too long for the buffer makes getcwd fail, so the buffer doubles from 4 KiB up to 1
  // MiB. Other failures run through the same steps and end in an empty string.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string Tidy(const std::string& path) {
  std::string out;
  for (char c : path)
    if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
  // "//a//b/" becomes "/a/b", while "/" keeps its only slash through the size test.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

size_t LastSlash(const std::string& path) { return path.find_last_of('/'); }

} // namespace

CFTypeID CFURLGetTypeID() { return kCFURLTypeID; }

CFURLRef CFURLCreateWithFileSystemPath(CFStringRef path, CFURLPathStyle style, Boolean) {
  if (path == nullptr || style != kCFURLPOSIXPathStyle) return nullptr;
  const std::string& text = CFStringUtf8(path);
  if (text.empty()) return nullptr;
  if (text[0] == '/') return new CFURLObject(Tidy(text));
  const std::string folder = WorkingFolder();
  if (folder.empty()) return nullptr;
  return new CFURLObject(Tidy(folder + "/" + text));
}

CFURLRef CFURLCreateWithAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return nullptr;
  return new CFURLObject(Tidy(path));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
  if (url == nullptr || style != kCFURLPOSIXPathStyle) return nullptr;
  return CFStringCreateWithCString(url->Path().c_str(), kCFStringEncodingUTF8);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFURLRef url) {
  if (url == nullptr || url->Path() == "/") return nullptr;
  const size_t slash = LastSlash(url->Path());
  // In "/a" the slash is at 0 and cutting there would leave nothing, so the root is given.
  return new CFURLObject(slash == 0 ? "/" : url->Path().substr(0, slash));
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  if (url == nullptr || url->Path() == "/") return nullptr;
  return CFStringCreateWithCString(url->Path().substr(LastSlash(url->Path()) + 1).c_str(),
                                   kCFStringEncodingUTF8);
}

} // namespace platform
} // namespace tessal
