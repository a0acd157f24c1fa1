// Every statement text the program can send, with its form in each dialect,
// is listed in tests/statements.txt: a statement added or changed shows in
// review there, and CI parses every Oracle form with a PL/SQL grammar
// (scripts/oracle-grammar.sh). Write the list anew with
// VK_WRITE_STATEMENTS=1 after a change.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/backend/dialect.h"
#include "db/session.h"
#include "db/sql.h"
#include "tests/test_env.h"

namespace {

// Oracle has no release of a savepoint: the ODBC back end sends nothing for
// it, and a plain rollback ends a unit of work.
std::string OracleForm(const char* text) {
  if (strncasecmp(text, "release", 7) == 0) return "(not sent)";
  return Dialect_Translate(DIALECT_ORACLE, text);
}

std::string List() {
  std::vector<std::string> texts = {"ROLLBACK"};  // the ODBC back end's own, on Oracle
  for (SqlStmt* st = Db_Statements(); st; st = st->next) texts.push_back(st->text);
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::string out;
  for (const std::string& t : texts) {
    const bool own = t == "ROLLBACK";
    out += "program: " + t + "\n";
    out += "oracle: " + OracleForm(t.c_str()) + "\n";
    if (!own) {
      out += "postgresql: " + Dialect_Translate(DIALECT_POSTGRESQL, t.c_str()) + "\n";
      out += "sqlite: " + Dialect_Translate(DIALECT_SQLITE, t.c_str()) + "\n";
    }
    out += "\n";
  }
  return out;
}

TEST(StatementListTest, EveryStatementTextIsListedWithItsDialects) {
  const std::string path = std::string(VK_SOURCE_DIR) + "/tests/statements.txt";
  const std::string now = List();
  if (getenv("VK_WRITE_STATEMENTS")) WriteFileBytes(path, now);
  EXPECT_EQ(ReadFileBytes(path), now)
      << "the program's statements changed: write the list anew (VK_WRITE_STATEMENTS=1) and "
         "check the Oracle forms (scripts/oracle-grammar.sh)";
}

}  // namespace
