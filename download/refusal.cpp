// Results that end a table download, said (see refusal.h).
#include "download/refusal.h"

#include <cstdio>

#include "db/sql.h"
#include "support/msg.h"

// Only these six codes end the download; any other code, 0 included, does not.
bool Dnl_EndsDownload(int32_t rc) {
  switch (rc) {
    case SQL_RESOURCE_BUSY:
    case SQL_READ_ONLY:
    case SQL_NO_PRIVILEGE:
    case SQL_EOF_COMMUNICATION:
    case SQL_NOT_CONNECTED:
    case SQL_RECEIVE_TIMEOUT:
      return true;
    default:
      return false;
  }
}

// SQL_RESOURCE_BUSY has no case of its own and shares the default text with every unlisted code.
const char* Dnl_RefusalText(int32_t rc) {
  switch (rc) {
    case SQL_READ_ONLY:
      return MSG_TEXT("Datenbank schreibgeschuetzt");
    case SQL_NO_PRIVILEGE:
      return MSG_TEXT("keine Schreibberechtigung");
    case SQL_EOF_COMMUNICATION:
    case SQL_NOT_CONNECTED:
      return MSG_TEXT("Verbindung zur Datenbank verloren");
    case SQL_RECEIVE_TIMEOUT:
      return MSG_TEXT("Datenbank antwortet nicht");
    default:
      return MSG_TEXT("Datenbank gesperrt");
  }
}

// The default covers codes that Dnl_EndsDownload does not end on.
const char* Dnl_RefusalSaid(int32_t rc) {
  switch (rc) {
    case SQL_READ_ONLY:
      return "the database is read-only";
    case SQL_NO_PRIVILEGE:
      return "the login may not change the table";
    case SQL_EOF_COMMUNICATION:
    case SQL_NOT_CONNECTED:
      return "the connection to the database is lost";
    case SQL_RECEIVE_TIMEOUT:
      return "the database does not answer";
    case SQL_RESOURCE_BUSY:
      return "another writer holds the database or the row";
    default:
      return "the database refuses to go on";
  }
}

void Dnl_TakeCause(RowResult* res, char (&out)[SAY_TEXT], const char* message, int32_t code) {
  char fallback[SAY_TEXT];
  // When res names no cause, this text is used, as in "message (code text, -54)", cut to SAY_TEXT
  // by snprintf.
  snprintf(fallback, sizeof fallback, "%s (%s, %d)", message, Sql_CodeText(code),
           static_cast<int>(code));
  Res_TakeCause(res, out, fallback);
}

// The refusal's plain text and Sql_Explain's explanation of the code go into a single operator
// line.
void Dnl_SayEnd(const char* table, const char* key, int32_t code) {
  char why[SAY_TEXT];
  Say("%s: stopped at row %s, %s: %s; the rows after it are left as they were (marked rows "
      "stay marked)",
      table, key, Dnl_RefusalSaid(code), Sql_Explain(code, why, sizeof why));
}
