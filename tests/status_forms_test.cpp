// What velmarkon-status says for a given state of a working folder, pinned:
// fixed run histories, logs, holder files and database rows in; the exact
// Nagios state and line, the metric values, the JSON document out, each
// read back as a monitoring system reads it (tests/form_check.h). On the
// PostgreSQL server too.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/run_history.h"
#include "support/platform.h"
#include "tests/form_check.h"
#include "tests/run_program.h"
#include "tests/test_env.h"
#include "tests/test_server.h"

namespace {

// A table's field of a run history line, as the program writes it.
std::string Field(const char* table, int fetched, int written, int failures,
                  const std::string& rest = "") {
  return std::string(table) + " fetched=" + std::to_string(fetched) +
         " written=" + std::to_string(written) + " released=" + std::to_string(written) +
         " left-marked=" + std::to_string(fetched - written) +
         " failures=" + std::to_string(failures) + " seconds=0.4" + rest;
}

// A run history line: START END SECONDS STATUS ARGUMENTS CAUSE TABLE...
std::string HistRun(const char* start, const char* end, int status, const char* args,
                    const char* cause, const std::vector<std::string>& tables = {}) {
  std::string line = std::string(start) + "\t" + end + "\t1.0\t" + std::to_string(status) + "\t" +
                     args + "\t" + cause;
  for (const std::string& t : tables) line += "\t" + t;
  return line + "\n";
}

// A process id no process has: one of a process that has ended.
long GoneProcess() {
  const std::string path = std::string(VK_BINARY_DIR) + "/velmarkon-status" + VK_EXE_SUFFIX;
  const char* argv[] = {path.c_str(), "--version", nullptr};
  TempFolder dir("vkgone");
  int64_t pid = 0;
  int status = 0;
  if (Plat_SpawnRedirected(argv, (dir.path() + "/out").c_str(), (dir.path() + "/err").c_str(),
                           &pid) != 0 ||
      Plat_Wait(pid, -1, &status) != 0)
    return 0;
  return static_cast<long>(pid);
}

class StatusFormsTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.CreateDb(); }

  // In a zone of its own, without summer time: the stamps below are the
  // times the metrics give.
  static Ran Status(const std::string& args, const std::string& env = "") {
    return RunProgram("velmarkon-status", args, "LC_ALL=C.UTF-8 TZ=UTC0 " + env);
  }
  void History(const std::string& lines) {
    WriteFileBytes(tree_.work() + "/Msg/Velmarkon.hist", lines);
  }
  void Holder(const std::string& text) { WriteFileBytes(tree_.work() + "/velmarkon.holder", text); }
  // The time n seconds ago as yyyymmddHHMMSS, in the zone Status runs in.
  static std::string Ago(long seconds) {
    const time_t t = time(nullptr) - seconds;
    struct tm u;
#if defined(_WIN32)
    gmtime_s(&u, &t);
#else
    gmtime_r(&t, &u);
#endif
    char s[15];
    strftime(s, sizeof s, "%Y%m%d%H%M%S", &u);
    return s;
  }

  TestTree tree_;
};

// The history of the report: the workplace groups failed (a row without a
// terminal group), then the later tables and the update request ran clean.
const std::string kFailedThenOthers =
    HistRun("20261213100000", "20261213100001", 3, "WERK1 Kvs530Apg", "",
            {Field("Kvs530Apg", 2, 1, 1,
                   " cause=Kvs530Apg: 1 row not sent: no terminal group serves FB77")}) +
    HistRun("20261213100002", "20261213100003", 0, "WERK1 Kvs531Apl", "",
            {Field("Kvs531Apl", 4, 4, 0)}) +
    HistRun("20261213100004", "20261213100005", 0, "WERK1", "", {Field("Kvs501Apk", 2, 2, 0)});

// The state and line --nagios gives for each condition, by the plugin rules.
TEST_F(StatusFormsTest, NagiosStateAndLineForEachCondition) {
  const long gone = GoneProcess();
  ASSERT_GT(gone, 0);
  const std::string self = std::to_string(Plat_Pid());
  const std::string failed_line =
      "Kvs530Apg (marker \"WERK1\"): failed since 2026-12-13 10:00:00, no later run of it "
      "succeeded: Kvs530Apg: 1 row not sent: no terminal group serves FB77; 0 row(s) waiting";
  struct Case {
    const char* what;
    // What the working folder holds; empty: nothing of it.
    std::string history = "", holder = "", last_run = "", log = "", sql = "", config = "",
                args = "";
    int state;
    std::string text;
    std::vector<std::pair<const char*, std::string>> perf = {};
  } cases[] = {
      {.what = "nothing",
       .state = 0,
       .text = "nothing needs attention; 0 row(s) waiting",
       .perf = {{"rows_waiting", "0"}, {"failed_downloads", "0"}, {"run_in_progress", "0"}}},
      {.what = "a failed table, later tables and the request clean",
       .history = kFailedThenOthers,
       .state = 2,
       .text = failed_line,
       .perf = {{"failed_downloads", "1"}}},
      {.what = "the failed table ran clean again",
       .history = kFailedThenOthers + HistRun("20261213100500", "20261213100501", 0,
                                              "WERK1 Kvs530Apg", "", {Field("Kvs530Apg", 1, 1, 0)}),
       .state = 0,
       .text = "nothing needs attention; 0 row(s) waiting",
       .perf = {{"failed_downloads", "0"}}},
      {.what = "a run that could not reach its database",
       .history = HistRun("20261213100000", "20261213100001", 134, "WERK1 Kvs510Prv",
                          "the database file x.db (NET8 sqlite:x.db) does not exist"),
       .state = 2,
       .text = "Kvs510Prv (marker \"WERK1\"): failed since 2026-12-13 10:00:00, no later run of it "
               "succeeded: the database file x.db (NET8 sqlite:x.db) does not exist; 0 row(s) "
               "waiting",
       .perf = {{"failed_downloads", "1"}}},
      {.what = "a run killed, not yet recorded",
       .holder = std::to_string(gone) + " 20261213100000 WERK1 Kvs504App\n",
       .state = 2,
       .text = "Kvs504App (marker \"WERK1\"): failed since 2026-12-13 10:00:00, no later run of it "
               "succeeded: ended without a record (process " +
               std::to_string(gone) + "); 0 row(s) waiting",
       .perf = {{"failed_downloads", "1"}, {"run_in_progress", "0"}}},
      {.what = "a run under way",
       .holder = self + " 20261213100000 WERK1 Kvs504App\n",
       .state = 0,
       .text =
           "nothing needs attention; 0 row(s) waiting; a run is under way (process " + self + ")",
       .perf = {{"run_in_progress", "1"}}},
      {.what = "a run too old",
       .last_run = Ago(7230) + " 0\n",
       .args = "--max-run-age 60",
       .state = 2,
       .text = "the last run ended 120 minutes ago, more than 60; 0 row(s) waiting",
       .perf = {{"last_run_exit_status", "0"}}},
      {.what = "rows waiting too long",
       .sql =
           "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn, UbgDat) VALUES "
           "('7001', 1, 'FB01', 'Grund', 'NEU', 'WERK1', '2024-01-02 08:00:00')",
       .args = "--stale 1",
       .state = 1,
       .text = "Kvs521Ubg (marker \"WERK1\"): rows marked longer than 1 hours, the oldest since "
               "2024-01-02 08:00:00; 1 row(s) waiting",
       .perf = {{"rows_waiting", "1"}}},
      {.what = "a workplace group no run can send",
       .sql = "INSERT INTO Kvs530Apg (ApgApg, ApgBez, ApgFbe, ApgDna, ApgDwn, ApgSta) VALUES "
              "('4711', 'Gruppe', 'FB01', 'NEU', 'WERK1', 0)",
       .state = 1,
       .text = "Kvs530Apg (marker \"WERK1\"): 1 workplace group(s) marked for download have no "
               "cost-centre assignment valid today, so no run can send them: 4711; give each an "
               "assignment in Kvs537Ksg (KsgApg the group, KsgGvo today or earlier, KsgGbi empty "
               "or today or later); 1 row(s) waiting",
       .perf = {{"unfetched_groups", "1"}}},
      {.what = "log entries after the last clean run",
       .last_run = "20261213100500 3\n20261213100000 0\n",
       .log = "\xFE\r\nSystem-Date: 13.12.26\r\nSystem-Time: 10:05:00\r\nMsgArt_____: FMSG \r\n"
              "Message____: Fehler\r\nFunktion___: Apg_Dnl\r\nErrorCode__: -1\r\n",
       .state = 1,
       .text = "1 log entry after the last clean run; 0 row(s) waiting",
       .perf = {{"log_entries_since_clean_run", "1"}, {"last_run_exit_status", "3"}}},
      {.what = "the database out of reach",
       .config = "sqlite:nowhere.db",
       .state = 2,
       .text = "database: cannot connect (result -12154): the database file nowhere.db (NET8 "
               "sqlite:nowhere.db) does not exist; 0 row(s) waiting"},
      {.what = "wrong usage",
       .args = "--timeout 0",
       .state = 3,
       .text = "wrong usage (velmarkon-status --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTree t;
    t.CreateDb();
    if (!c.sql.empty()) t.Exec(c.sql);
    if (!c.config.empty()) t.WriteConfig("bde", "secret", c.config.c_str());
    if (!c.history.empty()) WriteFileBytes(t.work() + "/Msg/Velmarkon.hist", c.history);
    if (!c.holder.empty()) WriteFileBytes(t.work() + "/velmarkon.holder", c.holder);
    if (!c.last_run.empty()) WriteFileBytes(t.work() + "/Msg/Velmarkon.run", c.last_run);
    if (!c.log.empty()) WriteFileBytes(t.log(), c.log);
    Ran r = Status("--nagios " + c.args);
    NagiosLine line;
    std::string why;
    ASSERT_TRUE(NagiosParse(r.out, r.status, &line, &why)) << why << "\n" << r.err;
    EXPECT_EQ(r.status, c.state) << r.out;
    EXPECT_EQ(line.text, c.text);
    for (const auto& [label, value] : c.perf) EXPECT_EQ(line.perf[label], value) << label;
  }
}

// The metric values for a fixed history: per table and marker, a series
// for every pair the history or the database knows, whatever ran last.
TEST_F(StatusFormsTest, PrometheusValuesForAFixedHistory) {
  History(kFailedThenOthers +
          HistRun("20261213100006", "20261213100007", -9, "WERK1 Kvs504App",
                  "ended without a record (process 4242)") +
          // The last run names a table twice: its numbers count once, added up.
          HistRun("20261213100010", "20261213100012", 0, "WERK1 ALL", "",
                  {Field("Kvs501Apk", 2, 2, 0), Field("Kvs501Apk", 1, 1, 0, " unfetched=3")}));
  tree_.Exec(
      "INSERT INTO Kvs530Apg (ApgApg, ApgBez, ApgFbe, ApgDna, ApgDwn, ApgSta) VALUES "
      "('4711', 'Gruppe', 'FB01', 'NEU', 'WERK1', 0)");
  Ran m = Status("--prometheus");
  EXPECT_EQ(m.status, 0) << m.err;
  std::map<std::string, std::string> v;
  std::string why;
  ASSERT_TRUE(PromParse(m.out, &v, &why)) << why << "\n" << m.out;
  const std::string apg = "{table=\"Kvs530Apg\",marker=\"WERK1\"}";
  const std::string apk = "{table=\"Kvs501Apk\",marker=\"WERK1\"}";
  const std::string app = "{table=\"Kvs504App\",marker=\"WERK1\"}";
  const std::string req = "{table=\"update request\",marker=\"WERK1\"}";
  for (const auto& [series, value] : std::vector<std::pair<std::string, std::string>>{
           {"velmarkon_download_failed" + apg, "1"},
           {"velmarkon_download_failed" + apk, "0"},
           {"velmarkon_download_failed" + app, "1"},
           {"velmarkon_download_failed" + req, "0"},
           {"velmarkon_download_failed{table=\"Kvs531Apl\",marker=\"WERK1\"}", "0"},
           {"velmarkon_download_running" + apg, "0"},
           {"velmarkon_download_last_success_timestamp_seconds" + apg, "0"},
           // 2026-12-13 10:00:12 UTC
           {"velmarkon_download_last_success_timestamp_seconds" + apk, "1797156012"},
           {"velmarkon_download_rows_sent_total" + apk, "5"},
           {"velmarkon_download_rows_sent_total" + apg, "1"},
           {"velmarkon_download_failures_total" + apg, "1"},
           {"velmarkon_download_failed_runs_total" + apg, "1"},
           {"velmarkon_download_failed_runs_total" + app, "1"},
           {"velmarkon_download_rows_waiting" + apg, "1"},
           {"velmarkon_download_unfetched_groups" + apg, "1"},
           {"velmarkon_last_run_rows{table=\"Kvs501Apk\",kind=\"fetched\"}", "3"},
           {"velmarkon_last_run_rows{table=\"Kvs501Apk\",kind=\"unfetched\"}", "3"},
           {"velmarkon_last_run_duration_seconds", "1.000"},
           {"velmarkon_run_in_progress", "0"},
           {"velmarkon_attention", "128"},
       })
    EXPECT_EQ(v[series], value) << series;
  EXPECT_EQ(v.count("velmarkon_download_rows_waiting" + req), 0u) << "the request has no rows";
  EXPECT_EQ(PromtoolCheck(m.out), "") << m.out;
}

// Markers that differ only in a control character, or in a character the
// program's code page lacks, stay distinct series and distinct JSON values;
// every byte gives valid UTF-8 JSON.
TEST_F(StatusFormsTest, DistinctNamesStayDistinct) {
  const std::string chr = Test_OnServer() ? "chr" : "char";
  const char* markers[] = {"'A' || %s(1)", "'A' || %s(2)", "'☃snow'", "'?snow'", "'A\\x01'"};
  int key = 7100;
  for (const char* m : markers) {
    char expr[64];
    snprintf(expr, sizeof expr, m, chr.c_str());
    tree_.Exec("INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) VALUES ('" +
               std::to_string(++key) + "', 1, 'FB01', 'Grund', 'NEU', " + expr + ")");
  }
  Ran m = Status("--prometheus");
  std::map<std::string, std::string> v;
  std::string why;
  ASSERT_TRUE(PromParse(m.out, &v, &why)) << why << "\n" << m.out;
  // As the exposition writes them: a name's own escapes (\xNN, \?, \\) with
  // their backslashes escaped once more.
  for (const char* label : {R"(A\\x01)", R"(A\\x02)", R"(\\?snow)", R"(?snow)", R"(A\\\\x01)"}) {
    const std::string series = std::string("velmarkon_rows_waiting{table=\"Kvs521Ubg\",marker=\"") +
                               label + "\",action=\"NEU\"}";
    EXPECT_EQ(v[series], "1") << series << "\n" << m.out;
  }
  EXPECT_EQ(PromtoolCheck(m.out), "") << m.out;

  Ran j = Status("--json");
  JsonValue doc;
  ASSERT_TRUE(JsonParse(j.out, &doc, &why)) << why << "\n" << j.out;
  std::vector<std::string> seen;
  for (const JsonValue& g : doc["tables"][4]["waiting"].items) seen.push_back(g["marker"].text);
  std::vector<std::string> want = {"A\\x01", "A\\x02", "\\?snow", "?snow", "A\\\\x01"};
  std::sort(seen.begin(), seen.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want) << j.out;
}

// --json: the attention list names table, marker, since and cause; the run
// under way and the one gone without a record; every JSON form carries its
// format_version.
TEST_F(StatusFormsTest, JsonNamesWhatNeedsAPerson) {
  History(kFailedThenOthers);
  Holder(std::to_string(Plat_Pid()) + " 20261213100006 WERK1\n");
  Ran j = Status("--json");
  EXPECT_EQ(j.status, 128);
  JsonValue doc;
  std::string why;
  ASSERT_TRUE(JsonParse(j.out, &doc, &why)) << why << "\n" << j.out;
  EXPECT_EQ(doc["format_version"].Int(), 3);
  ASSERT_EQ(doc["attention"].items.size(), 1u) << j.out;
  const JsonValue& a = doc["attention"][0];
  EXPECT_EQ(a["kind"].text, "download");
  EXPECT_EQ(a["table"].text, "Kvs530Apg");
  EXPECT_EQ(a["marker"].text, "WERK1");
  EXPECT_EQ(a["since"].text, "2026-12-13T10:00:00+00:00");
  EXPECT_EQ(a["cause"].text, "Kvs530Apg: 1 row not sent: no terminal group serves FB77");
  EXPECT_TRUE(a["critical"].b);
  const JsonValue& running = doc["runs"]["running"];
  EXPECT_EQ(running["pid"].Int(), Plat_Pid());
  EXPECT_EQ(running["arguments"].text, "WERK1");
  EXPECT_EQ(doc["runs"]["ended_without_record"].kind, JsonValue::kNull);
  bool request_running = false;
  for (const JsonValue& d : doc["downloads"].items)
    if (d["table"].text == "update request") request_running = d["running"].b;
  EXPECT_TRUE(request_running) << j.out;
  // The report's time is when the reading began: its age is the reading's.
  EXPECT_EQ(doc["time_age_seconds"].kind, JsonValue::kNumber);

  for (const char* args : {"--history --json", "--check --json"}) {
    Ran other = Status(args);
    JsonValue d;
    ASSERT_TRUE(JsonParse(other.out, &d, &why)) << args << ": " << why << "\n" << other.out;
    EXPECT_EQ(d["format_version"].Int(), 3) << args;
  }
  Ran hist = Status("--history --json");
  JsonValue h;
  ASSERT_TRUE(JsonParse(hist.out, &h, &why)) << why;
  const JsonValue& apg = h["runs"][2]["tables"][0];  // the oldest run, newest first
  EXPECT_EQ(apg["table"].text, "Kvs530Apg");
  EXPECT_EQ(apg["cause"].text, "Kvs530Apg: 1 row not sent: no terminal group serves FB77");
  EXPECT_EQ(apg["unfetched"].Int(), 0);
}

// A log entry with a date the calendar lacks is shown as written, never as
// a time, and counts as newer than any run.
TEST_F(StatusFormsTest, AnImpossibleLogDateIsNoTime) {
  WriteFileBytes(tree_.work() + "/Msg/Velmarkon.run", "20261213100000 0\n");
  WriteFileBytes(tree_.log(),
                 "\xFE\r\nSystem-Date: 31.02.26\r\nSystem-Time: 25:61:61\r\nMsgArt_____: FMSG "
                 "\r\nMessage____: Fehler\r\nFunktion___: Apg_Dnl\r\nErrorCode__: -1\r\n");
  Ran j = Status("--json");
  JsonValue doc;
  std::string why;
  ASSERT_TRUE(JsonParse(j.out, &doc, &why)) << why << "\n" << j.out;
  const JsonValue& e = doc["log"]["last"][0];
  EXPECT_EQ(e["date"].text, "31.02.26");
  EXPECT_EQ(e["time"].text, "25:61:61");
  EXPECT_EQ(e["when"].kind, JsonValue::kNull) << j.out;
  EXPECT_EQ(doc["log"]["entries_since_clean_run"].Int(), 1);
  EXPECT_EQ(j.out.find("2026-02-31"), std::string::npos) << j.out;
  Ran t = Status("");
  EXPECT_NE(t.out.find("    31.02.26 25:61:61  FMSG  Apg_Dnl: Fehler"), std::string::npos) << t.out;
}

// The database holds its lock and answers nothing: every form of the tool
// ends within its bound (VELMARKON_DB_TIMEOUT for each call, --timeout for
// --nagios as a whole), well before the lock wait of the session (10 s)
// would end the call, with what it could read. The test's own connection
// holds the lock: the embedded database's file, or a table on the server.
TEST_F(StatusFormsTest, ADatabaseThatDoesNotAnswerEndsEveryFormInTime) {
  sqlite3* held = nullptr;
  if (Test_OnServer()) {
    tree_.Exec("BEGIN");
    tree_.Exec("LOCK TABLE Kvs501Apk IN ACCESS EXCLUSIVE MODE");
  } else {
    ASSERT_EQ(sqlite3_open(tree_.dbPath().c_str(), &held), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(held, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(held);
  }
  struct Case {
    const char* args;
    const char* env;
    int status;
    const char* first;  // how the output begins
  } cases[] = {
      {"--nagios", "VELMARKON_DB_TIMEOUT=1", 2,
       "VELMARKON CRITICAL - database: no answer within 1 s (VELMARKON_DB_TIMEOUT) at: "},
      {"--nagios -t 1", "", 3, "VELMARKON UNKNOWN - no answer within 1 s (--timeout) while "},
      {"--json", "VELMARKON_DB_TIMEOUT=1", 32, "{\n"},
      {"--prometheus", "VELMARKON_DB_TIMEOUT=1", 0, "# HELP velmarkon_database_up "},
      {"--check", "VELMARKON_DB_TIMEOUT=1", 1, "ok       configuration "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const int64_t began = Plat_MonotonicMs();
    Ran r = Status(c.args, c.env);
    EXPECT_LT(Plat_MonotonicMs() - began, 8000);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out;
    std::string why;
    if (std::string(c.args) == "--nagios") {
      NagiosLine line;
      EXPECT_TRUE(NagiosParse(r.out, r.status, &line, &why)) << why;
    } else if (std::string(c.args) == "--json") {
      JsonValue doc;
      ASSERT_TRUE(JsonParse(r.out, &doc, &why)) << why << "\n" << r.out;
      EXPECT_EQ(doc["attention"][0]["kind"].text, "database");
      EXPECT_EQ(doc["database"]["connect_result"].Int(), -12609);
    } else if (std::string(c.args) == "--prometheus") {
      EXPECT_NE(r.out.find("\nvelmarkon_database_up 0\n"), std::string::npos) << r.out;
      EXPECT_EQ(PromtoolCheck(r.out), "") << r.out;
    } else if (std::string(c.args) == "--check") {
      EXPECT_NE(r.out.find("PROBLEM  database          no answer within 1 s "
                           "(VELMARKON_DB_TIMEOUT) at: "),
                std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find("run lock"), std::string::npos) << "the file checks still run";
    }
  }
  if (held) {
    sqlite3_exec(held, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(held);
  } else {
    tree_.Exec("ROLLBACK");
  }
}

// A bound a run would refuse is refused by the report too (its form's way),
// and named by the preflight.
TEST_F(StatusFormsTest, ABoundTheProgramRefusesIsRefused) {
  Ran json = Status("--json", "VELMARKON_DB_TIMEOUT=2m");
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.out, "");
  EXPECT_NE(json.err.find("VELMARKON_DB_TIMEOUT is refused"), std::string::npos) << json.err;
  Ran nagios = Status("--nagios", "VELMARKON_DB_TIMEOUT=0");
  NagiosLine line;
  std::string why;
  ASSERT_TRUE(NagiosParse(nagios.out, nagios.status, &line, &why)) << why;
  EXPECT_EQ(line.state, "UNKNOWN");
  Ran check = Status("--check", "VELMARKON_DB_TIMEOUT=86401 VELMARKON_LOG_MAX_BYTES=-1");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("PROBLEM  environment       a run refuses to start with "
                           "VELMARKON_DB_TIMEOUT (seconds, 1 to 86400), VELMARKON_LOG_MAX_BYTES "
                           "(bytes, 1 to 1000000000)\n"),
            std::string::npos)
      << check.out;
}

// --check names the workplace groups no run can send, with the fix, and
// notes the markers whose rows wait that no run in the history named.
TEST_F(StatusFormsTest, CheckNamesGroupsNoRunCanSendAndMarkersNoRunNamed) {
  AddGroupPerArea(tree_);
  tree_.Exec(
      "INSERT INTO Kvs530Apg (ApgApg, ApgBez, ApgFbe, ApgDna, ApgDwn, ApgSta) VALUES "
      "('4711', 'Gruppe', 'FB01', 'NEU', 'WERK1', 0)");
  tree_.Exec(
      "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) VALUES "
      "('7001', 1, 'FB01', 'Grund', 'NEU', 'LATER')");
  History(HistRun("20261213100000", "20261213100001", 0, "WERK1 Kvs530Apg", "",
                  {Field("Kvs530Apg", 0, 0, 0)}));
  Ran r = Status("--check");
  EXPECT_EQ(r.status, 1) << r.out;
  for (const std::string& line : std::vector<std::string> {
         "PROBLEM  workplace groups  1 workplace group(s) marked for download have no "
         "cost-centre assignment valid today, so no run can send them: 4711 (marker WERK1)\n"
         "                           what to do: give each group an assignment valid today in "
         "Kvs537Ksg: KsgApg the group, KsgGvo today or earlier, KsgGbi empty or today or later\n",
             std::string(
                 "note     markers           rows wait under marker(s) no run in the "
                 "history (") +
                 RUN_HIST_FILE_PATH +
                 ") named: \"LATER\" (1 row(s) in Kvs521Ubg); under \"WERK1\" (1 row(s) in "
                 "Kvs530Apg, last run 2026-12-13 10:00:01)\n"
#if defined(_WIN32)
                 "                           what to do: make sure a task runs each of them: one "
                 "per table and marker, and one for the update request (docs/scheduling.md)\n",
#else
               "                           what to do: make sure a schedule runs each of them: "
               "systemctl enable --now velmarkon-tables@LATER.timer "
               "velmarkon-request@LATER.timer (Windows: a task per table and marker, "
               "docs/scheduling.md)\n",
#endif
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

  // With an assignment valid today the group can go; a note fails nothing.
  tree_.Exec(
      "INSERT INTO Kvs537Ksg (KsgApg, KsgGvo, KsgGbi, KsgFbe, KsgKst, KsgSta, KsgErf) VALUES "
      "('4711', '" +
      DateText(-1) + "', NULL, 'FB01', '4100', 0, 'test')");
  Ran j = Status("--check --json");
  JsonValue doc;
  std::string why;
  ASSERT_TRUE(JsonParse(j.out, &doc, &why)) << why << "\n" << j.out;
  std::map<std::string, std::string> state;
  for (const JsonValue& c : doc["checks"].items) state[c["check"].text] = c["state"].text;
  EXPECT_EQ(state["workplace groups"], "ok") << j.out;
  EXPECT_EQ(state["markers"], "note");
  EXPECT_TRUE(doc["ok"].b) << j.out;
  EXPECT_EQ(j.status, 0) << j.out;
}

#if !defined(_WIN32)
// A working folder whose path holds a byte that is not UTF-8: every JSON
// form stays valid UTF-8, the byte written as \xNN.
TEST_F(StatusFormsTest, AWorkingFolderThatIsNotUtf8GivesValidJson) {
  const std::string odd = tree_.root() + "/x\xFFy/bde/prog/download";
  std::filesystem::create_directories(odd + "/Msg");
  std::filesystem::create_directories(tree_.root() + "/x\xFFy/bde/prog/Comm/Buff");
  if (!Test_OnServer()) std::filesystem::copy_file(tree_.dbPath(), odd + "/bde.db");
  const std::string back = std::filesystem::current_path().string();
  std::filesystem::current_path(odd);
  Ran j = Status("--json");
  Ran c = Status("--check --json");
  std::filesystem::current_path(back);
  for (const Ran* r : {&j, &c}) {
    JsonValue doc;
    std::string why;
    EXPECT_TRUE(JsonParse(r->out, &doc, &why)) << why << "\n" << r->out;
  }
  EXPECT_NE(j.out.find("/x\\\\xFFy/bde/prog/download\""), std::string::npos) << j.out;
}
#endif

}  // namespace
