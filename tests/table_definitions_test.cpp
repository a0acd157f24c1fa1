// Every statement function of a table is declared in the table's header and
// defined in its module under its own name at the start of a line, so that a
// search for "^int32_t Apg_FetchDnl(" finds both; no name in the database
// and download modules is made by pasting tokens in a macro.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_env.h"

namespace {

namespace fs = std::filesystem;

// Whether a line of text starts with start.
bool HasLine(const std::string& text, const std::string& start) {
  return text.starts_with(start) || text.find("\n" + start) != std::string::npos;
}

TEST(TableDefinitionsTest, EveryFunctionIsDeclaredAndDefinedByItsName) {
  const std::vector<std::string> common = {"OpenDnl",   "FetchDnl",   "CloseDnl",
                                           "OpenRange", "FetchRange", "CloseRange",
                                           "PKeyFrei",  "PKeyDel",    "PKeyMark"};
  struct Case {
    const char* module;  // db/<module>.h and .cpp
    const char* prefix;
    std::vector<std::string> steps;  // besides the common ones, where it has them
    bool has_common;
  } cases[] = {
      {"apg", "Apg", {"PKeyRead"}, true},
      {"apl", "Apl", {"PKeyRead"}, true},
      {"ubg", "Ubg", {"PKeyRead"}, true},
      {"prv", "Prv", {"PKeyReadk", "PKeyLoe"}, true},
      {"apk", "Apk", {"PKeyRead", "PKeyAfo"}, true},
      {"app", "App", {"PKeyRead", "FreiBegin", "FreiEnd"}, true},
      {"ksg", "Ksg", {"ApgRead", "OpenDnl", "FetchDnl", "CloseDnl"}, false},
  };
  const std::string db = std::string(VK_SOURCE_DIR) + "/db/";
  for (const Case& c : cases) {
    const std::string header = ReadFileBytes(db + c.module + ".h");
    const std::string module = ReadFileBytes(db + c.module + ".cpp");
    std::vector<std::string> steps = c.steps;
    if (c.has_common) steps.insert(steps.end(), common.begin(), common.end());
    for (const std::string& step : steps) {
      const std::string start = std::string("int32_t ") + c.prefix + "_" + step + "(";
      EXPECT_TRUE(HasLine(header, start)) << "db/" << c.module << ".h does not declare " << start;
      EXPECT_TRUE(HasLine(module, start)) << "db/" << c.module << ".cpp does not define " << start;
    }
  }
}

TEST(TableDefinitionsTest, NoNameIsPastedTogether) {
  int files = 0;
  for (const char* dir : {"db", "download"}) {
    for (const auto& f : fs::recursive_directory_iterator(std::string(VK_SOURCE_DIR) + "/" + dir)) {
      const std::string path = f.path().string();
      if (!path.ends_with(".cpp") && !path.ends_with(".h")) continue;
      ++files;
      EXPECT_EQ(ReadFileBytes(path).find("##"), std::string::npos) << path;
    }
  }
  EXPECT_GT(files, 40);  // the walk itself found the modules
}

}  // namespace
