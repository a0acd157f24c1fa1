// The database session (see session.h).
#include "db/session.h"

#include "db/backend/backend.h"
#include "db/sql.h"
#include "db/test_seams.h"
#include "support/check.h"
#include "support/text.h"

namespace {

DbBackend* g_backend = nullptr;
SqlStmt* g_first = nullptr;  // constant-initialised before any registration
bool g_unit = false;         // a unit of work is open
int g_depth = 0;             // savepoints joined
bool g_lock_timed_out = false;
void (*g_commit_hook)() = nullptr;
// The database's own text of the last call that failed (not a row that
// failed its conversion), kept with its code so that it is told only
// beside that code.
int32_t g_error_rc = 0;
char g_error[600];

int32_t CommitNow(DbBackend* be) {
  int32_t rc = be->Commit();
  Db_Note(be, rc, false);
  if (rc == SQL_OK && g_commit_hook) g_commit_hook();
  return rc;
}

}  // namespace

DbBackend* Db_Backend() { return g_backend; }

const char* Db_TextNote() { return g_backend ? g_backend->TextNote() : ""; }

void Db_Attach(DbBackend* be) {
  be->SetLockWait(Db_LockWaitMs());
  g_backend = be;
}

int32_t dbCommit() { return g_backend ? CommitNow(g_backend) : SQL_NOT_CONNECTED; }

void dbDisconnect() {
  if (!g_backend) return;
  g_unit = false;
  g_depth = 0;
  for (SqlStmt* st = g_first; st; st = st->next) {
    if (st->handle) g_backend->Release(st);
    st->handle = nullptr;
  }
  g_backend->Disconnect();
  delete g_backend;
  g_backend = nullptr;
}

void Db_Register(SqlStmt* st) {
  st->next = g_first;
  g_first = st;
}

void Db_Unregister(SqlStmt* st) {
  if (st->handle && g_backend) g_backend->Release(st);
  for (SqlStmt** p = &g_first; *p; p = &(*p)->next) {
    if (*p == st) {
      *p = st->next;
      break;
    }
  }
}

SqlStmt* Db_Statements() { return g_first; }

DbBackend* Db_Prepared(SqlStmt* st, int32_t* rc) {
  if (!g_backend) {
    *rc = SQL_NOT_CONNECTED;
    return nullptr;
  }
  if (!st->handle) {
    *rc = g_backend->Prepare(st);
    if (*rc != SQL_OK) return nullptr;
  }
  *rc = SQL_OK;
  return g_backend;
}

int32_t Db_Begin() {
  if (!g_backend) return SQL_NOT_CONNECTED;
  VK_ASSERT(!g_unit && g_depth == 0);  // a unit does not nest, nor begin inside a savepoint
  if (g_unit) return SQL_OK;
  int32_t rc = g_backend->Begin();
  Db_Note(g_backend, rc, false);
  if (rc != SQL_OK) return rc;
  g_unit = true;
  g_depth = 0;
  return SQL_OK;
}

int32_t Db_End(bool commit) {
  if (!g_backend) return SQL_NOT_CONNECTED;
  VK_ASSERT(g_unit && g_depth == 0);  // every savepoint joined was left first
  if (!g_unit) return SQL_OK;
  g_unit = false;
  g_depth = 0;
  if (!commit) return g_backend->Rollback();
  int32_t rc = CommitNow(g_backend);
  if (rc == SQL_OK) return SQL_OK;
  g_backend->Rollback();
  return rc;
}

bool Db_InUnit() { return g_unit; }
int Db_Depth() { return g_depth; }
void Db_Enter() { ++g_depth; }
void Db_Leave() {
  VK_ASSERT(g_depth > 0);
  if (g_depth > 0) --g_depth;
}

void Db_Note(DbBackend* be, int32_t rc, bool row_failed) {
  if (rc < 0 && !row_failed) {
    g_error_rc = rc;
    Txt_Copy(g_error, sizeof g_error, be->LastError());
  }
  if (rc == SQL_RESOURCE_BUSY && !g_lock_timed_out) {
    g_lock_timed_out = true;
    be->SetLockWait(Db_LockWaitMs());
  }
}

const char* Db_ErrorOf(int32_t rc) { return rc == g_error_rc ? g_error : ""; }

int32_t Db_LockWaitMs() { return g_lock_timed_out ? 1000 : 10000; }

void Db_SetCommitHook(void (*hook)()) { g_commit_hook = hook; }
