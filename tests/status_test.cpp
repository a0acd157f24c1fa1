// velmarkon-status on the demo data set, run as a site runs it: in the
// working folder of a test tree. Text and JSON, a torn send-buffer file, stale
// rows, log entries before and after the last clean run, a missing log, and
// the state file the program leaves at the end of each run. On the
// PostgreSQL server too (the suite name matches the server suites).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "db/session.h"
#include "run/about.h"
#include "run/last_run.h"
#include "run/run_lock.h"
#include "support/platform.h"
#include "tests/form_check.h"
#include "tests/run_program.h"
#include "tests/test_env.h"
#include "tests/test_server.h"

namespace {

// A small JSON checker: true when text is one well-formed JSON value.
class JsonCheck {
 public:
  explicit JsonCheck(const std::string& t) : s_(t) {}
  bool Ok() {
    Space();
    if (!Value()) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool Word(const char* w) {
    const size_t n = strlen(w);
    if (s_.compare(i_, n, w) != 0) return false;
    i_ += n;
    return true;
  }
  bool String() {
    if (!Eat('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c < 0x20) return false;
      if (c == '\\') {
        ++i_;
        if (i_ >= s_.size() || !strchr("\"\\/bfnrtu", s_[i_])) return false;
      }
      ++i_;
    }
    return Eat('"');
  }
  bool Number() {
    const size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    while (i_ < s_.size() && isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    if (i_ > start && i_ + 1 < s_.size() && s_[i_] == '.' &&
        isdigit(static_cast<unsigned char>(s_[i_ + 1])))
      for (++i_; i_ < s_.size() && isdigit(static_cast<unsigned char>(s_[i_]));) ++i_;
    return i_ > start && isdigit(static_cast<unsigned char>(s_[i_ - 1]));
  }
  bool Value() {
    Space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') return String();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      if (Eat(close)) return true;
      do {
        if (c == '{' && !(String() && Eat(':'))) return false;
        if (!Value()) return false;
      } while (Eat(','));
      return Eat(close);
    }
    return Word("true") || Word("false") || Word("null") || Number();
  }
  const std::string& s_;
  size_t i_ = 0;
};

// A path as a JSON string: a backslash of a Windows path doubled.
std::string JsonPath(const char* path) {
  std::string s = "\"";
  for (const char* p = path; *p; ++p) s += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
  return s + "\"";
}

TEST(JsonCheckTest, TellsWellFormedFromBroken) {
  EXPECT_TRUE(JsonCheck(R"({"a": [1, -2.5, "x\"y", true, null, {}], "b": {"c": []}})").Ok());
  for (const char* bad : {R"({"a": 1,})", R"({"a" 1})", "[1 2]", "[1.]", "[.5]", "\"tab\there\"",
                          R"({"a": 1}})", R"(["\q"])"})
    EXPECT_FALSE(JsonCheck(bad).Ok()) << bad;
}

class StatusRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.CreateDb();
    for (const char* f : {"10_terminals.sql", "20_cost_centres.sql", "30_orders.sql",
                          "40_workplaces.sql", "50_reasons_personnel.sql"})
      tree_.Exec(ReadFileBytes(std::string(VK_SOURCE_DIR) + "/schema/demo/" + f));
  }

  Ran Status(const std::string& args = "") {
    // A zone of its own (no zone data needed): the demo's March times are
    // an hour east of UTC.
    return RunProgram("velmarkon-status", args, "LC_ALL=C.UTF-8 TZ=CET-1CEST,M3.5.0,M10.5.0/3");
  }

  // A log entry as the program writes it.
  static std::string Entry(const char* date, const char* time, const char* fn, const char* msg,
                           int code) {
    return std::string("\xFE\r\nSystem-Date: ") + date + "\r\nSystem-Time: " + time +
           "\r\nMsgArt_____: FMSG \r\nMessage____: " + msg + "\r\nFunktion___: " + fn +
           "\r\nErrorCode__: " + std::to_string(code) + "\r\n";
  }

  TestTree tree_;
};

constexpr int kStale = 4, kSendBuf = 8, kLog = 16, kDownload = 128;

TEST_F(StatusRunTest, TextShowsWaitingRowsByMarkerAndActionBeforeAnyRun) {
  Ran r = Status();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {
           "  Kvs501Apk  marker DEMO      action AEN       1 row(s)  oldest change "
           "2024-03-06 16:15:00\n",
           "  Kvs504App  marker DEMO      action NEU       3 row(s)  oldest change "
           "2024-03-06 16:12:00\n",
           "  Kvs510Prv  marker LATER     action NEU       1 row(s)  oldest change "
           "2024-03-01 08:00:00\n",
           "  not present\n",          // no update request in the demo data
           "  no send-buffer file\n",  // the folder exists, empty
           "  no log file\n",
           "  no run on record (no " LAST_RUN_FILE_PATH ")\n",
           "\nNothing needs attention.\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(StatusRunTest, JsonIsOneDocumentWithTheSameFacts) {
  tree_.Exec(
      "INSERT INTO Kvs543Upd (UpdKey, UpdAkv, UpdAkb, UpdAav, UpdAab, UpdApv, UpdApb, UpdAlv, "
      "UpdAlb, UpdAgv, UpdAgb, UpdUgv, UpdUgb, UpdAuv, UpdAub, UpdPvv, UpdPvb, UpdKsv, UpdKsb, "
      "UpdDat, UpdErf) VALUES ('UPD', '000000000001', '999999999999', '            ', "
      "'            ', '     ', '     ', '          ', '          ', '          ', '          ', "
      "'A\"1  ', 'Zä   ', '     ', '     ', '        ', '        ', '     ', '     ', "
      "'2024-01-02 03:04:05', 'meister')");
  Ran r = Status("--json");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(JsonCheck(r.out).Ok()) << r.out;
  for (
      const std::string& part : std::vector<std::string>{
          R"({"marker": "DEMO", "action": "LOE", "rows": 2, "oldest_change": "2024-03-01T08:00:00+01:00", "oldest_change_age_seconds": )",
          R"("update_request": {"result": 0, "present": true, "changed_at": "2024-01-02T03:04:05+01:00", "changed_at_age_seconds": )",
          R"(, "changed_by": "meister", "ranges": [)",
          R"({"from_column": "UpdAkv", "to_column": "UpdAkb", "what": "order headers", "from": "000000000001", "to": "999999999999"})",
          // Windows-1252 from the database arrives as UTF-8, quotes escaped
          R"("from": "A\"1  ", "to": "Zä   "})",
          std::string(R"("log": {"file": )") + JsonPath(PLAT_MSG_FILE) + R"(, "present": false,)",
          R"("attention": [],)",
          "\"exit_status\": 0\n}\n",
      })
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  EXPECT_EQ(r.out.find("UpdAgv"), std::string::npos) << "blank pairs are left out";
}

TEST_F(StatusRunTest, RowsMarkedLongerThanTheGivenAgeNeedAPerson) {
  Ran stale = Status("--stale 1");  // the demo rows were changed in 2024
  EXPECT_EQ(stale.status, kStale);
  EXPECT_NE(stale.out.find("2024-03-06 16:12:00  STALE"), std::string::npos) << stale.out;
  EXPECT_NE(stale.out.find("  - Kvs501Apk (marker \"DEMO\"): rows marked longer than 1 hours, the "
                           "oldest since 2024-03-06 16:12:00\n  - Kvs504App (marker \"DEMO\"): "),
            std::string::npos)
      << stale.out;
  Ran json = Status("--json --stale 1");
  EXPECT_EQ(json.status, kStale);
  EXPECT_NE(json.out.find(R"("stale_hours": 1,)"), std::string::npos);
  EXPECT_NE(json.out.find(R"("stale": true)"), std::string::npos);

  EXPECT_EQ(Status("--stale 1000000").status, 0);  // more than a century
  tree_.Exec(
      "UPDATE Kvs501Apk SET ApkDwn = NULL; UPDATE Kvs504App SET AppDwn = '        ';"
      "DELETE FROM Kvs530Apg; DELETE FROM Kvs531Apl; DELETE FROM Kvs521Ubg;"
      "DELETE FROM Kvs510Prv");
  Ran none = Status("--stale 1");
  EXPECT_EQ(none.status, 0) << none.out;  // NULL and blank markers do not wait
  EXPECT_NE(none.out.find("  Kvs504App  none\n"), std::string::npos) << none.out;
}

TEST_F(StatusRunTest, TornSendBufferFileIsFlagged) {
  std::string rec(552, ' ');
  rec.replace(0, 1, "$");
  rec.replace(550, 2, "\r\n");
  std::string first = rec, second = rec;
  first.replace(21, 14, "20240307061530");
  second.replace(21, 14, "20240308070000");
  WriteFileBytes(tree_.buff() + "/SndDnl2.buf", first + second);
  WriteFileBytes(tree_.buff() + "/SndDnl10.buf", first + second + rec.substr(0, 100));
  WriteFileBytes(tree_.buff() + "/SndDnl.buf", "not a send buffer");

  Ran r = Status();
  EXPECT_EQ(r.status, kSendBuf) << r.out;
  EXPECT_NE(r.out.find("  SndDnl2.buf        1104 bytes         2 record(s)  newest "
                       "2024-03-08 07:00:00\n  SndDnl10.buf       1204 bytes         2 record(s)  "
                       "newest 2024-03-08 07:00:00  TORN: 100 byte(s) after the last whole "
                       "record\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("SndDnl.buf"), std::string::npos);
  Ran j = Status("--json");
  EXPECT_EQ(j.status, kSendBuf);
  EXPECT_NE(
      j.out.find(
          R"({"file": "SndDnl10.buf", "readable": true, "size": 1204, "records": 2, "torn": true, "tail_bytes": 100, "newest": "2024-03-08T07:00:00+01:00", "newest_age_seconds": )"),
      std::string::npos)
      << j.out;
}

TEST_F(StatusRunTest, LogEntriesCountAgainstTheLastCleanRun) {
  const std::string log =
      Entry("06.03.24", "16:00:00", "Apk_Dnl", "Fehler beim Lesen", -3113) +
      Entry("07.03.24", "06:15:30", "Get_Download", "Download->unbekannte Tabelle", 0) +
      Entry("07.03.24", "06:20:00", "Ubg_Dnl", "Grund \xE4ndern", -1);
  WriteFileBytes(tree_.log(), log);

  // No run on record: every entry needs a look.
  Ran all = Status("--log 2");
  EXPECT_EQ(all.status, kLog) << all.out;
  EXPECT_NE(all.out.find("  3 entries\n"), std::string::npos) << all.out;
  // Under a known entry the catalogue's hint; none under an unknown one.
  EXPECT_NE(all.out.find("  last 2 entries:\n    07.03.24 06:15:30  FMSG  Get_Download: "
                         "Download->unbekannte Tabelle  (ErrorCode 0)\n      hint: Use one of "
                         "Kvs501Apk, Kvs504App, Kvs530Apg, Kvs531Apl, Kvs521Ubg, Kvs510Prv, "
                         "Kvs537Ksg.\n    07.03.24 06:20:00  "
                         "FMSG  Ubg_Dnl: Grund \xC3\xA4ndern  (ErrorCode -1)\n"),
            std::string::npos)
      << all.out;
  EXPECT_EQ(all.out.find("Apk_Dnl"), std::string::npos);  // only the last 2

  // A failed run after a clean one: the entries after the clean run count.
  WriteFileBytes(tree_.work() + "/Msg/Velmarkon.run", "20240307062000 255\n20240307061530 0\n");
  Ran some = Status("--json");
  EXPECT_EQ(some.status, kLog);
  EXPECT_TRUE(JsonCheck(some.out).Ok()) << some.out;
  EXPECT_NE(some.out.find(R"("entries": 3, "entries_since_clean_run": 1,)"), std::string::npos)
      << some.out;
  EXPECT_NE(
      some.out.find(R"("last_run": {"end": "2024-03-07T06:20:00+01:00", "end_age_seconds": )"),
      std::string::npos)
      << some.out;
  EXPECT_NE(some.out.find(R"(, "exit_status": 255, "cause": null},
    "last_clean_run": {"end": "2024-03-07T06:15:30+01:00", "end_age_seconds": )"),
            std::string::npos)
      << some.out;
  EXPECT_NE(
      some.out.find(
          R"("function": "Ubg_Dnl", "message": "Grund ändern", "error_code": -1, "hint": null})"),
      std::string::npos);

  // A clean run after the last entry: nothing to look at.
  WriteFileBytes(tree_.work() + "/Msg/Velmarkon.run", "20240307062000 0\n");
  EXPECT_EQ(Status().status, 0);

  // Without a UTF-8 locale the text stays readable in plain ASCII.
  Ran ascii = RunProgram("velmarkon-status", "", "LC_ALL=C LANG=C LC_CTYPE=C");
  EXPECT_NE(ascii.out.find("Ubg_Dnl: Grund ?ndern"), std::string::npos) << ascii.out;
}

TEST_F(StatusRunTest, ProgramRecordsItsRunsForTheStatus) {
  const std::string state = tree_.work() + "/Msg/Velmarkon.run";
  EXPECT_NE(Status("--history").out.find("  no run on record\n"), std::string::npos);
  const int refused = ExitFor(255, -1);
  Ran bad = RunProgram("velmarkon", "DEMO kvs501apk");
  EXPECT_EQ(bad.status, refused);
  LastRun run;
  ASSERT_EQ(LastRun_Read(state.c_str(), &run), 0);
  EXPECT_EQ(run.status, refused);
  EXPECT_STREQ(run.clean_end, "");
  // The refused run names a table keyword the program does not know: it
  // needs a person until a run of its marker succeeds.
  EXPECT_EQ(Status().status, kLog | kDownload);

  Ran good = RunProgram("velmarkon", "DEMO Kvs501Apk");
  EXPECT_EQ(good.status, 0) << good.err;
  ASSERT_EQ(LastRun_Read(state.c_str(), &run), 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_STREQ(run.clean_end, run.end);
  Ran after = Status("--json");
  EXPECT_EQ(after.status & kLog, 0) << after.out;  // the entries came before the clean run
  EXPECT_EQ(after.status & kDownload, 0) << after.out;
  EXPECT_NE(after.out.find(R"("Kvs501Apk", "result": 0, "waiting": []})"), std::string::npos)
      << after.out;
  EXPECT_NE(
      after.out.find(
          R"("file": "SndDnl2.buf", "readable": true, "size": 1104, "records": 2, "torn": false)"),
      std::string::npos)
      << after.out;

  // Both runs in the history, the newest first, with the table's numbers.
  Ran hist = Status("--history");
  EXPECT_EQ(hist.status, 0);
  const size_t good_at = hist.out.find(
      "  status 0    DEMO Kvs501Apk\n      Kvs501Apk fetched=3 written=3 released=3 "
      "left-marked=0 failures=0  ");
  char bad_line[64];
  snprintf(bad_line, sizeof bad_line, "  status %-3d  DEMO kvs501apk\n", refused);
  EXPECT_LT(good_at, hist.out.find(bad_line)) << hist.out;
  Ran json = Status("--history --json");
  EXPECT_TRUE(JsonCheck(json.out).Ok()) << json.out;
  EXPECT_NE(
      json.out.find(
          R"("exit_status": 0, "arguments": "DEMO Kvs501Apk", "cause": null, "tables": [{"table": "Kvs501Apk", "fetched": 3, "written": 3, "released": 3, "left_marked": 0, "failures": 0, "seconds": )"),
      std::string::npos)
      << json.out;
}

TEST_F(StatusRunTest, DatabaseOutOfReachIsReportedAndTheFilesStillShown) {
  tree_.WriteConfig("bde", "secret", "sqlite:nowhere.db");
  std::filesystem::remove_all(tree_.work() + "/Msg");
  Ran r = Status();
  EXPECT_EQ(r.status, 32) << r.out;
  EXPECT_NE(r.out.find("  database not reached (result -12154): the database file nowhere.db (NET8 "
                       "sqlite:nowhere.db) does not exist\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  no log file\n"), std::string::npos);  // a missing log is no fault
  EXPECT_NE(r.out.find("  no send-buffer file\n"), std::string::npos);
}

// The JSON document keeps its shape whatever can be read: with the database
// out of reach every key is still there (lists that hold nothing aside).
TEST_F(StatusRunTest, JsonKeepsItsShapeWithoutTheDatabase) {
  auto keys = [](std::string json) {
    static const std::regex kFlatList(R"(\[[^\[\]]*\])");  // lists of plain items
    json = std::regex_replace(json, kFlatList, "[]");
    static const std::regex kKey(R"re("([a-z_]+)":)re");
    std::vector<std::string> out;
    for (std::sregex_iterator k(json.begin(), json.end(), kKey), end; k != end; ++k)
      out.push_back((*k)[1]);
    return out;
  };
  const std::vector<std::string> reached = keys(Status("--json").out);
  tree_.WriteConfig("bde", "secret", "sqlite:nowhere.db");
  const std::vector<std::string> out_of_reach = keys(Status("--json").out);
  EXPECT_GT(reached.size(), 40u);
  EXPECT_EQ(reached, out_of_reach);
}

// Monitoring reads the report without glue: the Nagios line's state and
// performance data, and Prometheus metrics a real parser accepts.
TEST_F(StatusRunTest, NagiosAndPrometheusForms) {
  struct Case {
    const char* spoil;  // what goes wrong first
    int state;
    const char* line;
  } cases[] = {
      {nullptr, 0, "VELMARKON OK - nothing needs attention; 25 row(s) waiting | rows_waiting=25 "},
      {"stale", 1,
       "VELMARKON WARNING - Kvs501Apk (marker \"DEMO\"): rows marked longer than 1 hours"},
      {"database", 2, "VELMARKON CRITICAL - database: cannot connect (result -12154)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spoil ? c.spoil : "none");
    if (c.spoil && std::string(c.spoil) == "database")
      tree_.WriteConfig("bde", "secret", "sqlite:nowhere.db");
    Ran r = Status(std::string("--nagios") +
                   (c.spoil && std::string(c.spoil) == "stale" ? " --stale 1" : ""));
    EXPECT_EQ(r.status, c.state) << r.out;
    EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
  }
  // After a run: its numbers from the history too.
  tree_.WriteConfig(tree_.login().c_str(), tree_.pass().c_str(), tree_.net8().c_str());
  EXPECT_EQ(RunProgram("velmarkon", "DEMO Kvs501Apk").status, 0);
  Ran m = Status("--prometheus");
  EXPECT_EQ(m.status, 0);
  for (const char* sample : {"velmarkon_database_up 1\n", "velmarkon_last_run_exit_status 0\n",
                             "velmarkon_last_run_rows{table=\"Kvs501Apk\",kind=\"released\"} "})
    EXPECT_NE(m.out.find(sample), std::string::npos) << sample << m.out;
  const std::string file = tree_.root() + "/velmarkon.prom";
  WriteFileBytes(file, m.out);
  if (system("command -v promtool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "promtool (Debian: prometheus) is not installed";
  EXPECT_EQ(system(("promtool check metrics < '" + file + "'").c_str()), 0) << m.out;
}

// What a tree holds: every file by its path with its size, time and a hash
// of its bytes; every folder by its path and its time (which changes when a
// name in it is made or removed, even again at once), but the time of the
// folder untimed.
std::map<std::string, std::string> Snapshot(const std::string& root,
                                            const std::string& untimed = "") {
  std::map<std::string, std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string what = "folder";
    if (e.path() != std::filesystem::path(untimed))
      what += ", time " + std::to_string(e.last_write_time().time_since_epoch().count());
    if (e.is_regular_file())
      what = std::to_string(e.file_size()) + " bytes, time " +
             std::to_string(e.last_write_time().time_since_epoch().count()) + ", hash " +
             std::to_string(std::hash<std::string>()(ReadFileBytes(e.path().string())));
    found[e.path().string()] = what;
  }
  return found;
}

// velmarkon-status changes nothing, the preflight included: no file is
// made, not even for a moment (the run lock's file neither), and none
// changed (the database keeps the journal mode the schema gave it), before
// the first run and after a run that left its lock file, its state and its
// history, with the holder file of a run that was killed. (A run leaves the
// embedded database in WAL mode, and SQLite's reader of such a database
// makes its -wal and -shm files beside it and removes them when it is done:
// the time of that folder then changes.)
TEST_F(StatusRunTest, TheStatusAndThePreflightLeaveTheTreeAsTheyFoundIt) {
  for (bool ran : {false, true}) {
    SCOPED_TRACE(ran ? "after a run" : "before the first run");
    if (ran) {
      ASSERT_EQ(RunProgram("velmarkon", "DEMO Kvs501Apk").status, 0);
      WriteFileBytes(tree_.work() + "/velmarkon.holder", "1234 20261213100002\n");
    }
    const std::string untimed = ran && !Test_OnServer() ? tree_.work() : "";
    for (const char* args : {"--check", "", "--json", "--history"}) {
      SCOPED_TRACE(args);
      const auto before = Snapshot(tree_.root(), untimed);
      Ran r = Status(args);
      EXPECT_NE(r.status, kNotEnded);
      EXPECT_EQ(Snapshot(tree_.root(), untimed), before);
      if (std::string(args) == "--check") {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(ran ? RUN_LOCK_FILE " is free\n"
                                 : RUN_LOCK_FILE " is free (a run makes it)\n"),
                  std::string::npos)
            << r.out;
      }
    }
  }
}

// --check: the demo tree passes; each broken set-up names its problem.
TEST_F(StatusRunTest, CheckTellsWhetherARunCanWork) {
  Ran good = Status("--check");
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("Every check passed."), std::string::npos) << good.out;
  struct Case {
    const char* what;
    std::function<void(TestTree&)> spoil;
    const char* problem;
  } cases[] = {
      {"no configuration",
       [](TestTree& t) { std::filesystem::remove(t.root() + "/files/korvantis.ini"); },
#ifdef _WIN32
       "PROBLEM  configuration     ..\\..\\..\\..\\files\\korvantis.ini: File not found"},
#else
       "PROBLEM  configuration     ../../../../files/korvantis.ini: No such file"},
#endif
      {"a table missing", [](TestTree& t) { t.Exec("DROP TABLE Kvs521Ubg"); }, "PROBLEM  tables"},
      {"an area without terminal group",
       [](TestTree& t) { t.Exec("INSERT INTO Kvs559Fbe (FbeFbe, FbeTyp) VALUES ('FB77', 1)"); },
       "no terminal group serves the production area(s) \"FB77\""},
      {"an area served twice",
       [](TestTree& t) {
         t.Exec(
             "INSERT INTO Kvs557Cfg (CfgDta, CfgIP, CfgPrt, CfgVn1, CfgBi1) VALUES "
             "(99, '10.9.9.9', '1', 'A', 'Z')");
       },
       "more than one terminal group serves"},
      {"a group without cost centre", [](TestTree& t) { t.Exec("DELETE FROM Kvs537Ksg"); },
       "no cost centre valid today for the workplace group(s)"},
      {"no send-buffer folder", [](TestTree& t) { std::filesystem::remove_all(t.buff()); },
       "PROBLEM  send buffers"},
      {"the run lock held", nullptr, "PROBLEM  run lock"},
      {"a second name at the run lock",
       [](TestTree& t) {
         std::filesystem::create_hard_link(t.root() + "/files/korvantis.ini",
                                           t.work() + "/velmarkon.lck");
       },
       "(a hard link: the file has another name as well"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTree fresh;
    fresh.CreateDb();
    for (const char* f : {"10_terminals.sql", "20_cost_centres.sql", "30_orders.sql",
                          "40_workplaces.sql", "50_reasons_personnel.sql"})
      fresh.Exec(ReadFileBytes(std::string(VK_SOURCE_DIR) + "/schema/demo/" + f));
    PlatFile held = PLAT_NO_FILE;
    if (c.spoil)
      c.spoil(fresh);
    else
      ASSERT_EQ(Plat_Open((fresh.work() + "/velmarkon.lck").c_str(),
                          PLAT_READ | PLAT_CREATE | PLAT_NO_SHARE, &held),
                0);
    Ran r = Status("--check");
    if (held != PLAT_NO_FILE) Plat_Close(held);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.problem), std::string::npos) << r.out;
  }
  Ran json = Status("--check --json");
  EXPECT_TRUE(JsonCheck(json.out).Ok()) << json.out;
}

// velmarkon-tables@ runs the tables one process each: the workplace groups
// fail (a group whose production area no terminal group serves), then the
// later tables and the update request run clean. The failed table still
// needs a person, in every form, until a run of it succeeds.
TEST_F(StatusRunTest, AFailedTableStaysInViewUntilARunOfItSucceeds) {
  tree_.Exec(
      "UPDATE Kvs530Apg SET ApgFbe = 'FB99', ApgDwn = 'WERK1', ApgDna = 'AEN' WHERE ApgApg = "
      "'4000'");
  tree_.Exec(
      "INSERT INTO Kvs543Upd (UpdKey, UpdAkv, UpdAkb, UpdAav, UpdAab, UpdApv, UpdApb, UpdAlv, "
      "UpdAlb, UpdAgv, UpdAgb, UpdUgv, UpdUgb, UpdAuv, UpdAub, UpdPvv, UpdPvb, UpdKsv, UpdKsb) "
      "VALUES ('UPD', '            ', '            ', '            ', '            ', '     ', "
      "'     ', '          ', '          ', '          ', '          ', '     ', '     ', "
      "'     ', '     ', '        ', '        ', '     ', '     ')");
  EXPECT_EQ(RunProgram("velmarkon", "WERK1 Kvs530Apg").status, 3);
  for (const char* later : {"WERK1 Kvs531Apl", "WERK1 Kvs521Ubg", "WERK1 Kvs510Prv", "WERK1"}) {
    Ran r = RunProgram("velmarkon", later);
    EXPECT_EQ(r.status, 0) << later << "\n" << r.err;
  }
  Ran n = Status("--nagios");
  NagiosLine line;
  std::string why;
  ASSERT_TRUE(NagiosParse(n.out, n.status, &line, &why)) << why << "\n" << n.out;
  EXPECT_EQ(line.state, "CRITICAL");
  EXPECT_EQ(line.text.rfind("Kvs530Apg (marker \"WERK1\"): failed since ", 0), 0u) << n.out;
  EXPECT_EQ(line.perf["failed_downloads"], "1");
  Ran j = Status("--json");
  JsonValue doc;
  ASSERT_TRUE(JsonParse(j.out, &doc, &why)) << why << "\n" << j.out;
  EXPECT_NE(j.status & kDownload, 0);
  bool named = false;
  for (const JsonValue& a : doc["attention"].items)
    named = named || (a["table"].text == "Kvs530Apg" && a["marker"].text == "WERK1" &&
                      a["since"].kind == JsonValue::kString &&
                      a["cause"].text.find("FB99") != std::string::npos);
  EXPECT_TRUE(named) << j.out;
  Ran m = Status("--prometheus");
  std::map<std::string, std::string> v;
  ASSERT_TRUE(PromParse(m.out, &v, &why)) << why;
  EXPECT_EQ(v["velmarkon_download_failed{table=\"Kvs530Apg\",marker=\"WERK1\"}"], "1") << m.out;
  EXPECT_EQ(v["velmarkon_download_failed{table=\"Kvs531Apl\",marker=\"WERK1\"}"], "0") << m.out;
  EXPECT_EQ(PromtoolCheck(m.out), "") << m.out;

  // Terminal group 2 takes the area; the next run of the table succeeds.
  tree_.Exec("UPDATE Kvs557Cfg SET CfgVn2 = 'FB90', CfgBi2 = 'FB99' WHERE CfgDta = 2");
  EXPECT_EQ(RunProgram("velmarkon", "WERK1 Kvs530Apg").status, 0);
  n = Status("--nagios");
  ASSERT_TRUE(NagiosParse(n.out, n.status, &line, &why)) << why << "\n" << n.out;
  EXPECT_EQ(line.state, "OK") << n.out;
  EXPECT_EQ(line.perf["failed_downloads"], "0");
}

// Each program answers --help and --version, and its wrong usage goes to
// standard error with exit status 2 (velmarkon keeps its logged -1: 255 on
// POSIX).
TEST(ProgramOptionsTest, HelpVersionAndWrongUsage) {
  TestTree tree;  // no configuration: help and version must not need one
  char backends[64];
  const std::string version_tail = std::string(" ") + About_Version() + "\ndatabase back ends: " +
                                   Db_BuiltBackends(backends, sizeof backends) + "\n";
  for (const char* p : {"velmarkon", "velmarkon-ini", "velmarkon-show", "velmarkon-status"}) {
    Ran v = RunProgram(p, "--version");
    EXPECT_EQ(v.status, 0) << p;
    EXPECT_EQ(v.out, p + version_tail);
    Ran h = RunProgram(p, "--help");
    EXPECT_EQ(h.status, 0) << p;
    EXPECT_NE(h.out.find(std::string(p) + " "), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("xit status"), std::string::npos) << p << ": exit statuses explained";
    EXPECT_EQ(h.err, "");
  }
  for (const char* bad :
       {"velmarkon-ini", "velmarkon-ini --bogus", "velmarkon-ini show", "velmarkon-show",
        "velmarkon-show --bogus x.buf", "velmarkon-status --bogus", "velmarkon-status --stale",
        "velmarkon-status --stale -1", "velmarkon-status --log 1001", "velmarkon-status --json x",
        "velmarkon-status --help --json", "velmarkon-status --history x"}) {
    const std::string cmd = bad;
    const size_t sp = cmd.find(' ');
    Ran r = RunProgram(cmd.substr(0, sp), sp == std::string::npos ? "" : cmd.substr(sp + 1));
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("sage:"), std::string::npos) << bad << ": " << r.err;
    EXPECT_EQ(r.out, "") << bad;
  }
  EXPECT_FALSE(FileExists(tree.log())) << "help and version run no download";
  tree.CreateDb();
  Ran none = RunProgram("velmarkon", "");
  EXPECT_EQ(none.status, ExitFor(255, -1));
  EXPECT_TRUE(FileExists(tree.log()));
}

// The manual page renders as meant: every option of velmarkon-status opens
// a paragraph of its own.
TEST(ProgramOptionsTest, StatusManualPageGivesEachOptionItsParagraph) {
  if (system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  TempFolder dir("vkman");
  const std::string out = dir.path() + "/page.txt";
  ASSERT_EQ(system(("LC_ALL=C.UTF-8 MANWIDTH=80 man -l '" + std::string(VK_SOURCE_DIR) +
                    "/docs/man/velmarkon-status.1' >'" + out + "' 2>/dev/null")
                       .c_str()),
            0);
  const std::string page = ReadFileBytes(out);
  for (const char* option :
       {"--json", "--nagios", "-t, --timeout SECONDS", "--prometheus", "--check",
        "--update-request", "--stale HOURS", "--max-run-age MINUTES", "--log N", "--history",
        "--help", "--version"}) {
    // A paragraph's tag stands at the options' indent, its text deeper
    // (beside a short tag, on the same line).
    const size_t at = page.find(std::string("\n       ") + option);
    ASSERT_NE(at, std::string::npos) << option << "\n" << page;
    const char next = page[at + 8 + strlen(option)];
    EXPECT_TRUE(next == '\n' || next == ' ') << option << "\n" << page;
  }
}

// What velmarkon-show prints for a record, its end mark and line end
// included, for a whole record, one with a broken end mark and a file
// that ends in part of a record: as tests/golden/velmarkon-show.txt says
// (VK_WRITE_GOLDEN=1 writes it anew).
TEST(ShowOutputTest, PrintsEachRecordAsTheGoldenFileSays) {
  TestTree tree;
  for (const char* rec : {"apk.rec", "no-end.rec", "two-and-a-part.rec"})
    WriteFileBytes(tree.work() + "/" + rec,
                   ReadFileBytes(std::string(VK_SOURCE_DIR) + "/tests/fuzz/record/" + rec));
  Ran r = RunProgram("velmarkon-show", "apk.rec no-end.rec two-and-a-part.rec");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string golden = std::string(VK_SOURCE_DIR) + "/tests/golden/velmarkon-show.txt";
  if (getenv("VK_WRITE_GOLDEN")) WriteFileBytes(golden, r.out);
  EXPECT_EQ(r.out, ReadFileBytes(golden));
}

}  // namespace
