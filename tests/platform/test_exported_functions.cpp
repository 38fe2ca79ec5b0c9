// Reading a library file's exported functions: the plug-in's are exactly
// the names its exports.txt files list; a damaged or foreign file is
// refused with a reason, never read out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bundle/ExportedFunctions.h"
#include "support/TempFiles.h"

namespace tessal {
namespace platform {
namespace {

std::vector<std::string> ListedNames() {
  std::ifstream in(TESSAL_EXPORTED_NAMES_FILE);
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.insert(line);
  return {names.begin(), names.end()};
}

TEST(ExportedFunctions, ThePluginExportsExactlyTheListedNames) {
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ReadExportedFunctions(TESSAL_PLUGIN_PATH, &names, &error)) << error;
  EXPECT_EQ(names, ListedNames());
}

TEST(ExportedFunctions, DamagedAndForeignFilesAreRefused) {
  test::TempFolder dir;
  const test::Bytes plugin = test::ReadBytes(TESSAL_PLUGIN_PATH);
  ASSERT_GT(plugin.size(), 4096u);
  struct Case {
    const char* name;
    test::Bytes bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"header only", test::Bytes(plugin.begin(), plugin.begin() + 64)},
      {"cut in half", test::Bytes(plugin.begin(), plugin.begin() + static_cast<long>(plugin.size() / 2))},
  };
  // Section headers said to lie far past the end of the file.
  test::Bytes far = plugin;
  std::fill(far.begin() + 0x28, far.begin() + 0x30, uint8_t{0x7F}); // e_shoff
  cases.push_back({"section headers past the end", far});

  for (const Case& c : cases) {
    const std::string path = dir.File("lib.so");
    ASSERT_TRUE(test::WriteBytes(path, c.bytes));
    std::vector<std::string> names = {"kept"};
    std::string error;
    EXPECT_FALSE(ReadExportedFunctions(path, &names, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(names, std::vector<std::string>{"kept"}) << c.name << ": a refusal changes nothing";
  }
  std::vector<std::string> names;
  std::string error;
  EXPECT_FALSE(ReadExportedFunctions(dir.File("missing.so"), &names, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

} // namespace
} // namespace platform
} // namespace tessal
