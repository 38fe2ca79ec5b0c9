// The public header and the library agree: every name the library exports
// is declared in tessal.h, and tessal.h declares nothing the library lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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
// with TESSAL_API and names the function before its opening parenthesis.
std::set<std::string> DeclaredFunctions(const char* path) {
  const std::regex declaration(R"(^TESSAL_API [^(]*\b([A-Za-z_][A-Za-z_0-9]*)\()");
  std::ifstream in(path);
  std::set<std::string> names;
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, match, declaration)) names.insert(match[1]);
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
