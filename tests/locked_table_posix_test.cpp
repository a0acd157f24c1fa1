// A table another session holds locked through the whole run: the first
// lock wait runs its full bound (10 s), every later one of the run is short
// (1 s), the download ends with the lock's status, and its summary says how
// many rows are left marked — all of them — or that they could not be
// counted; never that none are.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "support/platform.h"
#include "tests/run_program.h"
#include "tests/table_cases.h"
#include "tests/test_server.h"

namespace {

TEST(LockedTableTest, OnlyTheFirstWaitForALockRunsItsFullBound) {
  GroupsTree tree;
  const TableCase& reasons = ReleasingTables()[4];
  for (int i = 1; i <= 5; ++i) reasons.Insert(tree, reasons.Key(i), "M1", "AEN");
  // The other session: the embedded database's writer, or a server session
  // that locks the table against everyone, until it is ended.
  sqlite3* writer = nullptr;
  int64_t holder = 0;
  if (Test_OnServer()) {
    const std::string db = tree.net8().substr(tree.net8().find("Database=") + 9);
    const std::string lock = "PGPASSWORD='" + Test_ServerLogin().pass +
                             "' exec psql -X -q -h 127.0.0.1 -p " + getenv("VK_PG_PORT") + " -U " +
                             Test_ServerLogin().user + " -d " + db +
                             " -c 'begin; lock table kvs521ubg in access exclusive mode; select "
                             "pg_sleep(300)' >/dev/null 2>&1";
    const char* argv[] = {"/bin/sh", "-c", lock.c_str(), nullptr};
    ASSERT_EQ(Plat_Spawn(argv, &holder), 0);
    ASSERT_TRUE(tree.WaitForValue(
        "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = "
        "'kvs521ubg' AND l.mode = 'AccessExclusiveLock' AND l.granted",
        "1"))
        << "the lock was not taken";
  } else {
    ASSERT_EQ(sqlite3_open(tree.dbPath().c_str(), &writer), SQLITE_OK);
    // As the program leaves it: in write-ahead mode, which lets readers in.
    ASSERT_EQ(
        sqlite3_exec(writer, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  const int64_t began = Plat_MonotonicMs();
  const Ran r = RunProgram("velmarkon", "M1 Kvs521Ubg");
  const int64_t took = Plat_MonotonicMs() - began;
  if (writer) sqlite3_close(writer);
  if (holder) {
    // The server ends the holder's session only when told: pg_sleep does
    // not notice its client is gone.
    int ended = 0;
    Plat_Kill(holder);
    Plat_Wait(holder, 30000, &ended);
    tree.Value(
        "SELECT count(pg_terminate_backend(l.pid)) FROM pg_locks l JOIN pg_class c ON "
        "c.oid = l.relation WHERE c.relname = 'kvs521ubg' AND l.granted AND l.mode = "
        "'AccessExclusiveLock'");
  }

  EXPECT_EQ(r.status, 202) << r.err << r.out;  // -54, held by another session
  EXPECT_GE(took, 9000) << r.err;
  EXPECT_LT(took, 9000 + 4 * 1000 + 3000) << r.err;  // then a few 1-s waits at most
  const std::string& summary = r.out;
  const size_t at = summary.find("left-marked=");
  ASSERT_NE(at, std::string::npos) << summary;
  const std::string left = summary.substr(at + 12, summary.find(' ', at) - at - 12);
  EXPECT_TRUE(left == "5" || left == "-1") << summary;
  EXPECT_EQ(reasons.Marks(tree, reasons.Key(1)), "M1/AEN");
}

}  // namespace
