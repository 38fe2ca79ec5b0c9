// File references and file creation. A reference (FSRef) and a file
// specification (FSSpec) both hold the absolute POSIX path of an item that
// existed when they were made; a path that does not fit their field cannot
// be referred to.
#pragma once

#include <cstddef>

#include "carbon/MacErrors.h"
#include "corefoundation/CFURL.h"

namespace tessal {
namespace platform {

constexpr size_t kFileReferencePathBytes = 1024;

struct FSRef {
  char path[kFileReferencePathBytes];
};

struct FSSpec {
  char path[kFileReferencePathBytes];
};

typedef UInt32 FSCatalogInfoBitmap;
constexpr FSCatalogInfoBitmap kFSCatInfoNone = 0;
constexpr FSCatalogInfoBitmap kFSCatInfoFinderInfo = 0x00000800;

// The Finder information of a file: its type code first, big-end first.
struct FSCatalogInfo {
  UInt8 finderInfo[16];
};

// The extended attribute that holds a file's Finder information here, the
// type code in its first four bytes, big-end first.
constexpr const char kFinderInfoAttribute[] = "user.com.apple.FinderInfo";

// A reference to the item at `path` (made absolute against the working
// folder, a final symbolic link not followed); fnfErr when it does not
// exist, bdNamErr when the path does not fit.
OSErr FSPathMakeRef(const char* path, FSRef* ref, Boolean* isDirectory);
// The path of the reference with its terminator; bdNamErr when it does not
// fit `maxPathSize` bytes.
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// Asks for the Finder information (kFSCatInfoFinderInfo) into `info` and,
// when `fileSpec` is given, the item's file specification; fnfErr when the item
// is gone.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info,
                       FSSpec* fileSpec);
// Creates an empty file named by `nameLength` UTF-16 units in the folder
// `parent`, failing with dupFNErr when the name exists (a symbolic link
// included). No catalog information is set; `newRef` is optional. A name
// that is empty, ".", ".." or holds '/' or NUL is bdNamErr.
OSErr FSCreateFileUnicode(const FSRef* parent, size_t nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef);

// The URL of a reference; null when it holds no path.
CFURLRef CFURLCreateFromFSRef(const FSRef* ref);
// A reference to the item the URL names; false when it does not exist.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref);

// The Finder type code of the item at `path` without following a final
// symbolic link: 0 when it has none. False when the item does not exist.
bool ReadFinderTypeCode(const char* path, OSType* type);

} // namespace platform
} // namespace tessal
