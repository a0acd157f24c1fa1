// The table download frame's parts that do not depend on the row type (see
// frame.h): what a download says and logs of its rows, and how it begins
// and ends early.
#include "download/frame.h"

#include <cstdio>

#include "db/session.h"
#include "db/status.h"
#include "support/msg.h"
#include "support/say.h"

void Dnl_FrameStart(DnlFrame* f, const char* name, const char* table, bool releases,
                    const char* date, const char* time, const char* marker, bool rows_repeat) {
  DnlRun* run = &f->run;
  Dnl_Start(run, name, table, releases);
  run->date = date;
  run->time = time;
  run->marker = marker;
  Grp_Init(&f->group, run);
  if (releases) {
    Sql_RefreshStatistics(table);
    // What the summary counts as left marked when the download ends early
    // (-1: not known yet, a lock held the table).
    if (Status_CountMarked(table, marker, &run->marked) != 0) run->marked = -1;
  }
  Dnl_KeysBegin(releases && rows_repeat);
}

int32_t Dnl_OpenFailed(DnlFrame* f, const char* open_failure, int32_t rc) {
  Msg_Report(f->run.name, open_failure, rc);
  char why[SAY_TEXT];
  Say("%s: the download cannot begin, its cursor cannot be opened: %s", f->run.table,
      Sql_Explain(rc, why, sizeof why));
  Dnl_Finish(&f->run);
  return rc;
}

void Dnl_SentOnly(DnlFrame* f, const char* key, int32_t sent, RowResult* res) {
  if (sent != 0) {  // the writer has logged it
    char why[SAY_TEXT];
    Dnl_TakeCause(res, why, "its record was not written", sent);
    Say_Row("not sent", key, why);
  }
  Grp_Row(&f->group, key, false);
  Grp_Check(&f->group);
}

void Dnl_NotSent(DnlFrame* f, const char* key, int32_t rc, const char* what, RowResult* res) {
  char why[SAY_TEXT];
  Dnl_TakeCause(res, why, f->send_failure, rc);
  Grp_End(&f->group);
  Msg_Report(f->run.name, f->send_failure, rc);
  Say_Row(what, key, why);
}

int32_t Dnl_ReleaseSaid(DnlFrame* f, const char* key, int32_t rel, RowResult* res) {
  switch (rel) {
    case 0:
      return 0;
    case DNL_LEFT_MARKED:
      Say_Row("sent, left marked", key,
              "another program marked it again after it was fetched; its newer content goes "
              "with the next run");
      return 0;
    case DNL_RELEASED_ELSEWHERE:
      if (!res->released_before) {
        ++f->run.elsewhere;
        Say_Row("sent, not released by this run", key,
                "another program emptied its marks after it was fetched");
      }
      return 0;
    default: {
      char why[SAY_TEXT];
      Dnl_TakeCause(res, why, "its release failed", rel);
      Say_Row("sent, not released", key, why);
      return rel;
    }
  }
}

void Dnl_Refused(DnlFrame* f, const char* key, int32_t rc) {
  // A row another session holds, or a refusal of every row: the rest of
  // the table stays marked.
  Grp_End(&f->group);
  Msg_Report(f->run.name, Dnl_RefusalText(rc), rc);
  Dnl_SayEnd(f->run.table, key, rc);
  f->result = rc;
}

void Dnl_RowDone(DnlFrame* f, const char* key, bool released) {
  if (released) Dnl_Released(key);
  Grp_Row(&f->group, key, released);
}

void Dnl_Unfetched(DnlFrame* f) {
  if (Status_OpenUnfetched(f->run.marker) != 0) return;  // best effort: nothing to tell
  char group[11], marker[9];
  RowResult got;
  while (Status_FetchUnfetched(group, marker, &got) == 0 || got.row_only) {
    ++f->run.unfetched;
    Say_Row("marked but never fetched", group,
            "it has no cost-centre assignment valid today (Kvs537Ksg), which the download needs "
            "to select it: give the group one");
  }
  Status_CloseUnfetched();
}

bool Dnl_Unread(DnlFrame* f, const char* key, int32_t got, const RowResult& res) {
  DnlRun* run = &f->run;
  char text[SAY_TEXT];
  if (!res.row_only) {  // the cursor cannot go on
    Grp_End(&f->group);
    Msg_Report(run->name, f->fetch_failure, got);
    Say("%s: the cursor failed after %d rows: %s; the rest stay marked", run->table, run->fetched,
        Sql_Explain(got, text, sizeof text));
    f->result = got;
    return false;
  }
  // A row whose values cannot be read is neither sent nor released. A key
  // without a Windows-1252 form would address another row: that row counts
  // as a record that could not be sent.
  Grp_End(&f->group);
  if (res.key_failed && run->releases) {
    Msg_Report(run->name, f->send_failure, got);
    snprintf(text, sizeof text,
             "its key cannot be read as stored (%s), so it would address "
             "another row",
             Sql_CodeText(got));
    Say_Row("not sent", key, text);
    return !f->stop_at_failure;
  }
  snprintf(text, sizeof text, "%s %s", f->read_failure, key);
  Msg_Report(run->name, text, got);
  snprintf(text, sizeof text, "a value cannot be read: %s (%d)", Sql_CodeText(got),
           static_cast<int>(got));
  Say_Row("not read", key, text);
  return true;
}
