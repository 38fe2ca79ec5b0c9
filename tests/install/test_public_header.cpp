// The public header and the library agree: every name the library exports
// is declared in tessal.h, and tessal.h declares nothing the library lacks.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>

namespace tessal {
namespace {

std::set<std::string> Lines(const char* path) {
  std::ifstream in(path);
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

// The functions tessal.h declares: each declaration is a line that begins
// with TESSAL_API and names the function just before its parenthesis.
std::set<std::string> DeclaredFunctions(const char* path) {
  const std::string marker = "TESSAL_API ";
  std::ifstream in(path);
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    const size_t paren = line.find('(');
    if (line.compare(0, marker.size(), marker) != 0 || paren == std::string::npos) continue;
    size_t begin = paren;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '_'))
      --begin;
    names.insert(line.substr(begin, paren - begin));
  }
  return names;
}

TEST(PublicHeader, DeclaresExactlyTheExportedNames) {
  const std::set<std::string> exported = Lines(TESSAL_EXPORTED_NAMES_FILE);
  const std::set<std::string> declared = DeclaredFunctions(TESSAL_PUBLIC_HEADER);
  ASSERT_FALSE(exported.empty());
  for (const std::string& name : exported)
    EXPECT_EQ(declared.count(name), 1u) << name << " is exported but not declared in include/tessal.h";
  for (const std::string& name : declared)
    EXPECT_EQ(exported.count(name), 1u) << name << " is declared in include/tessal.h but not exported";
}

} // namespace
} // namespace tessal
