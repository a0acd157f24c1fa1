// The database server stops answering in the middle of a run (its backend
// process stopped with SIGSTOP, as a hung server or a network that drops
// everything would leave it): the run ends within its bound with its own log
// entry and status, releases nothing whose record is not on the disk, and
// the next run sends what is left. Runs only on the PostgreSQL server of
// scripts/pg-server.sh (CTest runs it alone).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "db/sql.h"
#include "run/download_main.h"
#include "tests/program_run.h"
#include "tests/test_env.h"
#include "tests/test_server.h"
#include "tests/ubg_prv_records.h"

namespace {

constexpr int kRows = 2000;

long FileSize(const std::string& path) {
  struct stat sb;
  return stat(path.c_str(), &sb) == 0 ? static_cast<long>(sb.st_size) : 0;
}

// The server process that serves the program's session (not the test's).
int Backend(const TestTree& tree) {
  std::string pid = tree.Value(
      "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid() AND backend_type = 'client backend' ORDER BY backend_start DESC LIMIT 1");
  return pid == "<none>" ? 0 : std::stoi(pid);
}

TEST(ServerStallTest, AServerThatStopsAnsweringEndsTheRunWithinItsBound) {
  if (!Test_OnServer()) GTEST_SKIP() << "needs VK_TEST_BACKEND=postgresql";
  TestTree tree;
  tree.CreateDb();
  AddTerminalGroups(tree);
  tree.Exec(
      "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) "
      "WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(1000 + kRows) + ") SELECT '' || i, 1, 'FB01', 'Grund', 'NEU', 'STALL' FROM n");
  const std::string buf = tree.buff() + "/SndDnl1.buf";

  ProgramRun run;
  run.args = {"STALL", "Kvs521Ubg"};
  run.env = {"VELMARKON_DB_TIMEOUT=3"};
  Program program(run);
  while (program.Running() && FileSize(buf) < 552L * 300) Plat_SleepMs(1);
  ASSERT_TRUE(program.Running()) << "the run ended before the server could be stopped";
  const int backend = Backend(tree);
  ASSERT_GT(backend, 0);
  if (kill(backend, SIGSTOP) != 0) GTEST_SKIP() << "may not stop the server's process";
  const int64_t stopped = Plat_MonotonicMs();
  ProgramResult r = program.Wait(30000);
  const int64_t waited = Plat_MonotonicMs() - stopped;
  kill(backend, SIGCONT);
  EXPECT_EQ(r.status, ExitStatus(SQL_RECEIVE_TIMEOUT)) << r.out << r.err;
  EXPECT_GE(waited, 2500);
  EXPECT_LT(waited, 10000);
  std::vector<std::string> log = LogEntries(tree.log());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Download_Main|Datenbank antwortet nicht|-12609");
  EXPECT_NE(r.err.find("did not answer within 3 s"), std::string::npos) << r.err;

  // Once the server has ended the session, every row released has its
  // record on the disk.
  for (int i = 0; i < 100 && Backend(tree) != 0; ++i) Plat_SleepMs(100);
  std::set<std::string> sent;
  for (const SentRecord& s : SentRecords(tree, 1)) sent.insert(s.body.substr(1, 4));
  for (const auto& row : tree.Query("SELECT UbgUbg FROM Kvs521Ubg WHERE UbgDwn IS NULL"))
    EXPECT_EQ(sent.count(row[0]), 1u) << row[0] << " released without its record";
  ASSERT_NE(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'STALL'"), "0");

  // The next run sends the rest.
  run.env.clear();
  r = RunProgram(run);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn IS NOT NULL"), "0");
  std::map<std::string, int> times;
  for (const SentRecord& s : SentRecords(tree, 1)) ++times[s.body.substr(1, 4)];
  EXPECT_EQ(times.size(), static_cast<size_t>(kRows));
}

}  // namespace
