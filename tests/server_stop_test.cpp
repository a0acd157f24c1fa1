// The database server stops in the middle of a run: every failure is logged
// with its code, the run ends without hanging, and the next run after the
// server is back sends again what was written but not released, so that no
// row is lost. The server is stopped right after the run's first commit,
// from the session's commit hook, so that the run always has groups left
// whatever the machine's speed. Runs only on the PostgreSQL server of
// scripts/pg-server.sh, which it stops and starts again (CTest runs it
// alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/test_seams.h"
#include "download/frame.h"
#include "run/download_main.h"
#include "tests/test_env.h"
#include "tests/test_server.h"
#include "tests/ubg_prv_records.h"

namespace {

constexpr int kRows = 2000;

int Server(const char* command) {
  const char* dir = getenv("VK_PG_DIR");
  std::string cmd = std::string(VK_SOURCE_DIR) + "/scripts/pg-server.sh " + command + " '" +
                    (dir ? dir : "") + "' >/dev/null";
  return std::system(cmd.c_str());
}

bool g_stopped = false;
std::string g_buf;  // the send buffer the run writes

// At the first commit after records were written: the run goes on against
// a stopped server.
void StopServer() {
  std::error_code ec;
  if (!g_stopped && std::filesystem::file_size(g_buf, ec) > 0 && !ec)
    g_stopped = Server("stop") == 0;
}

class ServerStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Test_OnServer() || !getenv("VK_PG_DIR"))
      GTEST_SKIP() << "needs VK_TEST_BACKEND=postgresql and VK_PG_DIR";
    tree_.CreateDb();
    AddTerminalGroups(tree_);
    tree_.Exec(
        "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) "
        "WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(1000 + kRows) +
        ") SELECT '' || i, 1, 'FB01', 'Grund', 'NEU', 'STOP' FROM n");
  }
  void TearDown() override {
    Db_SetCommitHook(nullptr);
    if (g_stopped) Server("start");  // whatever happened, the next tests find their server
    g_stopped = false;
  }
  int Run() {
    const char* args[] = {"velmarkon", "STOP", "Kvs521Ubg"};
    return Download_Main(3, args, &kProgramEntries);
  }
  TestTree tree_;
};

TEST_F(ServerStopTest, NothingIsLostAcrossTheNextRun) {
  g_buf = tree_.buff() + "/SndDnl1.buf";
  Db_SetCommitHook(StopServer);
  int first = Run();
  Db_SetCommitHook(nullptr);
  ASSERT_TRUE(g_stopped) << "the run committed nothing";

  std::vector<std::string> log = LogEntries(tree_.log());
  ASSERT_FALSE(log.empty());
  bool lost_reported = false;
  for (const std::string& e : log) {
    std::string code = e.substr(e.rfind('|') + 1);
    EXPECT_EQ(code.compare(0, 1, "-"), 0) << e;  // every failure with its code
    if (code == "-3113" || code == "-3114") lost_reported = true;
  }
  EXPECT_TRUE(lost_reported) << ::testing::PrintToString(log);
  EXPECT_NE(first, 0);

  ASSERT_EQ(Server("start"), 0);
  g_stopped = false;
  ASSERT_NE(tree_.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'STOP'"), "0")
      << "the first run completed its work after all";
  EXPECT_EQ(Run(), 0);

  // Every row sent, released and still there; a row is sent twice only where
  // its record was written and the server went before its group's releases
  // were committed: at most one group.
  EXPECT_EQ(tree_.Value("SELECT count(*) FROM Kvs521Ubg"), std::to_string(kRows));
  EXPECT_EQ(tree_.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn IS NOT NULL"), "0");
  std::map<std::string, int> sent;
  for (const SentRecord& r : SentRecords(tree_, 1)) ++sent[r.body.substr(1, 4)];
  EXPECT_EQ(sent.size(), static_cast<size_t>(kRows));
  int twice = 0;
  for (const auto& [key, n] : sent) {
    EXPECT_LE(n, 2) << key;
    if (n == 2) ++twice;
  }
  EXPECT_LE(twice, Dnl_GroupRows());
}

}  // namespace
