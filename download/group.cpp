// A group of rows on its way to the disk and to its release (see group.h).
#include "download/group.h"

#include <cstdio>
#include <cstring>

#include "db/session.h"
#include "download/refusal.h"
#include "download/test_seams.h"
#include "sendbuf/snddnl.h"
#include "support/check.h"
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
// its log entries when it fails; room kept for the process, made for the
// group size and grown (keys kept) should a group ever outgrow it.
char (*g_keys)[DNL_KEY_SIZE] = nullptr;
int32_t g_keys_size = 0;

void GrowKeys(int32_t size, int32_t keep) {
  auto* keys = new char[size][DNL_KEY_SIZE];
  if (keep > 0) memcpy(keys, g_keys, static_cast<size_t>(keep) * DNL_KEY_SIZE);
  delete[] g_keys;
  g_keys = keys;
  g_keys_size = size;
}

// Moves the group from state from to state to.
void Move(DnlGroup* g, GroupState from, GroupState to) {
  VK_ASSERT(g->state == from);
  (void)from;
  g->state = to;
}

void Close(DnlGroup* g, GroupState from) {
  Move(g, from, GroupState::kClosed);
  g->rows = 0;
  g->pending = 0;
}

// The group failed: nothing of it is released, every row stays marked and
// is sent again by the next run; each is logged (but for a file replaced
// under the group: the writer's one entry says so) and said. A re-marking's
// group logs its one entry.
void Failed(DnlGroup* g, int32_t rc, bool synced, RowResult* sync) {
  char why[SAY_TEXT];
  if (!g->run) {
    Msg_Report(g->name, g->commit_failure, rc);
    Say("%s: the rows marked again could not be committed: %s", g->name,
        Sql_Explain(rc, why, sizeof why));
    return;
  }
  if (synced) {
    char db[SAY_TEXT];
    snprintf(why, sizeof why, "the releases of its group could not be committed: %s",
             Sql_Explain(rc, db, sizeof db));
  } else {
    Res_TakeCause(sync, why, "the records of its group could not be made durable");
  }
  for (int32_t i = 0; i < g->pending; ++i) Say_Row("sent, not released", g_keys[i], why);
  if (rc == SND_REPLACED) return;
  char text[96];
  for (int32_t i = 0; i < g->pending; ++i) {
    snprintf(text, sizeof text, MSG_TEXT("nicht gesichert %s"), g_keys[i]);
    Msg_Report(g->name, text, rc);
  }
}

// The download cannot go on (rc holds for every row): logged and said once.
void Ended(const DnlGroup* g, int32_t rc) {
  Msg_Report(g->name, Dnl_RefusalText(rc), rc);
  if (!g->run) {
    Dnl_SayEnd(g->name, "-", rc);
    return;
  }
  char why[SAY_TEXT];
  Say("%s: the download ended, %s: %s; the rest of the table stays marked", g->run->table,
      Dnl_RefusalSaid(rc), Sql_Explain(rc, why, sizeof why));
}

// Whether the group's unit of work is the database's: a download that
// releases its rows, or a re-marking.
bool Releases(const DnlGroup* g) { return !g->run || g->run->releases; }

// open -> synced or failed: every record of the group on the disk first,
// and every log entry it made where it releases rows. Returns the sync's
// result (why it failed in res).
int32_t Sync(DnlGroup* g, RowResult* res) {
  const int32_t rc = g->run ? SndDnl_Sync(res) : 0;  // a re-marking wrote no record
  if (g->pending > 0) Msg_Flush();
  Move(g, GroupState::kOpen, rc == 0 ? GroupState::kSynced : GroupState::kFailed);
  return rc;
}

// synced -> committed or failed, failed stays: the releases committed, or
// rolled back. Returns the commit's result (the sync's when it failed).
int32_t Commit(DnlGroup* g, int32_t synced_rc) {
  if (g->state == GroupState::kFailed) {
    Db_End(false);
    return synced_rc;
  }
  const int32_t rc = Db_End(true);
  Move(g, GroupState::kSynced, rc == 0 ? GroupState::kCommitted : GroupState::kFailed);
  return rc;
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

void Grp_Init(DnlGroup* g, DnlRun* run) {
  VK_ASSERT(g->state == GroupState::kClosed);
  g->run = run;
  g->name = run->name;
}

void Grp_InitRemark(DnlGroup* g, const char* name, const char* commit_failure) {
  VK_ASSERT(g->state == GroupState::kClosed);
  g->run = nullptr;
  g->name = name;
  g->commit_failure = commit_failure;
}

int32_t Grp_Open(DnlGroup* g) {
  if (g->state == GroupState::kOpen) return 0;
  VK_ASSERT(g->state == GroupState::kClosed && g->rows == 0 && g->pending == 0);
  if (g_keys_size < g_group_rows) GrowKeys(g_group_rows, 0);  // once, and as groups grow
  if (Releases(g)) {
    const int32_t rc = Db_Begin();
    if (rc != 0) {
      Ended(g, rc);
      return rc;
    }
  }
  Move(g, GroupState::kClosed, GroupState::kOpen);
  g->started_ms = Dnl_NowMs();
  return 0;
}

void Grp_Row(DnlGroup* g, const char* key, bool released) {
  VK_ASSERT(g->state == GroupState::kOpen || !released);  // a release waits in an open unit
  if (g->state != GroupState::kOpen) return;
  ++g->rows;
  if (!released) return;
  VK_ASSERT(g->run != nullptr && g->pending <= g->rows);
  // Every key is kept: the table is as large as a group, and grows with a
  // group that outgrew it (the size was changed while it was open).
  if (g->pending == g_keys_size) GrowKeys(2 * g_keys_size, g->pending);
  CopyText(g_keys[g->pending++], key);
}

void Grp_Check(DnlGroup* g) {
  if (g->state == GroupState::kOpen && Dnl_GroupDone(g->rows, g->started_ms)) Grp_End(g);
}

void Grp_End(DnlGroup* g) {
  if (g->run) Dnl_Progress(g->run);
  if (g->state == GroupState::kClosed) return;
  RowResult sync;
  const int32_t synced = Sync(g, &sync);
  if (!Releases(g)) {  // the writer has reported a failed sync
    SndDnl_GroupDone();
    Close(g, g->state);
    return;
  }
  const int32_t rc = Commit(g, synced);
  if (g->run) SndDnl_GroupDone();  // only now may the communication program take the files
  if (rc == 0) {
    if (g->run) g->run->released += g->pending;
    Close(g, GroupState::kCommitted);
    return;
  }
  if (synced == 0 && g->run && Dnl_EndsDownload(rc)) {  // said once, where it was found
    g->ended = rc;
    Ended(g, rc);
  }
  Failed(g, rc, synced == 0, &sync);
  Close(g, GroupState::kFailed);
}

int32_t Grp_SendHeld(DnlGroup* g) {
  VK_ASSERT(g->state == GroupState::kOpen && Db_InUnit());
  // A held group holds no row done at once: a batch that does not stand
  // rolls the unit back, and with it any release waiting there.
  VK_ASSERT(g->pending == 0);
  const int32_t rc = Sql_RunBatch(&g->batch);
  if (rc != 0) Close(g, GroupState::kOpen);  // the unit was rolled back with the batch
  return rc;
}

void Grp_Abandon(DnlGroup* g) {
  Db_End(false);
  Close(g, GroupState::kOpen);
}
