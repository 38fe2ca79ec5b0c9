/*
 * Reads a whole ELF file into memory and collects function names from its dynamic symbol tables,
 * without loading the library or running its code. ReadExportedFunctions checks the header and the
 * extent of the section table, then hands each SHT_DYNSYM section and its linked string table to
 * ReadSymbolTable. Names gather in a local list that replaces the caller's only at the very end,
 * so a failure leaves the caller's list as it was.
 */
#include "bundle/ExportedFunctions.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tessal {
namespace platform {
namespace {

using Bytes = std::vector<char>;

// A copy of the record at `offset`, or false when it does not lie inside.
template <class Record>
bool RecordAt(const Bytes& file, uint64_t offset, Record* record) {
  // Subtracting, rather than adding the size to offset, cannot wrap: in a 100-byte file, offset 90
  // leaves 10 bytes, too few for a 24-byte symbol.
  if (offset > file.size() || file.size() - offset < sizeof(Record)) return false;
  // The copy avoids a misaligned read, since offset may be any number.
  std::memcpy(record, file.data() + offset, sizeof(Record));
  return true;
}

bool IsExportedFunction(const Elf64_Sym& symbol) {
  const unsigned type = ELF64_ST_TYPE(symbol.st_info), binding = ELF64_ST_BIND(symbol.st_info);
  return (type == STT_FUNC || type == STT_GNU_IFUNC) && (binding == STB_GLOBAL || binding == STB_WEAK) &&
         ELF64_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT && symbol.st_shndx != SHN_UNDEF;
}

// The names of the exported functions of one symbol table section.
bool ReadSymbolTable(const Bytes& file, const Elf64_Shdr& symbols, const Elf64_Shdr& strings,
                     std::vector<std::string>* names) {
  if (symbols.sh_entsize != sizeof(Elf64_Sym) || strings.sh_offset > file.size() ||
      file.size() - strings.sh_offset < strings.sh_size)
    return false;
  const char* const text = file.data() + strings.sh_offset;
  for (uint64_t i = 0; i < symbols.sh_size / sizeof(Elf64_Sym); ++i) {
    Elf64_Sym symbol;
    if (!RecordAt(file, symbols.sh_offset + i * sizeof(Elf64_Sym), &symbol)) return false;
    if (!IsExportedFunction(symbol) || symbol.st_name >= strings.sh_size) continue;
    const char* name = text + symbol.st_name;
    // A last name without a terminator ends where the string table does.
    names->emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
  }
  return true;
}

} // namespace

bool ReadExportedFunctions(const std::string& path, std::vector<std::string>* names,
                           std::string* error) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    *error = "cannot read " + path;
    return false;
  }
  Elf64_Ehdr header;
  if (!RecordAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
    *error = path + " is not a 64-bit ELF file";
    return false;
  }
  const uint64_t tableBytes = uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
  if (header.e_shoff > file.size() || file.size() - header.e_shoff < tableBytes) {
    *error = path + " is cut short: its section headers are missing";
    return false;
  }
  std::vector<std::string> found;
  for (unsigned s = 0; s < header.e_shnum; ++s) {
    Elf64_Shdr section, strings;
    // This result needs no check: the whole section table was found to lie inside the file.
    RecordAt(file, header.e_shoff + uint64_t{s} * sizeof(Elf64_Shdr), &section);
    if (section.sh_type != SHT_DYNSYM) continue;
    if (section.sh_link >= header.e_shnum ||
        !RecordAt(file, header.e_shoff + uint64_t{section.sh_link} * sizeof(Elf64_Shdr), &strings) ||
        !ReadSymbolTable(file, section, strings, &found)) {
      *error = path + " has a damaged dynamic symbol table";
      return false;
    }
  }
  std::sort(found.begin(), found.end());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  names->swap(found);
  return true;
}

} // namespace platform
} // namespace tessal
