// A character without a Windows-1252 form in the database touches its own
// row alone, wherever the row stands in a download's cursor, and the same way
// on every back end: a key with it leaves its row marked with a log entry (it
// would address another row), other text arrives with '?' in its place. The
// statement texts the server reads as UTF-8 hold no byte beyond ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/sql.h"
#include "run/download_main.h"
#include "tests/test_env.h"
#include "tests/ubg_prv_records.h"

namespace {

const std::string kArrow = "\xE2\x86\x92";  // U+2192, stored as UTF-8

TEST(ForeignTextTest, ACharacterWithoutWindows1252FormTouchesItsRowAlone) {
  struct Case {
    const char* what;
    const char* table;
    int rows, at;           // reasons: how many, and the place of the one with the arrow
    std::string key, name;  // that reason's key and designation (a cost centre's number)
    std::string entry;      // its log entry, if any
    std::string body;       // the start of its record, if it is sent
  } cases[] = {
      {"a designation in the first portion", "Kvs521Ubg", 300, 40, "1040", "Pfeil" + kArrow, "",
       "U1040Pfeil?"},
      {"a designation far back", "Kvs521Ubg", 2000, 500, "1500", "Pfeil" + kArrow, "",
       "U1500Pfeil?"},
      {"a key", "Kvs521Ubg", 2000, 500, "K" + kArrow, "Grund",
       "Ubg_Dnl|Fehler beim Senden von UbgS\xE4tze|-12703", ""},
      // released in its group's batch by its key, bound in UTF-8
      {"a key with a character of Windows-1252", "Kvs521Ubg", 300, 150,
       "K\xC3\xA4"
       "1",
       "Grund", "",
       "UK\xE4"
       "1 Grund"},
      {"a cost-centre number", "Kvs537Ksg", 0, 0, "", "41" + kArrow + "0", "",
       "41?0   Kostenstelle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GroupsTree tree;
    // Reasons before it in FB01 (group 1), it alone in FB02, the rest in FB03
    // (group 2): the cursor, by area, delivers it at its place.
    const std::string at = std::to_string(c.at);
    if (c.rows > 0)
      tree.Exec(
          "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) "
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(c.rows) + ") SELECT CASE WHEN i = " + at + " THEN '" + c.key +
          "' ELSE '' || (1000 + i) END, 1, CASE WHEN i < " + at + " THEN 'FB01' WHEN i = " + at +
          " THEN 'FB02' ELSE 'FB03' END, CASE WHEN i = " + at + " THEN '" + c.name +
          "' ELSE 'Grund' END, 'NEU', 'M1' FROM n");
    else
      tree.Exec(
          "INSERT INTO Kvs559Fbe (FbeFbe, FbeTyp) VALUES ('FB02', 1);"
          "INSERT INTO o1003Kststelle (KstNum) VALUES ('4000'), ('" +
          c.name + "'), ('4200')");
    const char* args[] = {"velmarkon", "M1", c.table};
    EXPECT_EQ(Download_Main(3, args, &kProgramEntries), c.entry.empty() ? 0 : 3);
    EXPECT_EQ(LogEntries(tree.log()),
              c.entry.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.entry});
    std::vector<SentRecord> sent = SentRecords(tree, 1), group2 = SentRecords(tree, 2);
    sent.insert(sent.end(), group2.begin(), group2.end());
    const bool stays = !c.entry.empty();
    EXPECT_EQ(sent.size(), c.rows ? static_cast<size_t>(c.rows - stays) : 3u);
    if (c.rows > 0) {
      EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn IS NOT NULL"),
                stays ? "1" : "0");
      EXPECT_EQ(tree.Value("SELECT UbgDwn FROM Kvs521Ubg WHERE UbgUbg = '" + c.key + "'"),
                stays ? "M1" : "<NULL>");
    }
    const bool found = std::any_of(sent.begin(), sent.end(), [&](const SentRecord& r) {
      return !c.body.empty() && r.body.compare(0, c.body.size(), c.body) == 0;
    });
    EXPECT_EQ(found, !c.body.empty());
  }
}

TEST(ForeignTextTest, StatementTextsAreAscii) {
  for (const SqlStmt* st = Sql_FirstStmt(); st; st = st->next)
    for (const char* p = st->text; *p; ++p)
      EXPECT_LT(static_cast<unsigned char>(*p), 0x80) << st->text;
}

}  // namespace
