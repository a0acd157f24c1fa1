// The re-marking frame's parts that do not depend on the row type (see
// remark.h).
#include "download/remark.h"

#include <cstdio>

#include "download/test_seams.h"
#include "support/msg.h"
#include "support/say.h"

// Keeps the three strings by pointer, so they must outlive the re-marking; the group is set up
// here, so this comes before Rmk_Open.
void Rmk_Start(DnlRemarking* r, const char* name, const char* failure, const char* marker) {
  r->name = name;
  r->failure = failure;
  r->marker = marker;
  Grp_InitRemark(&r->group, name, failure);
}

bool Rmk_Open(DnlRemarking* r) { return Grp_Open(&r->group) == 0; }

// A progress line when one is due, as a download says one (the range's
// rows are not counted beforehand).
void Progress(DnlRemarking* r) {
  const int64_t ran = Dnl_NowMs() - r->begun_ms;
  // say_at_ms starts at -1, so the first line is due one interval after begun_ms: with 10000 ms,
  // at 10 s, then 10 s after each line.
  if (r->say_at_ms < 0) r->say_at_ms = Dnl_ProgressMs();
  // Nothing is said before the first fetched row.
  if (ran < r->say_at_ms || r->fetched == 0) return;
  r->say_at_ms = ran + Dnl_ProgressMs();
  // The divisor is at least 1 ms: 500 rows in 2000 ms gives 250 rows/s.
  Say("%s: %d rows of the range marked again in %lld s (%lld rows/s)", r->name,
      static_cast<int>(r->fetched), static_cast<long long>(ran / 1000),
      static_cast<long long>(r->fetched) * 1000 / (ran > 0 ? ran : 1));
}

void Rmk_Commit(DnlRemarking* r) {
  Progress(r);
  Grp_End(&r->group);
}

bool Rmk_Done(DnlRemarking* r, const char* key, int32_t rc) {
  // A refusal of every row commits what the group holds before reporting; false stops the caller's
  // loop.
  if (Dnl_EndsDownload(rc)) {
    Rmk_Commit(r);
    Msg_Report(r->name, Dnl_RefusalText(rc), rc);
    Dnl_SayEnd(r->name, key, rc);
    return false;
  }
  if (rc != 0) {
    char why[SAY_TEXT];
    Msg_Report(r->name, r->failure, rc);
    Say_Row("not marked again", key, Sql_Explain(rc, why, sizeof why));
  }
  Grp_Row(&r->group, key, false);
  // The group is committed once Dnl_GroupDone judges it full by its row count and start time.
  if (Dnl_GroupDone(r->group.rows, r->group.started_ms)) Rmk_Commit(r);
  return true;
}

int32_t Rmk_SendHeld(DnlRemarking* r, const char* first_key, bool* go) {
  const int32_t rc = Grp_SendHeld(&r->group);
  if (rc == 0) {
    Rmk_Commit(r);
  } else if (rc != SQL_RESOURCE_BUSY && Dnl_EndsDownload(rc)) {  // every row alike
    Msg_Report(r->name, Dnl_RefusalText(rc), rc);
    Dnl_SayEnd(r->name, first_key, rc);
    *go = false;
  }
  // Other failures, SQL_RESOURCE_BUSY included, leave *go true, so the caller re-marks the held
  // rows one at a time.
  return rc;
}

void Rmk_Unread(DnlRemarking* r, const char* read_failure, const char* key, int32_t got) {
  char text[SAY_TEXT];
  snprintf(text, sizeof text, "%s %s", read_failure, key);
  Msg_Report(r->name, text, got);
  snprintf(text, sizeof text, "a value cannot be read: %s (%d)", Sql_CodeText(got),
           static_cast<int>(got));
  Say_Row("not marked again", key, text);
}
