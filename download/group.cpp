// A group of rows on its way to the disk and to its release (see group.h).
#include "download/group.h"

#include <cstdio>

#include "db/session.h"
#include "download/refusal.h"
#include "download/test_seams.h"
#include "sendbuf/snddnl.h"
#include "support/msg.h"
#include "support/say.h"
#include "support/text.h"

namespace {

// Rows per group and the longest a group stays open; see the benchmark for
// how they were chosen.
int32_t g_group_rows = 256;
int32_t g_group_ms = 1000;
bool g_hold_always = false;  // a test's: rows go the held way everywhere

// The keys of the open group's pending releases (one group at a time), for
// its log entries when it fails; room kept for the process.
char (*g_keys)[DNL_KEY_SIZE] = nullptr;
int32_t g_keys_size = 0;

void Close(DnlGroup* g) {
  g->state = GroupState::kClosed;
  g->rows = 0;
  g->pending = 0;
}

// The group failed: nothing of it is released, every row stays marked and
// is sent again by the next run; each is logged (but for a file replaced
// under the group: the writer's one entry says so) and said.
void Failed(DnlGroup* g, int32_t rc, bool synced) {
  char why[SAY_TEXT];
  if (synced) {
    char db[SAY_TEXT];
    snprintf(why, sizeof why, "the releases of its group could not be committed: %s",
             Sql_Explain(rc, db, sizeof db));
  } else {
    Say_TakeCause(why, "the records of its group could not be made durable");
  }
  for (int32_t i = 0; i < g->pending; ++i) Say_Row("sent, not released", g_keys[i], why);
  if (rc == SND_REPLACED) return;
  char text[96];
  for (int32_t i = 0; i < g->pending; ++i) {
    snprintf(text, sizeof text, MSG_TEXT("nicht gesichert %s"), g_keys[i]);
    Msg_Report(g->run->name, text, rc);
  }
}

// The download cannot go on (rc holds for every row): logged and said once.
void Ended(const DnlRun* run, int32_t rc) {
  Msg_Report(run->name, Dnl_RefusalText(rc), rc);
  char why[SAY_TEXT];
  Say("%s: the download ended, %s: %s; the rest of the table stays marked", run->table,
      Dnl_RefusalSaid(rc), Sql_Explain(rc, why, sizeof why));
}

}  // namespace

bool Dnl_HoldsRows() { return g_hold_always || Sql_BatchesChanges(); }

void Dnl_TestHoldRows(bool always) { g_hold_always = always; }

int32_t Dnl_GroupRows() { return g_group_rows; }
int32_t Dnl_GroupMs() { return g_group_ms; }

void Dnl_SetGroup(int32_t rows, int32_t ms) {
  g_group_rows = rows > 0 ? rows : 1;
  g_group_ms = ms > 0 ? ms : 1;
}

bool Dnl_GroupDone(int32_t rows, int64_t started_ms) {
  return rows >= g_group_rows || Dnl_NowMs() - started_ms >= g_group_ms;
}

int32_t Grp_Open(DnlGroup* g, DnlRun* run) {
  g->run = run;
  if (g->state == GroupState::kOpen) return 0;
  if (g_keys_size < g_group_rows) {  // once per process, and when the groups grow
    delete[] g_keys;
    g_keys = new char[g_group_rows][DNL_KEY_SIZE];
    g_keys_size = g_group_rows;
  }
  if (run->releases) {
    int32_t rc = Db_Begin();
    if (rc != 0) {
      Ended(run, rc);
      return rc;
    }
  }
  Close(g);
  g->state = GroupState::kOpen;
  g->started_ms = Dnl_NowMs();
  return 0;
}

void Grp_Row(DnlGroup* g, const char* key, bool released) {
  ++g->rows;
  if (released && g->pending < g_keys_size) CopyText(g_keys[g->pending++], key);
}

void Grp_Check(DnlGroup* g) {
  if (g->state == GroupState::kOpen && Dnl_GroupDone(g->rows, g->started_ms)) Grp_End(g);
}

void Grp_End(DnlGroup* g) {
  if (g->run) Dnl_Progress(g->run);
  if (g->state != GroupState::kOpen) return;
  DnlRun* run = g->run;
  // Every record of the group on the disk first, and every log entry it
  // made where it releases rows, then the releases.
  int32_t rc = SndDnl_Sync();
  if (g->pending > 0) Msg_Flush();
  if (!run->releases) {  // the writer has reported a failed sync
    SndDnl_GroupDone();
    Close(g);
    return;
  }
  const bool synced = rc == 0;
  rc = synced ? Db_End(true) : (Db_End(false), rc);
  SndDnl_GroupDone();  // only now may the communication program take the files
  if (rc == 0) {
    run->released += g->pending;
  } else {
    if (synced && Dnl_EndsDownload(rc)) {  // said once, where it was found
      g->ended = rc;
      Ended(run, rc);
    }
    Failed(g, rc, synced);
  }
  Close(g);
}

int32_t Grp_SendHeld(DnlGroup* g) {
  const int32_t rc = Sql_RunBatch(&g->batch);
  if (rc != 0) Close(g);  // the unit was rolled back with the batch
  return rc;
}

void Grp_Abandon(DnlGroup* g) {
  Db_End(false);
  Close(g);
}
