// The report of a run whose database could not be reached.
#include "run/connect_report.h"

#include <cstdio>

#include "db/session.h"
#include "db/sql.h"
#include "run/last_run.h"
#include "support/msg.h"
#include "support/say.h"

void Run_ReportConnectFailure(int32_t rc) {
  // The log's entry and code are the system's; the cause goes beside it, to
  // stderr and into the state file.
  if (rc != DB_BACKEND_MISSING) {
    Msg_Report("dbConnect", "Connect mit DB fehlgeschlagen", rc);
  } else {
    // The log's detail lines hold 99 characters: the message stays short.
    Msg_Report("dbConnect", "DB-Schnittstelle nicht im Programm", rc);
  }
  char cause[SAY_TEXT];
  if (rc == DB_BACKEND_MISSING) {
    char built[64];
    snprintf(cause, sizeof cause, "%s (back ends in this build: %s)", Db_ConnectCause(),
             Db_BuiltBackends(built, sizeof built));
  } else {
    snprintf(cause, sizeof cause, "%s", *Db_ConnectCause() ? Db_ConnectCause() : Sql_CodeText(rc));
  }
  if (rc == DB_BACKEND_MISSING)
    Say("%s", cause);
  else
    Say("cannot connect to the database (%d): %s", static_cast<int>(rc), cause);
  LastRun_SetCause(cause);
}
