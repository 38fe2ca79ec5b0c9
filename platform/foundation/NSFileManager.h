// File attributes of Foundation's NSFileManager.
#pragma once

#include <string>

#include "corefoundation/MacTypes.h"

namespace tessal {
namespace platform {

struct FileAttributes {
  OSType fileHFSTypeCode = 0; // the Finder type code, 0 when there is none
};

// The attributes of the item at `path`, a final symbolic link itself rather
// than what it points to (traverseLink: no); false when there is no item.
bool FileAttributesAtPathWithoutTraversingLink(const std::string& path, FileAttributes* attributes);

} // namespace platform
} // namespace tessal
