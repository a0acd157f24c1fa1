// What a download does at the edges of its database: a refusal that holds
// for every row ends it at its first row, a lost connection is logged as
// lost, a row another program released meanwhile is not counted as released
// by the run, and one terminal group row that cannot be read, or is unfit,
// fails only the rows whose lookup reaches it. Every summary counts the rows
// that still carry the marker. On both databases; the changes of "another
// program" are made by triggers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/session.h"
#include "db/sql.h"
#include "download/frame.h"
#include "download/ubg_dnl.h"
#include "tests/table_cases.h"
#include "tests/test_server.h"

namespace {

const TableCase& Reasons() { return ReleasingTables()[4]; }

// A trigger on the reasons that runs body (PostgreSQL: plpgsql, SQLite: its
// trigger SQL) before each update or delete.
void Trigger(const TestTree& tree, const std::string& pg, const std::string& sqlite) {
  if (Test_OnServer()) {
    tree.Exec("CREATE FUNCTION vk_edge() RETURNS trigger LANGUAGE plpgsql AS '" + pg + "'");
    tree.Exec(
        "CREATE TRIGGER edge BEFORE UPDATE OR DELETE ON Kvs521Ubg FOR EACH ROW EXECUTE FUNCTION "
        "vk_edge()");
  } else {
    tree.Exec("CREATE TRIGGER edge BEFORE UPDATE ON Kvs521Ubg BEGIN " + sqlite + "; END");
  }
}

// The reasons R001 .. Rn marked M1 for the area fbe; then Ubg_Dnl, its
// result in *rc; returns the summary line.
std::string Download(const TestTree& tree, int32_t* rc) {
  EXPECT_EQ(Db_ConnectWith(tree.login().c_str(), tree.pass().c_str(), tree.net8().c_str()), 0);
  FILE* out = tmpfile();
  Dnl_SetSummary(out);
  *rc = Ubg_Dnl("20240307", "090502", "M1");
  Dnl_SetSummary(nullptr);
  dbDisconnect();
  rewind(out);
  char line[256] = "";
  if (!fgets(line, sizeof line, out)) line[0] = '\0';
  fclose(out);
  return line;
}

void Mark(const TestTree& tree, int rows, const char* fbe = "FB01") {
  for (int i = 1; i <= rows; ++i) Reasons().Insert(tree, Reasons().Key(i), "M1", "AEN", "x", fbe);
}

int Marked(const TestTree& tree) {
  return std::stoi(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'M1'"));
}

std::string Field(const std::string& summary, const std::string& name) {
  size_t at = summary.find(" " + name + "=");
  if (at == std::string::npos) return "<none>";
  at += name.size() + 2;
  return summary.substr(at, summary.find_first_of(" \n", at) - at);
}

TEST(EdgeRunTest, ARefusalOfEveryRowEndsTheDownloadAtItsFirstRow) {
  struct Case {
    const char* what;
    const char* sqlstate;  // what PostgreSQL raises
    const char* ora;       // what the embedded database's trigger raises
    int32_t code;
    const char* message;
  } cases[] = {
      {"read-only", "25006", "ORA-16000", SQL_READ_ONLY, "Datenbank schreibgeschuetzt"},
      {"no privilege", "42501", "ORA-01031", SQL_NO_PRIVILEGE, "keine Schreibberechtigung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GroupsTree tree;
    Mark(tree, 600);
    Trigger(tree,
            std::string("BEGIN RAISE EXCEPTION ''refused'' USING ERRCODE = ''") + c.sqlstate +
                "''; END",
            std::string("SELECT RAISE(ABORT, '") + c.ora + ": refused')");
    int32_t rc = 0;
    std::string summary = Download(tree, &rc);
    EXPECT_EQ(rc, c.code);
    // At most the row in hand went before the refusal was known.
    EXPECT_LE(SentRecords(tree, 1).size(), 1u);
    EXPECT_EQ(Marked(tree), 600);
    EXPECT_EQ(Field(summary, "released"), "0") << summary;
    EXPECT_EQ(Field(summary, "left-marked"), "600") << summary;
    const std::string entry = std::string("Ubg_Dnl|") + c.message + "|" + std::to_string(c.code);
    std::vector<std::string> log = LogEntries(tree.log());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), entry);
    EXPECT_LE(log.size(), 2u);  // and, where its record went, the release's own entry

    // The re-marking of an update-request run ends the same way (it takes
    // the codes 00000 to 99999).
    Reasons().Insert(tree, "0001", "", "", "x");
    Reasons().Insert(tree, "0002", "", "", "x");
    ASSERT_EQ(Db_ConnectWith(tree.login().c_str(), tree.pass().c_str(), tree.net8().c_str()), 0);
    char from[6] = "", to[6] = "";
    Ubg_Sel("M2", from, to);
    dbDisconnect();
    EXPECT_EQ(LogEntries(tree.log()).back(),
              std::string("Ubg_Sel|") + c.message + "|" + std::to_string(c.code));
    EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'M2'"), "0");
  }
}

// The connection dies at a row of the second group (the session ends
// itself), or while the group's releases are committed: logged as lost
// with -3113 once, where it was found, before the entries of the rows whose
// releases were not committed; the download ends there, without a fetch
// entry, the rows after the last committed group stay marked, and the
// summary counts them.
TEST(EdgeRunTest, ALostConnectionIsLoggedAsLostAndItsRowsCounted) {
  if (!Test_OnServer()) GTEST_SKIP() << "a connection that can be lost";
  const char* kEnd =
      "BEGIN IF NEW.UbgUbg = ''R400'' THEN PERFORM pg_terminate_backend(pg_backend_pid()); END "
      "IF; RETURN NEW; END";
  struct Case {
    const char* what;
    const char* trigger;
  } cases[] = {
      {"at a row", "CREATE TRIGGER edge BEFORE UPDATE OR DELETE ON Kvs521Ubg FOR EACH ROW "},
      {"at the commit",
       "CREATE CONSTRAINT TRIGGER edge AFTER UPDATE ON Kvs521Ubg DEFERRABLE INITIALLY DEFERRED "
       "FOR EACH ROW "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GroupsTree tree;
    Mark(tree, 600);
    tree.Exec(std::string("CREATE FUNCTION vk_edge() RETURNS trigger LANGUAGE plpgsql AS '") +
              kEnd + "'");
    tree.Exec(std::string(c.trigger) + "EXECUTE FUNCTION vk_edge()");
    int32_t rc = 0;
    std::string summary = Download(tree, &rc);
    EXPECT_EQ(rc, SQL_EOF_COMMUNICATION);
    std::vector<std::string> log = LogEntries(tree.log());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Ubg_Dnl|Verbindung zur Datenbank verloren|-3113");
    for (size_t i = 1; i < log.size(); ++i)
      EXPECT_EQ(log[i].substr(0, 24), "Ubg_Dnl|nicht gesichert ") << log[i];
    const int marked = Marked(tree);
    EXPECT_GT(marked, 0);
    EXPECT_EQ(Field(summary, "left-marked"), std::to_string(marked)) << summary;
  }
}

// A release finds its row released by another program since it was
// fetched (here: a trigger that empties R002's marks when R001 is
// released): logged once, not counted as released, not left marked.
TEST(EdgeRunTest, ARowReleasedElsewhereIsLoggedAndNotCounted) {
  GroupsTree tree;
  Mark(tree, 3);
  Trigger(tree,
          "BEGIN IF NEW.UbgUbg = ''R001'' AND NEW.UbgDwn IS NULL THEN UPDATE Kvs521Ubg SET "
          "UbgDwn = NULL, UbgDna = NULL WHERE UbgUbg = ''R002''; END IF; RETURN NEW; END",
          "UPDATE Kvs521Ubg SET UbgDwn = NULL, UbgDna = NULL WHERE UbgUbg = 'R002' AND "
          "NEW.UbgUbg = 'R001' AND NEW.UbgDwn IS NULL");
  int32_t rc = 0;
  std::string summary = Download(tree, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Untimed(summary),
            "velmarkon: Kvs521Ubg fetched=3 written=3 (SndDnl1.buf=3) released=2 left-marked=0 "
            "failures=1\n");
  std::vector<std::string> want = {"Ubg_Frei|Zeile bereits freigegeben|1403"};
  EXPECT_EQ(LogEntries(tree.log()), want);
}

// Terminal groups 1 (FB01), 2 (FB02), 3 (FB03); one row of each area. Each
// case spoils group 2 (or adds group 0) and names the areas whose rows fail.
TEST(EdgeRunTest, OneBadTerminalGroupFailsOnlyTheRowsThatReachIt) {
  struct Case {
    const char* what;
    const char* change;                // SQL run on the terminal groups
    bool both;                         // also on PostgreSQL (its columns' types allow it)
    std::vector<std::string> failing;  // keys of the rows not sent
    std::string entry;                 // the lookup's entry for each of them
    int32_t sent = 0;                  // and the writer's result, the download's entry's code
  } cases[] = {
      {"text in a column the lookup does not read",
       "UPDATE Kvs557Cfg SET CfgSta = 'x', CfgKr1 = 1099511627776 WHERE CfgDta = 2",
       false,
       {},
       ""},
      {"a name without a Windows-1252 form",
       "UPDATE Kvs557Cfg SET CfgBez = 'Halle \xE2\x86\x92 2' WHERE CfgDta = 2",
       true,
       {},
       ""},
      {"an address without a Windows-1252 form",
       "UPDATE Kvs557Cfg SET CfgIP = '10.0.0.\xE2\x86\x92' WHERE CfgDta = 2",
       true,
       {"R002"},
       "ReadFile|IP-Ermitteln|-12703",
       -12703},
      {"a range without a Windows-1252 form: every key that reaches it",
       "UPDATE Kvs557Cfg SET CfgBi1 = 'FB02\xE2\x86\x92' WHERE CfgDta = 2",
       true,
       {"R002", "R003"},
       "ReadFile|IP-Ermitteln|-12703",
       -12703},
      {"an empty address",
       "UPDATE Kvs557Cfg SET CfgIP = NULL WHERE CfgDta = 2",
       true,
       {"R002"},
       "ReadFile|Terminalgruppe ohne Adresse|2",
       -1},
      {"a blank address",
       "UPDATE Kvs557Cfg SET CfgIP = '   ' WHERE CfgDta = 2",
       true,
       {"R002"},
       "ReadFile|Terminalgruppe ohne Adresse|2",
       -1},
      {"an address and a port longer than the record's fields: cut to them, sent",
       "DROP TABLE Kvs557Cfg; CREATE TABLE Kvs557Cfg (CfgDta INTEGER, CfgIP VARCHAR(40), CfgPrt "
       "VARCHAR(8), CfgVn1 VARCHAR(10), CfgBi1 VARCHAR(10), CfgVn2 VARCHAR(10), CfgBi2 "
       "VARCHAR(10)); INSERT INTO Kvs557Cfg (CfgDta, CfgIP, CfgPrt, CfgVn1, CfgBi1) VALUES (1, "
       "'10.0.0.1', '3001', 'FB01', 'FB01'), (2, '2001:db8:0:0:0:0:2:1', '300200', 'FB02', "
       "'FB02'), (3, '10.0.0.3', '3003', 'FB03', 'FB03')",
       true,
       {},
       ""},
      {"file number 0",
       "INSERT INTO Kvs557Cfg (CfgDta, CfgIP, CfgPrt, CfgVn1, CfgBi1) VALUES "
       "(0, '10.0.0.9', '3009', 'FB02', 'FB02')",
       true,
       {"R002"},
       "ReadFile|Terminalgruppe ohne Dateinummer|0",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.both && Test_OnServer()) continue;
    TestTree tree;
    tree.CreateDb();
    tree.Exec(
        "INSERT INTO Kvs557Cfg (CfgDta, CfgIP, CfgPrt, CfgVn1, CfgBi1) VALUES "
        "(1, '10.0.0.1', '3001', 'FB01', 'FB01'), (2, '10.0.0.2', '3002', 'FB02', 'FB02'), "
        "(3, '10.0.0.3', '3003', 'FB03', 'FB03')");
    for (int i = 1; i <= 3; ++i)
      Reasons().Insert(tree, Reasons().Key(i), "M1", "AEN", "x", "FB0" + std::to_string(i));
    tree.Exec(c.change);
    int32_t rc = 0;
    std::string summary = Download(tree, &rc);
    EXPECT_EQ(rc, 0);
    std::vector<std::string> log, marked;
    for (size_t i = 0; i < c.failing.size(); ++i) {
      log.push_back(c.entry);
      log.push_back("Ubg_Dnl|" + Reasons().SendFailure() + "|" + std::to_string(c.sent));
    }
    EXPECT_EQ(LogEntries(tree.log()), log);
    for (int i = 1; i <= 3; ++i)
      if (Reasons().Marks(tree, Reasons().Key(i)) == "M1/AEN") marked.push_back(Reasons().Key(i));
    EXPECT_EQ(marked, c.failing);
    EXPECT_EQ(Field(summary, "left-marked"), std::to_string(c.failing.size())) << summary;
    const std::string sent = ReadFileBytes(tree.buff() + "/SndDnl2.buf");
    if (c.failing.empty()) {  // group 2's header as the record's fields hold it
      ASSERT_EQ(sent.size(), 552u);
      const bool cut = std::string(c.what).find("cut") != std::string::npos;
      EXPECT_EQ(sent.substr(1, 20), cut ? "2001:db8:0:0:0:30020" : "10.0.0.2       3002 ");
    }
  }
}

}  // namespace
