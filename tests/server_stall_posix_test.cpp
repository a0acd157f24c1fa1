// The database server stops answering in the middle of a run (its backend
// process stopped with SIGSTOP, as a hung server or a network that drops
// everything would leave it): the run ends within its bound with its own log
// entry and status, releases nothing whose record is not on the disk, and
// the next run sends what is left. The stop always falls inside a batch of
// releases: another session holds a row of the range locked, the batch
// that releases it waits for the lock, and the server is stopped then.
// Runs only on the PostgreSQL server of scripts/pg-server.sh (CTest runs it
// alone).
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <set>
#include <string>

#include "db/sql.h"
#include "run/download_main.h"
#include "support/platform.h"
#include "tests/program_run.h"
#include "tests/test_env.h"
#include "tests/test_server.h"
#include "tests/ubg_prv_records.h"

namespace {

constexpr int kRows = 2000;

// The server process that serves the program's session: the one that waits
// for a lock.
int WaitingBackend(const TestTree& tree) {
  std::string pid = tree.Value(
      "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND "
      "wait_event_type = 'Lock'");
  return pid == "<none>" ? 0 : std::stoi(pid);
}

// Any session of the test database but the test's own.
bool OtherSessions(const TestTree& tree) {
  return tree.Value(
             "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
             "AND pid <> pg_backend_pid() AND backend_type = 'client backend'") != "0";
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
  // The holder: a row in the middle of the range, locked until it ends.
  const std::string db = tree.net8().substr(tree.net8().find("Database=") + 9);
  const std::string lock =
      "PGPASSWORD='" + Test_ServerLogin().pass + "' exec psql -X -q -h 127.0.0.1 -p " +
      getenv("VK_PG_PORT") + " -U " + Test_ServerLogin().user + " -d " + db +
      " -c 'begin; select 1 from kvs521ubg where ubgubg = '\\''" +
      std::to_string(1000 + kRows / 2) + "'\\'' for update; select pg_sleep(300)' >/dev/null 2>&1";
  const char* argv[] = {"/bin/sh", "-c", lock.c_str(), nullptr};
  int64_t holder = 0;
  ASSERT_EQ(Plat_Spawn(argv, &holder), 0);
  ASSERT_TRUE(
      tree.WaitForValue("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                        "AND query LIKE '%pg_sleep(300)%' AND pid <> pg_backend_pid()",
                        "1"))
      << "the row was not locked";
  const std::string holder_pid = tree.Value(
      "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND query LIKE "
      "'%pg_sleep(300)%' AND pid <> pg_backend_pid()");

  ProgramRun run;
  run.args = {"STALL", "Kvs521Ubg"};
  run.env = {"VELMARKON_DB_TIMEOUT=3"};
  Program program(run);
  int backend = 0;
  while (program.Running() && (backend = WaitingBackend(tree)) == 0) Plat_SleepMs(5);
  ASSERT_GT(backend, 0) << "the run ended before its batch waited for the lock";
  if (kill(backend, SIGSTOP) != 0) GTEST_SKIP() << "may not stop the server's process";
  const int64_t stopped = Plat_MonotonicMs();
  // The lock goes; the stopped session does not take it up.
  tree.Value("SELECT pg_terminate_backend(" + holder_pid + ")");
  int ended = 0;
  Plat_Kill(holder);
  Plat_Wait(holder, 30000, &ended);
  ProgramResult r = program.Wait(30000);
  const int64_t waited = Plat_MonotonicMs() - stopped;
  kill(backend, SIGCONT);
  EXPECT_EQ(r.status, ExitStatus(SQL_RECEIVE_TIMEOUT)) << r.out << r.err;
  EXPECT_GE(waited, 2500);
  EXPECT_LT(waited, 10000);
  std::vector<std::string> log = LogEntries(tree.log());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Download_Main|Datenbank antwortet nicht|-12609");
  EXPECT_NE(r.err.find("did not answer within 3 s (VELMARKON_DB_TIMEOUT) at: update KVS521Ubg"),
            std::string::npos)
      << r.err;

  // Once the server has ended the session, every row released has its
  // record on the disk.
  for (int i = 0; i < 100 && OtherSessions(tree); ++i) Plat_SleepMs(100);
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
