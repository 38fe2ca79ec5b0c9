/*
 * Represents files by absolute paths stored in fixed-size fields, and converts between those
 * references, plain paths and URLs. StorePath fills the fields and refuses what does not fit,
 * while the functions that make a reference from a path or URL first require the item to exist
 * through lstat. A reference is only a path, so the item can vanish or be replaced later;
 * FSGetCatalogInfo therefore looks at the disk again on each call.
 */
#include "carbon/Files.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <string>

#include "carbon/SafeFiles.h"

namespace tessal {
namespace platform {
namespace {

bool StorePath(const std::string& path, char (&field)[kFileReferencePathBytes]) {
  // The terminator needs a byte too, so the longest path that fits has 1023 bytes.
  if (path.empty() || path.size() >= kFileReferencePathBytes) return false;
  std::memcpy(field, path.c_str(), path.size() + 1);
  return true;
}

bool Exists(const char* path, struct stat* st) { return lstat(path, st) == 0; }

bool IsValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

} // namespace

OSErr FSPathMakeRef(const char* path, FSRef* ref, Boolean* isDirectory) {
  if (path == nullptr || path[0] == '\0' || ref == nullptr) return paramErr;
  CFStringRef text = CFStringCreateWithCString(path, kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(text, kCFURLPOSIXPathStyle, false);
  CFRelease(text);
  if (url == nullptr) return bdNamErr;
  // The path is copied out before the URL that supplied it is released.
  const std::string absolute = url->Path();
  CFRelease(url);
  struct stat st;
  if (!Exists(absolute.c_str(), &st)) return fnfErr;
  if (!StorePath(absolute, ref->path)) return bdNamErr;
  if (isDirectory != nullptr) *isDirectory = S_ISDIR(st.st_mode);
  return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (ref == nullptr || path == nullptr) return paramErr;
  const size_t length = strnlen(ref->path, kFileReferencePathBytes);
  // A length equal to the field size means that no terminator was found, so the field is rejected
  // before it is copied as a string.
  if (length == 0 || length == kFileReferencePathBytes) return paramErr;
  if (length + 1 > maxPathSize) return bdNamErr;
  std::memcpy(path, ref->path, length + 1);
  return noErr;
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info,
                       FSSpec* fileSpec) {
  if (ref == nullptr || strnlen(ref->path, kFileReferencePathBytes) == kFileReferencePathBytes)
    return paramErr;
  OSType type = 0;
  // This runs even when no Finder information is asked for, because it is also the test that the
  // item still exists.
  if (!ReadFinderTypeCode(ref->path, &type)) return fnfErr;
  if ((whichInfo & kFSCatInfoFinderInfo) != 0 && info != nullptr) {
    std::memset(info->finderInfo, 0, sizeof info->finderInfo);
    // The shifts are 24, 16, 8 and 0, so type 0x54455854 is stored as 54 45 58 54 on any host byte
    // order.
    for (int i = 0; i < 4; ++i) info->finderInfo[i] = static_cast<UInt8>(type >> (24 - 8 * i));
  }
  if (fileSpec != nullptr) std::memcpy(fileSpec->path, ref->path, kFileReferencePathBytes);
  return noErr;
}

OSErr FSCreateFileUnicode(const FSRef* parent, size_t nameLength, const UniChar* name,
                          FSCatalogInfoBitmap, const FSCatalogInfo*, FSRef* newRef) {
  if (parent == nullptr || name == nullptr || nameLength == 0) return paramErr;
  const CFHolder<CFStringRef> text(CFStringCreateWithCharacters(name, static_cast<CFIndex>(nameLength)));
  if (text == nullptr) return paramErr;
  const std::string fileName = CFStringUtf8(text.get());
  if (!IsValidName(fileName)) return bdNamErr;
  struct stat st;
  // Unlike the lstat checks elsewhere, stat follows a link, so a link to a folder is accepted as
  // the parent.
  if (stat(parent->path, &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
  const std::string folder = parent->path;
  const std::string path = (folder == "/" ? folder : folder + "/") + fileName;
  FSRef made;
  // The path is fitted into the reference before anything is created, so a path that is too long
  // leaves no file behind.
  if (!StorePath(path, made.path)) return bdNamErr;
  const OSErr err = CreateExclusiveFile(path.c_str());
  if (err == noErr && newRef != nullptr) *newRef = made;
  return err;
}

CFURLRef CFURLCreateFromFSRef(const FSRef* ref) {
  if (ref == nullptr || strnlen(ref->path, kFileReferencePathBytes) == kFileReferencePathBytes)
    return nullptr;
  return CFURLCreateWithAbsolutePath(ref->path);
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref) {
  if (url == nullptr || ref == nullptr) return false;
  struct stat st;
  return Exists(url->Path().c_str(), &st) && StorePath(url->Path(), ref->path);
}

bool ReadFinderTypeCode(const char* path, OSType* type) {
  struct stat st;
  if (!Exists(path, &st)) return false;
  UInt8 info[32] = {};
  // A missing attribute, or one longer than 32 bytes, gives -1 and so type 0; that is not a
  // failure, as the item itself exists.
  const ssize_t n = lgetxattr(path, kFinderInfoAttribute, info, sizeof info);
  *type = n >= 4 ? (OSType(info[0]) << 24) | (OSType(info[1]) << 16) | (OSType(info[2]) << 8) |
                       OSType(info[3])
                 : 0;
  return true;
}

} // namespace platform
} // namespace tessal
