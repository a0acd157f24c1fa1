// A character without a Windows-1252 form touches its own row alone,
// wherever the row stands in a download's cursor and the same way on every
// back end: a key with it stays marked with a log entry (it would address
// another row), other text arrives with '?' in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/session.h"
#include "db/sql.h"
#include "run/download_main.h"
#include "tests/test_server.h"
#include "tests/ubg_prv_records.h"

namespace {

TEST(ForeignTextTest, ACharacterWithoutWindows1252FormTouchesItsRowAlone) {
  const std::string arrow = "\xE2\x86\x92";  // U+2192, stored as UTF-8
  struct Case {
    const char* table;
    int rows, at;  // reasons: how many, and the place of the one with the arrow
    std::string key, name, entry, body;  // its key and name, log entry, record
  } cases[] = {
      {"Kvs521Ubg", 300, 40, "1040", "Pfeil" + arrow, "", "U1040Pfeil?"},  // first portion
      {"Kvs521Ubg", 2000, 500, "1500", "Pfeil" + arrow, "", "U1500Pfeil?"},
      {"Kvs521Ubg", 2000, 500, "K" + arrow, "x",
       "Ubg_Dnl|Fehler beim Senden von UbgS\xE4tze|-12703", ""},
      {"Kvs537Ksg", 0, 0, "", "41" + arrow + "0", "", "41?0   Kostenstelle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + c.name);
    GroupsTree tree;
    // Before it FB01 (group 1), it alone FB02, after it FB03: by area, at its place.
    const std::string at = std::to_string(c.at), it = "CASE WHEN i = " + at + " THEN '";
    tree.Exec(c.rows ? "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(c.rows) + ") SELECT " + it + c.key +
                           "' ELSE '' || (1000 + i) END, 1, CASE WHEN i < " + at +
                           " THEN 'FB01' WHEN i = " + at + " THEN 'FB02' ELSE 'FB03' END, " + it +
                           c.name + "' ELSE 'Grund' END, 'NEU', 'M1' FROM n"
                     : "INSERT INTO Kvs559Fbe (FbeFbe, FbeTyp) VALUES ('FB02', 1); INSERT INTO "
                       "o1003Kststelle (KstNum) VALUES ('4000'), ('" +
                           c.name + "'), ('4200')");
    const char* args[] = {"velmarkon", "M1", c.table};
    EXPECT_EQ(Download_Main(3, args, &kProgramEntries), c.entry.empty() ? 0 : 3);
    const bool stays = !c.entry.empty();
    EXPECT_EQ(LogEntries(tree.log()), std::vector<std::string>(stays, c.entry));
    std::string bodies;  // of group 2, where the row with the arrow goes
    for (const SentRecord& r : SentRecords(tree, 2)) bodies += r.body + "\n";
    EXPECT_NE(bodies.find(c.body), std::string::npos);
    EXPECT_EQ(SentRecords(tree, 1).size() + SentRecords(tree, 2).size(),
              c.rows ? static_cast<size_t>(c.rows - stays) : 3u);
    EXPECT_EQ(tree.Query("SELECT UbgUbg FROM Kvs521Ubg WHERE UbgDwn IS NOT NULL"),
              std::vector<std::vector<std::string>>(stays, {c.key}));
  }
  // A server reads the statement texts as UTF-8: they hold nothing but ASCII.
  for (const SqlStmt* st = Db_Statements(); st; st = st->next)
    for (const char* p = st->text; *p; ++p) ASSERT_EQ(*p & 0x80, 0) << st->text;
}

// A server database in SQL_ASCII keeps the bytes an old client stored (a
// Windows-1252 "\xC4"): such a byte fails its row alone, a key with it as a
// record that cannot be sent, any other value as a row that cannot be read.
TEST(ForeignTextTest, BytesThatAreNotUtf8FailTheirRowAlone) {
  if (!Test_OnServer()) GTEST_SKIP() << "a database that stores bytes unchecked";
  TestTree tree;
  tree.CreateDb("SQL_ASCII");
  AddTerminalGroups(tree);
  const std::string bad = "convert_from('\\xc4'::bytea, 'SQL_ASCII')";
  tree.Exec("INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) VALUES "
            "('1001', 1, 'FB01', 'Grund', 'NEU', 'M1'), ('1002', 1, 'FB01', 'x' || " + bad +
            ", 'NEU', 'M1'), ('K' || " + bad + ", 1, 'FB01', 'Grund', 'NEU', 'M1'), "
            "('1004', 1, 'FB01', '\xC3\x84rger', 'NEU', 'M1')");
  const char* args[] = {"velmarkon", "M1", "Kvs521Ubg"};
  EXPECT_EQ(Download_Main(3, args, &kProgramEntries), 3);
  std::vector<std::string> want = {"Ubg_Dnl|Lesefehler UbgSatz 1002|-29275",
                                   "Ubg_Dnl|Fehler beim Senden von UbgS\xE4tze|-29275"};
  std::vector<std::string> log = LogEntries(tree.log());
  std::sort(log.begin(), log.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(log, want);
  std::vector<std::string> bodies;
  for (const SentRecord& r : SentRecords(tree, 1)) bodies.push_back(r.body.substr(0, 10));
  EXPECT_EQ(bodies, (std::vector<std::string>{"U1001Grund", "U1004\xC4rger"}));
  EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'M1'"), "2");
}

}  // namespace
