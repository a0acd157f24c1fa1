// Statement layer: kinds of statements, their calls on the session's back
// end, guarded changes and savepoints, batches of changes, and what a
// result means for people.
#include "db/sql.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "db/backend/backend.h"
#include "db/session.h"

namespace {

bool StartsWith(const char* s, const char* word) {
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  return strncasecmp(s, word, strlen(word)) == 0;
}

SqlKind KindOf(const char* text) {
  if (StartsWith(text, "select")) {
    return strstr(text, " into :") || strstr(text, " INTO :") ? SQLK_SELECT : SQLK_CURSOR;
  }
  if (StartsWith(text, "savepoint") || StartsWith(text, "rollback") || StartsWith(text, "commit") ||
      StartsWith(text, "release"))
    return SQLK_CONTROL;
  return SQLK_CHANGE;
}

// Notes in res what the last fetch or select into out delivered.
void NoteRow(const SqlStmt* st, const HostVar* out, int nout, int32_t rc, RowResult* res) {
  if (!res) return;
  Res_Clear(res);
  res->code = rc;
  res->row_only = st->row_failed;
  for (int i = 0; res->row_only && i < nout && i < 64; ++i)
    if ((st->failed_columns >> i & 1u) && (out[i].flags & HV_KEY)) res->key_failed = true;
  if (rc != 0 && rc != SQL_NOTFOUND) {
    char why[RES_CAUSE];
    Res_Cause(res, "%s", Sql_Explain(rc, why, sizeof why));
  }
}

// Runs st with its inputs through the back end's step (execute or open).
int32_t Run(SqlStmt* st, const HostVar* in, int nin,
            int32_t (DbBackend::*step)(SqlStmt*, const HostVar*, int)) {
  int32_t rc;
  DbBackend* be = Db_Prepared(st, &rc);
  if (!be) return rc;
  rc = (be->*step)(st, in, nin);
  Db_Note(be, rc, false);
  return rc;
}

// Inside a unit of work or a savepoint: a change waits for their end.
bool Inside() { return Db_InUnit() || Db_Depth() > 0; }

// Keeps the work since the savepoint: at once committed outside a unit of
// work, released into it inside one. A commit that fails is undone like a
// failed change and its code returned.
int32_t KeepSinceSavepoint(SqlStmt* rollback, SqlStmt* release) {
  if (Inside()) return Sql_Exec(release, nullptr, 0);
  int32_t crc = dbCommit();
  if (crc != SQL_OK) Sql_Exec(rollback, nullptr, 0);
  return crc;
}

void ForgetBatch(SqlBatch* b) {
  b->sts.clear();
  b->nin.clear();
  b->in.clear();
  b->at.clear();
  b->values.clear();
  b->failed = 0;
}

}  // namespace

SqlStmt::SqlStmt(const char* t) : text(t), kind(KindOf(t)) { Db_Register(this); }

SqlStmt::~SqlStmt() { Db_Unregister(this); }

int32_t Sql_Exec(SqlStmt* st, const HostVar* in, int nin) {
  return Run(st, in, nin, &DbBackend::Execute);
}

int32_t Sql_SelectInto(SqlStmt* st, const HostVar* in, int nin, const HostVar* out, int nout,
                       RowResult* res) {
  st->row_failed = false;
  st->failed_columns = 0;
  int32_t rc;
  DbBackend* be = Db_Prepared(st, &rc);
  if (!be) {
    NoteRow(st, out, 0, rc, res);
    return rc;
  }
  rc = be->SelectInto(st, in, nin, out, nout);
  Db_Note(be, rc, st->row_failed);
  NoteRow(st, out, nout, rc, res);
  return rc;
}

int32_t Sql_Open(SqlStmt* st, const HostVar* in, int nin) {
  return Run(st, in, nin, &DbBackend::Open);
}

int32_t Sql_Fetch(SqlStmt* st, const HostVar* out, int nout, RowResult* res) {
  st->row_failed = false;
  st->failed_columns = 0;
  DbBackend* be = Db_Backend();
  int32_t rc = !be ? SQL_NOT_CONNECTED : !st->handle ? SQL_CURSOR_INVALID : SQL_OK;
  if (rc == SQL_OK) {
    rc = be->Fetch(st, out, nout);
    Db_Note(be, rc, st->row_failed);
  }
  NoteRow(st, out, nout, rc, res);
  return rc;
}

int32_t Sql_Close(SqlStmt* st) {
  DbBackend* be = Db_Backend();
  if (!be) return SQL_NOT_CONNECTED;
  if (!st->handle) return SQL_CURSOR_INVALID;
  int32_t rc = be->Close(st);
  Db_Note(be, rc, false);
  return rc;
}

int32_t Sql_Change(SqlChange* ch, const HostVar* in, int nin) {
  // Inside a unit of work on a back end that undoes a failed statement
  // alone, the statement is its own savepoint.
  DbBackend* be = Db_Backend();
  if (Inside() && be && be->UndoesFailedStatement()) return Sql_Exec(&ch->change, in, nin);
  int32_t rc = Sql_Exec(&ch->savepoint, nullptr, 0);
  if (rc != SQL_OK) return rc;  // nothing was changed
  rc = Sql_Exec(&ch->change, in, nin);
  if (rc == SQL_OK) return KeepSinceSavepoint(&ch->rollback, &ch->release);
  Sql_Exec(&ch->rollback, nullptr, 0);
  return rc;
}

int32_t Sql_Join(SqlSavepoint* sp) {
  int32_t rc = Sql_Exec(&sp->savepoint, nullptr, 0);
  if (rc == SQL_OK) Db_Enter();
  return rc;
}

int32_t Sql_Leave(SqlSavepoint* sp, bool keep) {
  Db_Leave();
  // Inside a unit of work on a server that undoes a failed statement alone,
  // a kept savepoint is not released (a statement costs a round trip): the
  // unit's commit or rollback ends it, and a later savepoint of the same
  // name is the one its rollback goes to.
  DbBackend* be = Db_Backend();
  if (keep && Db_InUnit() && be && be->UndoesFailedStatement() && be->Remote()) return SQL_OK;
  if (keep) return KeepSinceSavepoint(&sp->rollback, &sp->release);
  Sql_Exec(&sp->rollback, nullptr, 0);
  return SQL_OK;
}

int32_t Sql_ChangeIn(SqlBatch* b, SqlChange* ch, const HostVar* in, int nin) {
  if (!b) return Sql_Change(ch, in, nin);
  // A change that cannot be prepared fails the batch: done again one by
  // one, its failure is reported where it belongs.
  int32_t rc;
  if (!Db_Prepared(&ch->change, &rc)) {
    if (b->failed == 0) b->failed = rc;
    return SQL_OK;
  }
  b->sts.push_back(&ch->change);
  b->nin.push_back(nin);
  for (int i = 0; i < nin; ++i) {
    const HostVar& hv = in[i];
    const size_t at = (b->values.size() + 7) & ~size_t{7};  // numbers stay aligned
    b->values.resize(at + hv.size, '\0');
    // Text bounded by its size, with the NUL after it from the resize.
    memcpy(&b->values[at], hv.addr, hv.type == HV_STRING ? Hv_TextLen(hv) : hv.size);
    b->in.push_back(hv);
    b->at.push_back(at);
  }
  return SQL_OK;
}

int Sql_BatchSize(const SqlBatch* b) { return static_cast<int>(b->sts.size()); }

void Sql_BatchCut(SqlBatch* b, int n) {
  if (n < 0 || n >= Sql_BatchSize(b)) return;
  size_t inputs = 0;
  for (int i = 0; i < n; ++i) inputs += static_cast<size_t>(b->nin[static_cast<size_t>(i)]);
  b->sts.resize(static_cast<size_t>(n));
  b->nin.resize(static_cast<size_t>(n));
  b->values.resize(inputs < b->in.size() ? b->at[inputs] : b->values.size());
  b->in.resize(inputs);
  b->at.resize(inputs);
}

int32_t Sql_RunBatch(SqlBatch* b) {
  DbBackend* be = Db_Backend();
  int32_t rc = be ? b->failed : SQL_NOT_CONNECTED;
  const int n = Sql_BatchSize(b);
  if (rc == SQL_OK && n > 0) {
    for (size_t i = 0; i < b->in.size(); ++i) b->in[i].addr = &b->values[b->at[i]];
    b->codes.assign(static_cast<size_t>(n), SQL_OK);
    rc = be->ExecuteBatch(b->sts.data(), b->in.data(), b->nin.data(), n, b->codes.data());
    Db_Note(be, rc, false);
    for (int i = 0; rc == SQL_OK && i < n; ++i) rc = b->codes[static_cast<size_t>(i)];
  }
  ForgetBatch(b);
  if (rc != SQL_OK) Db_End(false);
  return rc;
}

bool Sql_BatchesChanges() {
  DbBackend* be = Db_Backend();
  return be && be->BatchesChanges();
}

const char* Sql_LastError() {
  DbBackend* be = Db_Backend();
  return be ? be->LastError() : Db_ConnectError();
}

const char* Sql_CodeText(int32_t rc) {
  static const struct {
    int32_t rc;
    const char* text;
  } kTexts[] = {
      {SQL_NOTFOUND, "no such row"},
      {SQL_UNIQUE, "the key exists already"},
      {SQL_RESOURCE_BUSY, "held by another session"},
      {SQL_COLUMN_UNKNOWN, "a column the database lacks"},
      {SQL_TABLE_UNKNOWN, "a table the database lacks"},
      {SQL_CURSOR_INVALID, "the cursor is not open"},
      {SQL_LOGIN_REFUSED, "the login was refused"},
      {SQL_NO_PRIVILEGE, "the login may not change the table"},
      {SQL_NULL_NOT_ALLOWED, "NULL in a column that takes none"},
      {SQL_OVERFLOW, "a number too large for the program"},
      {SQL_INVALID_NUMBER, "text in a number column"},
      {-1843, "a date that is no date (month)"},
      {-1847, "a date that is no date (day)"},
      {-1858, "a date that is no date"},
      {SQL_INVALID_DATE, "a date that is no date"},
      {SQL_TOO_MANY_ROWS, "several rows where one was expected"},
      {SQL_EOF_COMMUNICATION, "the connection to the database was lost"},
      {SQL_NOT_CONNECTED, "not connected to the database"},
      {SQL_VALUE_TOO_LARGE, "a value too long for its column"},
      {SQL_NO_SUCH_DATABASE, "the database is unknown or cannot be reached"},
      {SQL_RECEIVE_TIMEOUT, "the database did not answer"},
      {SQL_NO_CP1252, "a character without a Windows-1252 form"},
      {SQL_NOT_UTF8, "stored bytes that are not UTF-8"},
      {SQL_READ_ONLY, "the database is read-only"},
  };
  for (const auto& t : kTexts)
    if (t.rc == rc) return t.text;
  return rc < 0 ? "a database error" : "a database result";
}

const char* Sql_Explain(int32_t rc, char* buf, size_t size) {
  const char* text = Db_ErrorOf(rc);
  if (text[0] != '\0')
    snprintf(buf, size, "%s (%d): %s", Sql_CodeText(rc), static_cast<int>(rc), text);
  else
    snprintf(buf, size, "%s (%d)", Sql_CodeText(rc), static_cast<int>(rc));
  return buf;
}

void Sql_RefreshStatistics(const char* table) {
  DbBackend* be = Db_Backend();
  if (!be || Db_InUnit()) return;
  // The marker column: the table's three-letter code and "Dwn" ("ApkDwn").
  const size_t n = strlen(table);
  char column[8];
  snprintf(column, sizeof column, "%.3sDwn", n >= 3 ? table + n - 3 : table);
  const int32_t rc = be->RefreshStatistics(table, column);
  Db_Note(be, rc, false);  // a lock that timed out makes the later waits short
}

int Sql_PrepareAll(void (*report)(const char* text, int32_t code)) {
  int failed = 0;
  for (SqlStmt* st = Db_Statements(); st; st = st->next) {
    int32_t rc;
    if (!Db_Prepared(st, &rc)) {
      ++failed;
      if (report) report(st->text, rc);
    }
  }
  return failed;
}

void Sql_Deliver(const HostVar* list, int n, const void* host, void* row, size_t size) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(host);
  for (int i = 0; i < n; ++i) {
    const uintptr_t field = reinterpret_cast<uintptr_t>(list[i].addr);
    if (field < base || field + list[i].size > base + size) continue;  // not in the record
    memcpy(static_cast<char*>(row) + (field - base), list[i].addr, list[i].size);
  }
}
