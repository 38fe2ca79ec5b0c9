// The functions a shared library file exports, read from its dynamic symbol
// table: what a host can look up by name, whatever it knows how to call.
// The file is not trusted: every offset is checked against its size.
#pragma once

#include <string>
#include <vector>

namespace tessal {
namespace platform {

// The names of the defined, default-visibility global and weak functions in
// the dynamic symbol table of the 64-bit ELF file at `path`, sorted. False,
// with `error` set, when the file cannot be read or is not such a file.
bool ReadExportedFunctions(const std::string& path, std::vector<std::string>* names,
                           std::string* error);

} // namespace platform
} // namespace tessal
