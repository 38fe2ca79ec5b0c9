// Pieces of a file path, as the host's checks and writers take it apart.
#pragma once

#include <string>

namespace tessal {
namespace host {

// "a/b" for "a/b/c.png", "." for "c.png", "/" for "/c.png".
std::string FolderOf(const std::string& path);

// "c.png" for "a/b/c.png".
std::string NameOf(const std::string& path);

// "png" for "a/b/c.PNG"; empty when the name has no extension.
std::string LowerCaseExtension(const std::string& path);

} // namespace host
} // namespace tessal
