// The built program on the set-ups a new site gets wrong: for each, the
// message log gets exactly the entries it always got (other programs read
// it), the exit status is the one the program always gave (or the one a
// wrong command line gives), and standard error names the object and the
// cause, so that an operator can act without reading the source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"
#include "tests/test_env.h"
#include "tests/test_server.h"
#include "tests/ubg_prv_records.h"

namespace {

namespace fs = std::filesystem;

// One broken set-up. spoil runs on a fresh tree after CreateDb and AddGroupPerArea, and is nullptr
// where only the command line is wrong. log is the exact, ordered list of expected entries. Each
// text in said need only occur somewhere in stderr.
struct Case {
  const char* what;
  std::vector<std::string> args;
  void (*spoil)(TestTree& t);  // what the site got wrong
  std::vector<std::string> log;
  int status;
  std::vector<std::string> said;  // texts stderr holds
};

// Two rows, keyed 0001 and 0002, carry the marker M1 that the cases run with, so both are sent.
// Two rows give the "2 rows not sent" count and the key range "0001 … 0002".
void Reasons(TestTree& t, const char* fbe) {
  t.Exec(std::string("INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) "
                     "VALUES ('0001', 1, '") +
         fbe + "', 'x', 'AEN', 'M1'), ('0002', 1, '" + fbe + "', 'x', 'AEN', 'M1')");
}

// Every configuration and database case logs only this one entry and exits 134, so the cause shows
// only on stderr.
const char kNoConnect[] = "dbConnect|Connect mit DB fehlgeschlagen|-12154";
// Without a code: each case appends the code it expects.
const char kSendFailure[] = "Ubg_Dnl|Fehler beim Senden von UbgS\xE4tze|";

TEST(SetUpErrorsTest, EachBrokenSetUpIsNamedWithItsObjectAndCause) {
  // The first ten characters of the date text, as the cost-centre message quotes it.
  const std::string today = DateText(0).substr(0, 10);
  // The path as the program names it, relative to its working folder.
  const std::string ini = "../../../../files/korvantis.ini";
  Case cases[] = {
      {"no configuration",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) { fs::remove(t.root() + "/files/korvantis.ini"); },
       {kNoConnect},
       134,
       {"configuration file " + ini + " does not exist"}},
      {"a folder at the configuration's name",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) {
         fs::remove(t.root() + "/files/korvantis.ini");
         // The name exists but is a folder, which takes the "is no regular file" branch rather
         // than "does not exist".
         fs::create_directory(t.root() + "/files/korvantis.ini");
       },
       {kNoConnect},
       134,
       {"configuration file " + ini + " is no regular file"}},
      {"a key missing",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) { t.WriteConfig("bde", "x", ""); },
       {kNoConnect},
       134,
       {"NET8 is missing or empty in the configuration " + ini}},
      {"no database file",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) { t.WriteConfig("bde", "x", "sqlite:gone.db"); },
       {kNoConnect},
       134,
       {"the database file gone.db (NET8 sqlite:gone.db) does not exist"}},
      {"a file that is no database",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) {
         // A file is there, but its 4096 bytes are no database header.
         WriteFileBytes(t.work() + "/junk.db", std::string(4096, 'x'));
         t.WriteConfig("bde", "x", "sqlite:junk.db");
       },
       {kNoConnect},
       134,
       {"junk.db (NET8 sqlite:junk.db) is no database", "not a database"}},
      {"an unknown data source",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) { t.WriteConfig("bde", "x", "NOSUCHDSN"); },
       {kNoConnect},
       134,
       {"the data source NOSUCHDSN is unknown", "IM002"}},
      {"no ../Comm/Buff",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) {
         // The rows go in before the folder is removed, so the send reaches the missing folder and
         // logs one pair of entries for each of the two rows.
         Reasons(t, "FB01");
         fs::remove_all(t.buff());
       },
       {"CreateFile|Datei oeffnen|2", std::string(kSendFailure) + "-1",
        "CreateFile|Datei oeffnen|2", std::string(kSendFailure) + "-1"},
       3,
       {"Kvs521Ubg: 2 rows not sent: ../Comm/Buff/SndDnl1.buf: No such file or directory; keys "
        "0001 \xE2\x80\xA6 0002"}},
      {"no terminal group for an area",
       {"M1", "Kvs521Ubg"},
       [](TestTree& t) { Reasons(t, "FB99"); },
       {"ReadFile|IP-Ermitteln|1403", std::string(kSendFailure) + "1403",
        "ReadFile|IP-Ermitteln|1403", std::string(kSendFailure) + "1403"},
       3,
       {"Kvs521Ubg: 2 rows not sent: no terminal group serves production area \"FB99\""}},
      {"no cost centre for a workplace group",
       {"M1", "Kvs531Apl"},
       [](TestTree& t) {
         // No Kvs537Ksg row is added for group 0000000100, so neither workplace has a cost centre
         // valid today.
         t.Exec(
             "INSERT INTO Kvs531Apl (AplApl, AplApg, AplFbe, AplDwn, AplDna, AplBez) VALUES "
             "('0000000001', '0000000100', 'FB01', 'M1', 'AEN', 'x'), "
             "('0000000002', '0000000100', 'FB01', 'M1', 'AEN', 'x')");
       },
       {"Apl_Dnl|Fehler beim Senden von AplS\xE4tze|1403",
        "Apl_Dnl|Fehler beim Senden von AplS\xE4tze|1403"},
       3,
       {"Kvs531Apl: 2 rows not sent: workplace group 0000000100 has no cost centre valid on " +
        today + " (Kvs537Ksg); keys 0000000001 \xE2\x80\xA6 0000000002"}},
      {"no argument",
       {},
       nullptr,
       {"Download_Main|Anzahl der Parametern|-1", "Download_Main|fehlerhaft beendet|-1"},
       255,
       {"0 arguments, 1 or 2 expected", "usage: velmarkon MARKER TABLE"}},
      {"-h", {"-h"}, nullptr, {}, 0, {}},
      {"-x",
       {"-x"},
       nullptr,
       {"Download_Main|unbekannte Option|-1"},
       255,
       {"unknown option \"-x\"", "usage: velmarkon MARKER TABLE"}},
  };
  // A fresh tree for each case keeps one case's spoil from reaching the next.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTree tree;
    tree.CreateDb();
    AddGroupPerArea(tree);
    if (c.spoil) c.spoil(tree);
    ProgramRun run;
    run.args = c.args;
    // Fixing the locale keeps the stderr texts, including the non-ASCII bytes of the key range,
    // independent of the machine's locale.
    run.env = {"LC_ALL=C.UTF-8"};
    ProgramResult r = RunProgram(run);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(LogEntries(tree.log()), c.log) << r.err;
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    // For -h only, nothing is logged, stderr stays empty, and the help on stdout includes "Exit
    // status".
    if (c.args == std::vector<std::string>{"-h"}) {
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
    }
  }
}

// On a server: the login refused, with the server's own message.
TEST(SetUpErrorsTest, AWrongPasswordIsNamedWithTheServersMessage) {
  const char* dsn = getenv("VK_PG_DSN");
  // The test needs both the DSN and an ODBC configuration; without either it is skipped.
  if (!dsn || !getenv("ODBCINI")) GTEST_SKIP() << "needs the PostgreSQL test server";
  TestTree tree;
  tree.WriteConfig("bde", "wrong", dsn);
  ProgramRun run;
  run.args = {"M1", "Kvs521Ubg"};
  ProgramResult r = RunProgram(run);
  EXPECT_EQ(r.status, 7);  // -1017
  EXPECT_EQ(LogEntries(tree.log()),
            std::vector<std::string>{"dbConnect|Connect mit DB fehlgeschlagen|-1017"});
  EXPECT_NE(r.err.find(std::string("the database ") + dsn + " refused the login \"bde\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("password authentication failed"), std::string::npos) << r.err;
  // The state file also records the cause, not only stderr.
  EXPECT_NE(ReadFileBytes(tree.work() + "/Msg/Velmarkon.run").find("cause the database"),
            std::string::npos);
}

}  // namespace
