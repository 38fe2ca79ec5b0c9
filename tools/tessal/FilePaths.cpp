/*
 * Splits paths at the last slash by text alone, without touching the file system.
 */
#include "tessal/FilePaths.h"

#include <algorithm>
#include <cctype>

namespace tessal {
namespace host {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/c.png" the part before the slash is empty, so the root is named explicitly.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LowerCaseExtension(const std::string& path) {
  const std::string name = NameOf(path);
  const size_t dot = name.find_last_of('.');
  // A leading dot marks a hidden file: ".png" has no extension.
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot + 1);
  // tolower needs a non-negative value, hence the unsigned char parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

} // namespace host
} // namespace tessal
