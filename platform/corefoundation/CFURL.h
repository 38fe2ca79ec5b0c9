// File URLs: an absolute POSIX path, made absolute against the working
// folder when created from a relative one, with repeated and trailing
// slashes dropped. Nothing is resolved on disk.
#pragma once

#include <string>

#include "corefoundation/CFString.h"

namespace tessal {
namespace platform {

class CFURLObject : public CFObject {
public:
  explicit CFURLObject(std::string path) : CFObject(kCFURLTypeID), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

typedef const CFURLObject* CFURLRef;

enum CFURLPathStyle { kCFURLPOSIXPathStyle = 0 };

CFTypeID CFURLGetTypeID();
// Null for a null or empty path, another path style, or a relative path
// when the working folder cannot be found.
CFURLRef CFURLCreateWithFileSystemPath(CFStringRef path, CFURLPathStyle style, Boolean isDirectory);
// A URL of an absolute UTF-8 path as it is; null for anything else.
CFURLRef CFURLCreateWithAbsolutePath(const std::string& path);
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);
// The parent folder; null for the root.
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFURLRef url);
// The last name of the path; null for the root.
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);

} // namespace platform
} // namespace tessal
