/*
 * Fetches a file's attributes by handing its path and the type code field to the Finder reader.
 */
#include "foundation/NSFileManager.h"

#include "carbon/Files.h"

namespace tessal {
namespace platform {

bool FileAttributesAtPathWithoutTraversingLink(const std::string& path, FileAttributes* attributes) {
  return ReadFinderTypeCode(path.c_str(), &attributes->fileHFSTypeCode);
}

} // namespace platform
} // namespace tessal
