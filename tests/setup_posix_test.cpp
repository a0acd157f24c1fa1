// The program as an operator meets it while setting a site up: a command
// line it refuses ran nothing and leaves the last run's record alone (its
// log entries stay).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run/download_main.h"
#include "support/platform.h"
#include "tests/program_run.h"
#include "tests/test_env.h"

namespace {

namespace fs = std::filesystem;

class SetUpRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.CreateDb();
    AddGroupPerArea(tree_);
  }
  void MarkReason(const char* key) {
    tree_.Exec(std::string("INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) "
                           "VALUES ('") +
               key + "', 1, 'FB01', 'Grund', 'AEN', 'M1')");
  }
  int Marked() {
    return std::stoi(tree_.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'M1'"));
  }
  static ProgramResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    ProgramRun run;
    run.args = std::move(args);
    run.env = std::move(env);
    return RunProgram(run);
  }
  // Every name in the tree (the embedded database's own files aside).
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(tree_.root())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("bde.db", 0) != 0) names.insert(fs::relative(e.path(), tree_.root()).string());
    }
    return names;
  }
  TestTree tree_;
};

// A command refused for its arguments or its environment: the state file
// and the run history still hold the run before it, byte for byte, and the
// log has the refusal's entries.
TEST_F(SetUpRunTest, ARefusedCommandLeavesTheLastRunsRecordAlone) {
  MarkReason("0001");
  const ProgramResult clean = Run({"M1", "Kvs521Ubg"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string state = tree_.work() + "/Msg/Velmarkon.run";
  const std::string history = tree_.work() + "/Msg/Velmarkon.hist";
  const std::string state_before = ReadFileBytes(state), history_before = ReadFileBytes(history);
  ASSERT_NE(state_before, "");
  const std::string count = "Download_Main|Anzahl der Parametern|-1";
  const std::string ended = "Download_Main|fehlerhaft beendet|-1";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> entries;
  } cases[] = {
      {{}, {}, {count, ended}},
      {{"-x"}, {}, {"Download_Main|unbekannte Option|-1"}},
      {{"M1", "-x"}, {}, {"Download_Main|unbekannte Option|-1"}},
      {{"M1", "Kvs521Ubg", "Kvs531Apl"}, {}, {count, ended}},
      {{"   "}, {}, {"Download_Main|Downloadkennung fehlt|-1", ended}},
      {{"M1", "Kvs521Ubg"},
       {"VELMARKON_DB_TIMEOUT=0"},
       {"Download_Main|Umgebungsvariable ungueltig|-1"}},
      {{"M1", "Kvs521Ubg"},
       {"VELMARKON_LOG_MAX_BYTES=1k"},
       {"Download_Main|Umgebungsvariable ungueltig|-1"}},
  };
  MarkReason("0002");
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    for (const std::string& e : c.env) shown += " " + e;
    SCOPED_TRACE(shown);
    fs::remove(tree_.log());
    const ProgramResult r = Run(c.args, c.env);
    EXPECT_EQ(r.status, ExitFor(255, -1)) << r.err;
    EXPECT_NE(r.err, "");
    EXPECT_EQ(LogEntries(tree_.log()), c.entries);
    EXPECT_EQ(ReadFileBytes(state), state_before);
    EXPECT_EQ(ReadFileBytes(history), history_before);
    EXPECT_EQ(Marked(), 1);
  }
}

}  // namespace
