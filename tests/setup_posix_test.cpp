// The program as an operator meets it while setting a site up: a command
// line it refuses ran nothing and leaves the last run's record alone (its
// log entries stay), and root started by hand in a tree that belongs to the
// schedule's account does nothing there, so that no file of root's is left
// for that account's runs to trip over.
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
      {{"M1", "Kvs521Ubg", "Kvs531Apl"}, {}, {count, ended}},
      {{"   "}, {}, {"Download_Main|Downloadkennung fehlt|-1", ended}},
      {{"M1", "Kvs521Ubg"},
       {"VELMARKON_DB_TIMEOUT=0"},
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

// Root in a tree one of whose folders (the working folder, ./Msg, also
// through a link, ../Comm/Buff) belongs to another account: nothing done,
// not even a log entry or the run lock's file; stderr names the folder and
// its owner and gives the command as that account runs it. A tree that is
// root's own runs as before.
TEST_F(SetUpRunTest, RootInATreeOfAnotherAccountDoesNothingThere) {
  if (!Plat_IsRoot()) GTEST_SKIP() << "the test is about runs as root";
  MarkReason("0001");
  const struct {
    const char* folder;  // given to the account 4321 (a link to it, for Msg.real)
    const char* marker;
    const char* said;  // on stderr
  } cases[] = {
      {".", "M1", "whose folder . belongs to 4321: nothing done"},
      {"Msg", "M1", "whose folder ./Msg belongs to 4321: nothing done"},
      {"../Comm/Buff", "M 1", "runuser -u 4321 -- velmarkon 'M 1' Kvs521Ubg\n"},
      {"Msg.real", "M1", "whose folder ./Msg belongs to 4321: nothing done"},
  };
  const std::string msg = tree_.work() + "/Msg", real = tree_.work() + "/Msg.real";
  const std::set<std::string> before = Names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const bool link = c.folder == std::string("Msg.real");
    if (link) {
      fs::rename(msg, real);
      fs::create_directory_symlink(real, msg);
    }
    const std::string folder = tree_.work() + "/" + c.folder;
    ASSERT_EQ(chown(folder.c_str(), 4321, 4321), 0);
    const ProgramResult r = Run({c.marker, "Kvs521Ubg"});
    ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
    if (link) {
      fs::remove(msg);
      fs::rename(real, msg);
    }
    EXPECT_EQ(r.status, EXIT_RUN_LOCKED) << r.err;
    EXPECT_EQ(r.err.rfind("velmarkon: run as root in " + fs::current_path().string() + ", ", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Marked(), 1);
  }
  EXPECT_EQ(Run({"M1", "Kvs521Ubg"}).status, 0);
  EXPECT_EQ(Marked(), 0);
}

}  // namespace
