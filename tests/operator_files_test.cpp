// The files an operator's status reads: the message log read back entry by
// entry, the send-buffer files looked at from outside, and the state file of
// the last run with the run history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "run/download_main.h"
#include "run/last_run.h"
#include "run/run_history.h"
#include "sendbuf/snd_scan.h"
#include "support/log_reader.h"
#include "support/msg.h"
#include "support/platform.h"
#include "support/test_seams.h"
#include "tests/fault_fs.h"
#include "tests/test_env.h"

namespace {

std::string Entry(int n) {
  char e[200];
  snprintf(e, sizeof e,
           "\xFE\r\nSystem-Date: %02d.03.24\r\nSystem-Time: 06:%02d:00\r\nMsgArt_____: FMSG "
           "\r\nMessage____: Meldung %d\r\nFunktion___: F%d\r\nErrorCode__: %d\r\n",
           1 + n / 60, n % 60, n, n, -n);
  return e;
}

TEST(LogReaderTest, CountsEntriesKeepsTheLastAndCountsNewerOnes) {
  TestTree tree;
  std::string log;
  for (int i = 0; i < 7; ++i) log += Entry(i);
  WriteFileBytes(tree.log(), log);
  struct Case {
    int keep;
    const char* since;
    int kept, newer;
    const char* first_kept;
  } cases[] = {
      {3, "", 3, 7, "F4"},                 // no time: every entry is newer
      {10, "20240301060400", 7, 2, "F0"},  // later than 06:04:00
      {7, "20240301060600", 7, 0, "F0"},
      {1, "20991231000000", 1, 0, "F6"},
      {0, "", 0, 7, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<LogEntryText> last(static_cast<size_t>(c.keep) + 1);
    LogSummary sum;
    ASSERT_EQ(LogRead(tree.log().c_str(), c.since, last.data(), c.keep, &sum), 0);
    EXPECT_EQ(sum.entries, 7);
    EXPECT_EQ(sum.kept, c.kept) << c.keep;
    EXPECT_EQ(sum.newer, c.newer) << c.since;
    if (!c.first_kept) continue;
    EXPECT_STREQ(last[0].function, c.first_kept) << c.keep;
    EXPECT_STREQ(last[static_cast<size_t>(sum.kept) - 1].function, "F6");  // oldest first
  }
}

TEST(LogReaderTest, ReadsWhatTheLogWriterWrites) {
  TestTree tree;              // the log as the program initialises it
  Plat_SetClock(1709792130);  // a fixed clock, local time read back
  Msg_Report("Apk_Dnl", "Fehler \xE4", -3113);
  Msg_Report("Get_Download", "", 0);
  Plat_SetClock(0);
  LogEntryText last[2];
  LogSummary sum;
  ASSERT_EQ(LogRead(tree.log().c_str(), "", last, 2, &sum), 0);
  ASSERT_EQ(sum.entries, 2);
  EXPECT_STREQ(last[0].function, "Apk_Dnl");
  EXPECT_STREQ(last[0].message, "Fehler \xE4");
  EXPECT_STREQ(last[0].code, "-3113");
  EXPECT_STREQ(last[0].kind, "FMSG");
  EXPECT_STREQ(last[1].message, "");
  struct tm tm;
  Plat_LocalTime(1709792130, &tm);
  char stamp[15];
  strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
  EXPECT_STREQ(last[1].stamp, stamp);
}

TEST(LogReaderTest, OddContentIsCountedButNotTrusted) {
  TestTree tree;
  const std::string long_line(3000, 'x');
  WriteFileBytes(tree.log(), "before the first entry\r\n" + Entry(1) + "Message____: " + long_line +
                                 "\r\n\xFE\r\nSystem-Date: 3.3.24\r\nSystem-Time: ??\r\n" +
                                 Entry(2));
  LogEntryText last[3];
  LogSummary sum;
  ASSERT_EQ(LogRead(tree.log().c_str(), "20991231000000", last, 3, &sum), 0);
  EXPECT_EQ(sum.entries, 3);
  EXPECT_EQ(sum.newer, 1);  // the entry without a readable time
  EXPECT_EQ(std::string(last[0].message), std::string(127, 'x'));  // cut to its field
  EXPECT_STREQ(last[1].stamp, "");
  EXPECT_STREQ(last[2].function, "F2");  // the long line did not swallow the next
  EXPECT_EQ(LogRead((tree.work() + "/Msg/none.Txt").c_str(), "", last, 3, &sum), 1403);
  EXPECT_EQ(sum.entries, 0);
}

TEST(SndScanTest, ListsSendBuffersByNumberWithTornTailAndNewestStamp) {
  TestTree tree;
  std::string rec(552, ' ');
  rec.replace(21, 14, "20240307061530");
  std::string newer = rec;
  newer.replace(21, 14, "20240308070000");
  std::string garbled = rec;
  garbled.replace(21, 14, "2024030807000x");
  const std::string dir = tree.buff();
  WriteFileBytes(dir + "/SndDnl10.buf", rec + newer);
  WriteFileBytes(dir + "/SndDnl2.buf", rec + newer + "abc");
  WriteFileBytes(dir + "/SndDnl3.buf", garbled);
  WriteFileBytes(dir + "/SndDnl4.buf", "");
  for (const char* other : {"SndDnl.buf", "SndDnlx.buf", "SndDnl1.buf.tmp", "sndDnl5.buf"})
    WriteFileBytes(dir + "/" + other, rec);

  SndFileInfo f[8];
  ASSERT_EQ(Snd_Scan(dir.c_str(), f, 8), 4);
  struct Want {
    const char* name;
    int64_t size, records;
    int32_t tail;
    const char* newest;
  } want[] = {
      {"SndDnl2.buf", 1107, 2, 3, "20240308070000"},
      {"SndDnl3.buf", 552, 1, 0, ""},
      {"SndDnl4.buf", 0, 0, 0, ""},
      {"SndDnl10.buf", 1104, 2, 0, "20240308070000"},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(f[i].name, want[i].name);
    EXPECT_EQ(f[i].rc, 0);
    EXPECT_EQ(f[i].size, want[i].size) << want[i].name;
    EXPECT_EQ(f[i].records, want[i].records) << want[i].name;
    EXPECT_EQ(f[i].tail, want[i].tail) << want[i].name;
    EXPECT_STREQ(f[i].newest, want[i].newest) << want[i].name;
  }
  EXPECT_EQ(Snd_Scan(dir.c_str(), f, 1), 4);  // fills one, counts all
  EXPECT_EQ(Snd_Scan((dir + "/none").c_str(), f, 8), -1);
}

TEST(LastRunTest, KeepsTheLastCleanRunAcrossFailedOnes) {
  TestTree tree;
  const std::string path = tree.work() + "/Msg/Velmarkon.run";
  LastRun r;
  EXPECT_EQ(LastRun_Read(path.c_str(), &r), 1403);

  struct Step {
    time_t at;
    int status;
    const char* content;
  } steps[] = {
      {1709792130, 255, "%s 255\n"},      // failed, no clean run known
      {1709792140, 0, "%s 0\n"},          // clean
      {1709792150, 3, "%s 3\n@140 0\n"},  // failed: the clean one stays
      {1709792160, 134, "%s 134\n@140 0\n"},
      {1709792170, 0, "%s 0\n"},
  };
  auto stamp = [](time_t t) {
    struct tm tm;
    Plat_LocalTime(t, &tm);
    char s[15];
    strftime(s, sizeof s, "%Y%m%d%H%M%S", &tm);
    return std::string(s);
  };
  for (const Step& s : steps) {
    Plat_SetClock(s.at);
    ASSERT_EQ(LastRun_Write(path.c_str(), s.status), 0);
    std::string want = s.content;
    want.replace(want.find("%s"), 2, stamp(s.at));
    const size_t clean = want.find("@140");
    if (clean != std::string::npos) want.replace(clean, 4, stamp(1709792140));
    EXPECT_EQ(ReadFileBytes(path), want) << s.status;
    ASSERT_EQ(LastRun_Read(path.c_str(), &r), 0);
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.end, stamp(s.at));
  }
  Plat_SetClock(0);

  for (const char* bad :
       {"", "2024030706153 0\n", "20240307061530\n", "20240307061530 x\n",
        "20240307061530 0\n20240307061530 0\n", "20240307061530 1\n20240307061530 2\n"}) {
    WriteFileBytes(path, bad);
    EXPECT_EQ(LastRun_Read(path.c_str(), &r), -1) << bad;
    EXPECT_STREQ(r.clean_end, "") << bad;
  }
  // A file that cannot be replaced leaves the old one as it was; the
  // system's error says why.
  EXPECT_TRUE(Plat_IsMissing(LastRun_Write((tree.work() + "/none/Velmarkon.run").c_str(), 0)));
}

// The run history's lines read back field by field, or not at all; the
// file keeps the last 100 runs that read, oldest first.
TEST(RunHistTest, KeepsTheLast100RunsInLinesThatReadBack) {
  const std::string t = "20240307061530\t20240307061542\t";
  const std::string table =
      "\tKvs521Ubg fetched=5 written=4 released=3 left-marked=2 failures=1 seconds=12.0";
  struct Line {
    std::string text;
    bool reads;
  } lines[] = {
      {t + "12.3\t3\tM1 Kvs521Ubg\t" + table, true},
      {t + "0.0\t134\tM1\tno database", true},
      {t + "0.0\t0\tM1", false},                                   // a field missing
      {"2024030706153\t20240307061542\t0.0\t0\tM1\t", false},      // a short stamp
      {t + "1\t0\tM1\t", false},                                   // seconds without tenths
      {t + "0.0\tx\tM1\t", false},                                 // a status that is no number
      {t + "0.0\t0\tM1\t\tKvs521Ubg fetched=5 written=4", false},  // a table cut short
      {t + "0.0\t0\tM1\t" + table + " more", false},
      {t + "0.0\t3\tM1\t" + table + " unfetched=4 cause=SndDnl1.buf: denied; key 1", true},
      {t + "0.0\t-9\tM1 Kvs521Ubg\tended without a record (process 77)", true},
  };
  RunHistEntry e;
  std::string file;
  for (const Line& l : lines) {
    EXPECT_EQ(RunHist_Parse(l.text.c_str(), l.text.size(), &e), l.reads) << l.text;
    file += l.text + "\r\n";
  }
  ASSERT_TRUE(RunHist_Parse(lines[0].text.c_str(), lines[0].text.size(), &e));
  EXPECT_EQ(std::string(e.start) + e.end + e.args + "|" + e.cause,
            t.substr(0, 14) + t.substr(15, 14) + "M1 Kvs521Ubg|");
  EXPECT_EQ(e.ms, 12300);
  EXPECT_EQ(e.status, 3);
  ASSERT_EQ(e.tables, 1);
  const RunHistTable& x = e.table[0];
  EXPECT_EQ(std::vector<int64_t>({x.fetched, x.written, x.released, x.left, x.failures, x.ms}),
            std::vector<int64_t>({5, 4, 3, 2, 1, 12000}));
  ASSERT_TRUE(RunHist_Parse(lines[8].text.c_str(), lines[8].text.size(), &e));
  EXPECT_EQ(std::to_string(e.table[0].unfetched) + "|" + e.table[0].cause,
            "4|SndDnl1.buf: denied; key 1");

  TestTree tree;
  const std::string path = tree.work() + "/Msg/Velmarkon.hist";
  RunHistEntry runs[RUN_HIST_RUNS + 1];
  int n = -1;
  EXPECT_EQ(RunHist_Read(path.c_str(), runs, RUN_HIST_RUNS + 1, &n), 1403);
  // Four lines that read, six that do not, a run that left no record of its
  // own, then 104 runs: the last 100 stay.
  WriteFileBytes(path, file);
  ASSERT_EQ(RunHist_WriteUnrecorded(path.c_str(), 77, "20240307061530", "M1 Kvs521Ubg"), 0);
  ASSERT_EQ(RunHist_Read(path.c_str(), runs, RUN_HIST_RUNS + 1, &n), 0);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::string(runs[4].start) + "|" + std::to_string(runs[4].status) + "|" +
                runs[4].args + "|" + runs[4].cause,
            "20240307061530|-9|M1 Kvs521Ubg|ended without a record (process 77)");
  const char* args[] = {"velmarkon", "M1", "Kvs521Ubg"};
  RunHist_Begin(3, args);
  for (int i = 0; i < 104; ++i) ASSERT_EQ(RunHist_Write(path.c_str(), i), 0);
  ASSERT_EQ(RunHist_Read(path.c_str(), runs, RUN_HIST_RUNS + 1, &n), 0);
  ASSERT_EQ(n, RUN_HIST_RUNS);
  EXPECT_EQ(runs[0].status, 4);
  EXPECT_EQ(runs[99].status, 103);
  EXPECT_STREQ(runs[99].args, "M1 Kvs521Ubg");
  const std::string after = ReadFileBytes(path);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), RUN_HIST_RUNS);
}

// The program's end: a state file that cannot be written (here: Msg/
// refuses new files) is said on stderr and in the log; a clean run ends
// with 3, another status stays.
TEST(LastRunTest, AStateFileThatCannotBeWrittenFailsTheRun) {
  TestTree tree;
  FaultFs fs;
  fs.FailAll(FAULT_OPEN, 13, "Velmarkon.run");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LastRun_Record(0), EXIT_FAILURES_LOGGED);
  EXPECT_EQ(LastRun_Record(134), 134);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(LAST_RUN_FILE_PATH), std::string::npos);
  const std::string entry = "Download_Main|Velmarkon.run nicht geschrieben|13";
  EXPECT_EQ(LogEntries(tree.log()), (std::vector<std::string>{entry, entry}));
}

}  // namespace
