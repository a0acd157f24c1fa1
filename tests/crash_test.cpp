// Runs killed at any moment lose nothing. Downloads of all six tables with
// releases, over rows in two send-buffer files, are killed again and again:
// at random moments (the program itself, ended as by SIGKILL) and right after a
// group's data sync, before its commit (this test program re-started as the
// download, stopping itself there). After every kill: no send-buffer file
// holds part of a record, every row that is released or deleted has all its
// records in a file, and the order header's operation count is the number of
// its operations released. A last round of runs then leaves nothing marked.
// Records sent twice are allowed and counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/session.h"
#include "download/frame.h"
#include "run/download_main.h"
#include "run/run_history.h"
#include "support/msg.h"
#include "support/platform.h"
#include "support/test_seams.h"
#include "tests/fault_fs.h"
#include "tests/table_cases.h"
#include "tests/test_server.h"

namespace {

constexpr int kRowsPerTable = 300;

// The child: one download of VK_CRASH_KEYWORD in the current folder, in
// groups of 7 rows, that ends itself (as by SIGKILL) after the
// VK_CRASH_AFTER_SYNC-th data sync when that is set.
TEST(CrashChild, DISABLED_Run) {
  const char* keyword = getenv("VK_CRASH_KEYWORD");
  if (!keyword) GTEST_SKIP() << "started by the crash test only";
  const char* after = getenv("VK_CRASH_AFTER_SYNC");
  Dnl_SetGroup(7, 60000);
  FaultFs fs;
  int syncs = 0;
  const int stop_at = after ? atoi(after) : 0;
  fs.after_sync = [&](const std::string&) {
    if (++syncs == stop_at) Plat_Kill(Plat_Pid());
  };
  const char* args[] = {"velmarkon", "M1", keyword};
  Download_Main(3, args, &kProgramEntries);
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.CreateDb();
    AddTerminalGroups(tree_);
    for (const TableCase& c : ReleasingTables()) {
      for (int i = 0; i < kRowsPerTable; ++i) {
        // Every fifth row of the tables that delete is a deletion; rows go
        // to terminal groups 1 and 2 in turn.
        bool del = i % 5 == 4 && c.records_per_row == 1 && std::string(c.record) != "APP";
        c.Insert(tree_, c.Key(i), "M1", del ? "LOE" : "NEU", "Name", i % 2 ? "FB02" : "FB01");
      }
    }
    // The order header of every operation counts from 0.
    tree_.Exec("UPDATE Kvs501Apk SET ApkAfo = 0");
  }

  // Another program marks the released rows again ("AEN") once a table
  // runs short of marked ones, so that every run has work to be killed in.
  // Returns the number of rows marked again.
  int MarkAgain() {
    int marked = 0;
    for (const TableCase& c : ReleasingTables()) {
      const std::string count = "SELECT count(*) FROM " + c.Table() + " WHERE " + c.Dwn();
      if (std::stoi(tree_.Value(count + " IS NOT NULL")) >= 40) continue;
      marked += std::stoi(tree_.Value(count + " IS NULL"));
      tree_.Exec("UPDATE " + c.Table() + " SET " + c.Dwn() + " = 'M1', " + c.Dna() +
                 " = 'AEN' WHERE " + c.Dwn() + " IS NULL");
    }
    return marked;
  }

  // Every record in the send-buffer files: key by record table code. Every
  // whole record must be one ('$' first, "*\r\n" last: nothing went after a
  // part of a record). A kill in the middle of a write can leave the first
  // part of its record at the end, whose row is not released: allowed (and
  // counted) only where tail_allowed; the next run that opens the file cuts
  // it off.
  std::map<std::string, std::map<std::string, int>> Sent(bool tail_allowed) {
    std::map<std::string, std::map<std::string, int>> sent;
    for (int group : {1, 2}) {
      std::string bytes = ReadFileBytes(tree_.buff() + "/SndDnl" + std::to_string(group) + ".buf");
      if (bytes.size() % 552 != 0) {
        EXPECT_TRUE(tail_allowed) << "a part of a record at the end of SndDnl" << group;
        ++tails_;
      }
      for (size_t at = 0; at + 552 <= bytes.size(); at += 552)
        EXPECT_TRUE(bytes[at] == '$' && bytes.compare(at + 549, 3, "*\r\n") == 0)
            << "SndDnl" << group << ": record " << at / 552 << " is not whole";
      for (const SentRecord& r : SentRecords(tree_, group)) {
        std::string key;
        for (const TableCase& c : ReleasingTables())
          if (r.table == c.record) key = r.body.substr(c.key_at, c.key_width);
        if (r.table == "AWN") key = r.body.substr(8, 8);
        ++sent[r.table][key];
      }
    }
    return sent;
  }

  // The rows of a table that are not waiting (released or deleted).
  std::vector<std::string> Released(const TableCase& c) {
    std::string key = std::string(c.record) == "APP" ? "AppApk || AppApp" : c.key_col;
    std::vector<std::string> keys;
    std::map<std::string, bool> waiting;
    for (auto& r :
         tree_.Query("SELECT " + key + " FROM " + c.Table() + " WHERE " + c.Dwn() + " = 'M1'"))
      waiting[r[0]] = true;
    for (int i = 0; i < kRowsPerTable; ++i)
      if (!waiting.count(c.Key(i))) keys.push_back(c.Key(i));
    return keys;
  }

  // The invariants that hold after any kill. Returns the records of rows
  // (the personnel's second records aside) and the rows not waiting.
  std::pair<int, int> Check(const std::string& when, bool tail_allowed = true) {
    SCOPED_TRACE(when);
    auto sent = Sent(tail_allowed);
    int released = 0, records = 0;
    for (const TableCase& c : ReleasingTables()) {
      for (const std::string& key : Released(c)) {
        ++released;
        EXPECT_GE(sent[c.record][key], 1) << c.keyword << " " << key << " released unsent";
        if (c.records_per_row == 2) {
          EXPECT_GE(sent["AWN"][key], 1) << key << ": no AWN";
        }
      }
    }
    for (auto& [table, keys] : sent)
      for (auto& [key, n] : keys) records += table == "AWN" ? 0 : n;
    // An operation counts once, when its first release ("NEU") is
    // committed; later releases ("AEN") do not count.
    // One statement, so that both numbers are read as of one moment.
    auto afo = tree_.Query(
        "SELECT ApkAfo, (SELECT count(*) FROM Kvs504App WHERE AppApk = '000000001000' AND "
        "(AppDna IS NULL OR AppDna = 'AEN')) FROM Kvs501Apk WHERE ApkApk = '000000001000'");
    EXPECT_TRUE(afo.size() == 1 && afo[0].size() == 2 && afo[0][0] == afo[0][1])
        << "operation count " << (afo.empty() ? "" : afo[0][0]) << ", operations released "
        << (afo.empty() || afo[0].size() < 2 ? "" : afo[0][1]);
    return {records, released};
  }

  // A killed program's server session may still be finishing what it was
  // sent (a commit in flight) after the program is gone: the checks wait
  // until no other session is on the test's database (at most 30 s).
  void WaitForKilledSessions() {
    if (!Test_OnServer()) return;
    ASSERT_TRUE(
        tree_.WaitForValue("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND pid <> pg_backend_pid() AND "
                           "backend_type = 'client backend'",
                           "0"))
        << "a killed program's session did not end";
  }

  TestTree tree_;
  int tails_ = 0;  // checks that found a part of a record at a file's end
};

TEST_F(CrashTest, KilledRunsLoseNothing) {
  const bool server = Test_OnServer();
  const int want_kills = 200;
  std::mt19937 rnd(20261209);
  std::vector<const char*> keywords;
  for (const TableCase& c : ReleasingTables()) keywords.push_back(c.keyword);
  const std::string program = std::string(VK_BINARY_DIR) + "/velmarkon" VK_EXE_SUFFIX;
  const std::string self = std::string(VK_BINARY_DIR) + "/velmarkon-tests" VK_EXE_SUFFIX;
  const char* child[] = {self.c_str(), "--gtest_filter=CrashChild.DISABLED_Run",
                         "--gtest_also_run_disabled_tests", nullptr};
  const int64_t until = Plat_MonotonicMs() + 150000;
  int killed = 0, rounds = 0, again = 0;
  auto [records, released] = Check("before the first run");

  for (; killed < want_kills && Plat_MonotonicMs() < until; ++rounds) {
    const char* keyword = keywords[rounds % keywords.size()];
    Plat_SetEnv("VK_CRASH_KEYWORD", keyword);
    Plat_SetEnv("VK_CRASH_AFTER_SYNC", nullptr);
    int64_t pid = 0;
    int status = 0;
    std::string how;
    if (rounds % 4 == 3) {
      // Right after a group's data sync, before its commit.
      Plat_SetEnv("VK_CRASH_AFTER_SYNC", std::to_string(1 + rnd() % 4).c_str());
      ASSERT_EQ(Plat_Spawn(child, &pid), 0);
      how = "after a sync";
    } else {
      // At a random moment: the program itself, or the download in groups
      // of 7 rows.
      const bool itself = rounds % 4 == 0;
      const char* argv[] = {program.c_str(), "M1", keyword, nullptr};
      ASSERT_EQ(Plat_Spawn(itself ? argv : child, &pid), 0);
      Plat_SleepMs(static_cast<int32_t>(rnd() % (server ? 300 : 90)));
      Plat_Kill(pid);
      how = itself ? "the program at random" : "at random";
    }
    ASSERT_EQ(Plat_Wait(pid, 60000, &status), 0);
    if (status == PLAT_KILLED_STATUS) ++killed;
    WaitForKilledSessions();
    if (HasFatalFailure()) break;
    // A record whose row was not released by the run goes again later.
    auto [r, d] = Check("round " + std::to_string(rounds) + ", " + keyword + ", killed " + how);
    again += (r - records) - (d - released);
    if (HasFailure()) break;
    records = r;
    released = d - MarkAgain();
  }
  Plat_SetEnv("VK_CRASH_KEYWORD", nullptr);
  Plat_SetEnv("VK_CRASH_AFTER_SYNC", nullptr);
  EXPECT_GE(killed, want_kills) << "in " << rounds << " rounds";

  // Runs to their end leave nothing marked.
  for (const char* keyword : keywords) {
    const char* args[] = {"velmarkon", "M1", keyword};
    Download_Main(3, args, &kProgramEntries);
  }
  auto [r, d] = Check("after the last runs", false);
  again += (r - records) - (d - released);
  for (const TableCase& c : ReleasingTables())
    EXPECT_EQ(
        tree_.Value("SELECT count(*) FROM " + c.Table() + " WHERE " + c.Dwn() + " IS NOT NULL"),
        "0")
        << c.keyword;
  // A killed run that held the lock is in the run history, added by the next.
  static RunHistEntry runs[RUN_HIST_RUNS];
  int n = 0, lost = 0;
  ASSERT_EQ(RunHist_Read(RUN_HIST_FILE_PATH, runs, RUN_HIST_RUNS, &n), 0);
  for (int i = 0; i < n; ++i)
    lost += runs[i].status == RUN_HIST_NO_RECORD &&
            std::string(runs[i].cause).rfind("ended without a record (process ", 0) == 0 &&
            std::string(runs[i].args).rfind("M1 Kvs", 0) == 0;
  EXPECT_GT(lost, 0);
  printf(
      "[ crash    ] %d kills in %d rounds; %d records will have been sent twice; %d checks "
      "found a part of a record a kill left at a file's end (a later run cut it off); %d of "
      "the last %d runs in the history ended without a record\n",
      killed, rounds, again, tails_, lost, n);
}

}  // namespace
