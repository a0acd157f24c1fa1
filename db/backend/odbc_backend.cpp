// The server back end: one session through an ODBC driver (unixODBC).
//
// The session runs in manual-commit mode on one connection. Every statement
// has a statement handle of its own, prepared once and executed again and
// again with its host variables bound afresh; a cursor is such a handle with
// an open result, so it lives on while the single-row statements of the
// session run and commit beside it. The statement texts reach the server in
// its dialect, chosen from the name the server gives itself.
//
// Text is Windows-1252 in the program. On Oracle it travels so (the
// client's NLS_LANG says it) and nothing is converted here. On PostgreSQL the
// session reads and writes UTF-8, which holds every character the server
// stores, and converts here the way the embedded database does: a fetched
// text is cut to its field by characters, a character without a
// Windows-1252 form becomes '?', and a key that arrives changed fails its row
// (SQL_NO_CP1252); inputs are turned into UTF-8 before they are bound. The
// server never has to convert a row it sends, so no fetch fails for a
// character of one row.
//
// PostgreSQL's driver (psqlODBC) is held to what the program needs whatever
// its data source says: rows fetched in portions through a server cursor
// (UseDeclareFetch=1, so memory does not grow with the rows of a result and
// cursors survive commits) and a failed statement undone alone (Protocol
// 7.4-2, so that it does not spoil the session's later statements).
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "db/backend/backend.h"
#include "db/backend/dialect.h"
#include "db/backend/odbc_errors.h"
#include "db/backend/odbc_headers.h"
#include "support/cp1252.h"
#include "support/platform.h"

namespace {

struct OdbcStmt {
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLSMALLINT ncols = 0;    // columns of the result (queries)
  SQLSMALLINT nparams = 0;  // placeholders of the text
  bool open = false;        // cursor: opened and not closed
  bool at_end = false;      // cursor: the last fetch found no row
  // Cursor: gone on the server (a fetch failed, or the transaction that
  // opened it was rolled back); closed here, never fetched from again.
  bool gone = false;
  bool fresh = false;  // cursor: opened in the transaction still open (PostgreSQL)
  std::string direct;  // savepoint and rollback: the text, run as it stands
  std::string sql;     // a change: the text in the server's dialect (batches)
  // A change in batches on PostgreSQL: prepared on the server once per
  // session under this name ("execute" then costs no parse and plan);
  // empty: not yet tried, "-": the server could not prepare it.
  std::string server_name;
  bool noop = false;        // a savepoint release the server has no statement for
  bool uses_clock = false;  // the text reads the session's clock (vk.clock)
  std::vector<SQLLEN> ind;  // lengths and NULL indicators of the inputs
  // PostgreSQL: the UTF-8 forms of the input texts, and of one fetched text
  // at a time. They grow to the statement's widest values, then are reused.
  std::vector<char> in_utf8;
  std::vector<char> out_utf8;
};

// Windows-1252 text (n bytes) as UTF-8 into out (room for 3 * n bytes);
// returns the number of bytes.
size_t Utf8Of(const char* text, uint32_t n, char* out) {
  size_t k = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t cp = Cp1252_CodePoint(static_cast<unsigned char>(text[i]));
    if (cp < 0x80) {
      out[k++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      out[k++] = static_cast<char>(0xC0 | (cp >> 6));
      out[k++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out[k++] = static_cast<char>(0xE0 | (cp >> 12));
      out[k++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[k++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return k;
}

constexpr SQLULEN kLoginTimeoutSeconds = 20;

// A connection string value, in braces where it holds characters that
// would end or break it.
std::string Attribute(const char* value) {
  bool plain = value[0] != ' ' && value[0] != '{' && !strpbrk(value, ";}=") &&
               (value[0] == '\0' || value[strlen(value) - 1] != ' ');
  if (plain) return value;
  std::string s = "{";
  for (const char* p = value; *p; ++p) {
    s += *p;
    if (*p == '}') s += '}';
  }
  return s + "}";
}

class OdbcBackend final : public DbBackend {
 public:
  ~OdbcBackend() override { Hangup(); }

  int32_t Connect(const char* target, const char* user, const char* password) override {
    last_error_[0] = '\0';
    if (!target || !*target) return SQL_NO_SUCH_DATABASE;
    std::string conn = strchr(target, '=') ? std::string(target) : "DSN=" + Attribute(target);
    if (user && *user) conn += ";UID=" + Attribute(user);
    if (password && *password) conn += ";PWD=" + Attribute(password);

    int32_t rc = Login(conn);
    if (rc != SQL_OK) return rc;
    char dbms[64] = "", driver[64] = "";
    Info(SQL_DBMS_NAME, dbms, sizeof dbms);
    Info(SQL_DRIVER_NAME, driver, sizeof driver);
    dialect_ = DIALECT_ORACLE;  // the program's own SQL, also for servers not named below
    utf8_ = false;
    statement_undone_ = false;
    dbms_oracle_ = strncasecmp(dbms, "Oracle", 6) == 0;
    if (strncasecmp(dbms, "PostgreSQL", 10) == 0) {
      dialect_ = DIALECT_POSTGRESQL;
      if (strncasecmp(driver, "psqlodbc", 8) == 0) {
        // The connection string's values take precedence over the data
        // source's: connect again with the ones the program relies on.
        // UseServerSidePrepare=0: the driver puts the values into the
        // statement text itself (quoted), so its savepoint before a
        // statement travels with the statement, one round trip per change
        // instead of two. BoolsAsChar=0: with it the driver asks the server
        // to describe every statement that has a text value of exactly five
        // characters (it might stand for a boolean), two round trips more
        // each time; the program has no boolean columns. Fetch=256: a
        // cursor's rows come a group's worth at a time (the driver's own
        // portion is 100 rows), still a bounded amount of memory.
        Hangup();
        rc = Login(
            conn +
            ";UseDeclareFetch=1;Fetch=256;Protocol=7.4-2;UseServerSidePrepare=0;BoolsAsChar=0");
        if (rc != SQL_OK) return rc;
        statement_undone_ = true;
      }
      // A database in SQL_ASCII keeps whatever bytes its clients stored:
      // the server cannot give them as UTF-8 (one byte that is not fails
      // the whole portion of a cursor), so they come as stored and are
      // checked here, value by value (Columns).
      char encoding[32] = "";
      raw_ = DirectValue("show server_encoding", encoding, sizeof encoding) == SQL_OK &&
             strcasecmp(encoding, "SQL_ASCII") == 0;
      rc = Direct(raw_ ? "set client_encoding to 'SQL_ASCII'" : "set client_encoding to 'UTF8'");
      utf8_ = true;
      if (rc == SQL_OK) rc = Direct("set datestyle to 'ISO, YMD'");
      if (rc == SQL_OK) rc = LockTimeout();
      if (rc == SQL_OK) rc = Commit();
      if (rc != SQL_OK) {
        Hangup();
        return rc;
      }
    }
    return SQL_OK;
  }

  void Disconnect() override { Hangup(); }

  const char* LastError() const override { return last_error_; }

  const char* TextNote() const override {
    return raw_ ? "the database is in SQL_ASCII and keeps the bytes its clients stored: they are "
                  "read as UTF-8, and a value that is not fails its row alone (-29275)"
                : "";
  }

  // Oracle undoes a failed statement alone; psqlODBC does with Protocol
  // 7.4-2 (rolling the whole transaction back only where nothing before the
  // statement needs keeping).
  bool UndoesFailedStatement() const override { return statement_undone_ || dbms_oracle_; }

  // The marks of many rows change at once (an update request re-marks whole
  // ranges, the host system marks what it wants sent): until the server's
  // statistics follow, its planner may take the marker index for a
  // release's row instead of the key, and read every marked row each time.
  // Only the column: the whole table's statistics take many times as long
  // to gather, and the planner's choice rests on the marker's.
  int32_t RefreshStatistics(const char* table, const char* column) override {
    if (dialect_ != DIALECT_POSTGRESQL || lost_ || !dbc_ || dirty_ || unit_) return SQL_OK;
    char sql[160];
    snprintf(sql, sizeof sql, "analyze %.64s (%.64s)", table, column);
    const int32_t rc = Unheard(Direct(sql));
    if (!lost_) Unheard(rc == SQL_OK ? Commit() : Rollback());
    return rc == SQL_RESOURCE_BUSY ? rc : SQL_OK;
  }

  // psqlODBC takes several statements in one text, with their placeholders
  // numbered on through all of them, and sends them as one message; their
  // results come back one after another.
  bool BatchesChanges() const override { return statement_undone_; }

  int32_t ExecuteBatch(SqlStmt* const* sts, const HostVar* in, const int* nin, int n,
                       int32_t* codes) override {
    if (!statement_undone_) return DbBackend::ExecuteBatch(sts, in, nin, n, codes);
    if (lost_) return Lost();
    if (batch_ == SQL_NULL_HSTMT &&
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &batch_))) {
      batch_ = SQL_NULL_HSTMT;
      return Fail(SQL_HANDLE_DBC, dbc_);
    }
    batch_text_.clear();
    bool clock = false;
    int inputs = 0;
    for (int i = 0; i < n; ++i) {
      OdbcStmt* p = static_cast<OdbcStmt*>(sts[i]->handle);
      if (p->sql.empty() || nin[i] != p->nparams) return -1008;  // not all variables bound
      if (p->server_name.empty()) PrepareOnServer(p);
      if (p->server_name[0] != '-') {
        batch_text_ += "execute ";
        batch_text_ += p->server_name;
        for (int k = 0; k < p->nparams; ++k) batch_text_ += k ? ",?" : "(?";
        batch_text_ += p->nparams ? ");\n" : ";\n";
      } else {
        batch_text_ += p->sql;
        batch_text_ += ";\n";
      }
      clock = clock || p->uses_clock;
      inputs += nin[i];
    }
    if (batch_ind_.size() < static_cast<size_t>(inputs))
      batch_ind_.resize(static_cast<size_t>(inputs));
    SQLFreeStmt(batch_, SQL_RESET_PARAMS);
    int32_t code = Bind(batch_, batch_ind_.data(), &batch_utf8_, in, inputs);
    if (code != SQL_OK) return code;
    if (clock) SyncClock();
    if (lost_) return Lost();  // found by the server-side prepares or the clock
    SQLRETURN r = SQLExecDirect(batch_, Text(batch_text_.c_str()), SQL_NTS);
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
      code = Fail(SQL_HANDLE_STMT, batch_);
      if (!lost_) SQLFreeStmt(batch_, SQL_CLOSE);
      return code;
    }
    for (int i = 0; i < n && code == SQL_OK; ++i) {
      if (i > 0) {
        r = SQLMoreResults(batch_);
        if (!SQL_SUCCEEDED(r)) {  // fewer results than statements: take it as a failure
          code = r == SQL_NO_DATA ? SQL_CURSOR_INVALID : Fail(SQL_HANDLE_STMT, batch_);
          break;
        }
      }
      SQLLEN rows = -1;
      if (!SQL_SUCCEEDED(SQLRowCount(batch_, &rows))) rows = -1;
      codes[i] = rows == 0 ? SQL_NOTFOUND : SQL_OK;
      if (rows > 0) dirty_ = true;
    }
    if (!lost_) SQLFreeStmt(batch_, SQL_CLOSE);
    return code;
  }

  int32_t Prepare(SqlStmt* st) override {
    if (!dbc_) return SQL_NOT_CONNECTED;
    if (lost_) return Lost();
    auto* p = new OdbcStmt;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &p->h))) {
      delete p;
      return Fail(SQL_HANDLE_DBC, dbc_);
    }
    std::string sql = Dialect_Translate(dialect_, st->text);
    // psqlODBC runs every query through a server cursor (declare, fetch,
    // close: two round trips at least), which only a cursor of the program
    // needs. A text that does not begin with "select" it runs as it stands,
    // its row coming back with the answer: a single-row select gets that.
    if (st->kind == SQLK_SELECT && dialect_ == DIALECT_POSTGRESQL) sql.insert(0, "/* 1 row */ ");
    SQLRETURN r = SQL_SUCCESS;
    if (st->kind == SQLK_CONTROL) {
      // psqlODBC keeps a savepoint only when it is sent as a plain statement:
      // a prepared one is lost at the next failure, and with it the rollback.
      p->direct = sql;
      // Oracle has no release of a savepoint: a savepoint of the same name
      // later simply takes the place of the earlier one.
      p->noop = dialect_ == DIALECT_ORACLE && strncasecmp(sql.c_str(), "release", 7) == 0;
    } else {
      r = SQLPrepare(p->h, Text(sql.c_str()), SQL_NTS);
      if (st->kind == SQLK_CHANGE) p->sql = sql;
    }
    if (SQL_SUCCEEDED(r) && p->direct.empty()) r = SQLNumParams(p->h, &p->nparams);
    // Describing the result makes the server check the text against the
    // schema now, not at the first execution.
    if (SQL_SUCCEEDED(r) && (st->kind == SQLK_SELECT || st->kind == SQLK_CURSOR))
      r = SQLNumResultCols(p->h, &p->ncols);
    if (!SQL_SUCCEEDED(r)) {
      int32_t code = Fail(SQL_HANDLE_STMT, p->h);
      Free(p);
      return code;
    }
    p->ind.resize(static_cast<size_t>(p->nparams));
    p->uses_clock = sql.find("vk.clock") != std::string::npos;
    st->handle = p;
    return SQL_OK;
  }

  void Release(SqlStmt* st) override {
    OdbcStmt* p = static_cast<OdbcStmt*>(st->handle);
    if (p && p->fresh) fresh_.erase(std::find(fresh_.begin(), fresh_.end(), p));
    Free(p);
    st->handle = nullptr;
  }

  int32_t Execute(SqlStmt* st, const HostVar* in, int nin) override {
    OdbcStmt* p = static_cast<OdbcStmt*>(st->handle);
    if (lost_) return Lost();
    if (p->noop) return SQL_OK;
    int32_t code = Bind(p, in, nin);
    if (code != SQL_OK) return code;
    if (p->uses_clock) SyncClock();
    if (lost_) return Lost();
    SQLRETURN r = p->direct.empty() ? SQLExecute(p->h)
                                    : SQLExecDirect(p->h, Text(p->direct.c_str()), SQL_NTS);
    if (r == SQL_NO_DATA) {
      code = st->kind == SQLK_CHANGE ? SQL_NOTFOUND : SQL_OK;
    } else if (SQL_SUCCEEDED(r)) {
      SQLLEN rows = -1;
      if (st->kind == SQLK_CHANGE && SQL_SUCCEEDED(SQLRowCount(p->h, &rows))) {
        if (rows == 0) code = SQL_NOTFOUND;
        if (rows > 0) dirty_ = true;
      }
      if (st->kind == SQLK_CONTROL) Savepoints(p);
    } else {
      code = Fail(SQL_HANDLE_STMT, p->h);
      if (st->kind == SQLK_CONTROL && !lost_) code = AfterFailedRollback(p, code);
      // A failed change with nothing before it may have taken the
      // transaction, and a clock setting made in it, along.
      if (st->kind == SQLK_CHANGE && !dirty_) clock_sent_ = -1;
    }
    if (!lost_) SQLFreeStmt(p->h, SQL_CLOSE);
    // After the rollback that follows a change that failed or touched
    // nothing, nothing waits for a commit.
    if (IsRollback(p)) Unheard(ReleaseIfIdle());
    return code;
  }

  int32_t SelectInto(SqlStmt* st, const HostVar* in, int nin, const HostVar* out,
                     int nout) override {
    OdbcStmt* p = static_cast<OdbcStmt*>(st->handle);
    if (lost_) return Lost();
    int32_t code = Bind(p, in, nin);
    if (code != SQL_OK) return code;
    if (p->uses_clock) SyncClock();
    if (lost_) return Lost();
    SQLRETURN r = SQLExecute(p->h);
    if (SQL_SUCCEEDED(r)) r = SQLFetch(p->h);
    if (r == SQL_NO_DATA) {
      code = SQL_NOTFOUND;
    } else if (!SQL_SUCCEEDED(r)) {
      code = Fail(SQL_HANDLE_STMT, p->h);
    } else {
      bool row_failed = false;
      code = Columns(p, out, nout, &row_failed, &st->failed_columns);
      if (code == SQL_OK || row_failed) {
        r = SQLFetch(p->h);
        if (SQL_SUCCEEDED(r))
          code = SQL_TOO_MANY_ROWS;
        else if (r != SQL_NO_DATA)
          code = Fail(SQL_HANDLE_STMT, p->h);
        else
          st->row_failed = row_failed;
      }
    }
    if (!lost_) SQLFreeStmt(p->h, SQL_CLOSE);
    Unheard(ReleaseIfIdle());
    return code;
  }

  int32_t Open(SqlStmt* st, const HostVar* in, int nin) override {
    OdbcStmt* p = static_cast<OdbcStmt*>(st->handle);
    if (p->open) {
      p->open = false;
      if (!lost_) SQLFreeStmt(p->h, SQL_CLOSE);
    }
    if (lost_) return Lost();
    int32_t code = Bind(p, in, nin);
    if (code != SQL_OK) return code;
    if (p->uses_clock) SyncClock();
    if (lost_) return Lost();
    if (!SQL_SUCCEEDED(SQLExecute(p->h))) {
      code = Fail(SQL_HANDLE_STMT, p->h);
      if (!lost_) SQLFreeStmt(p->h, SQL_CLOSE);
      Unheard(ReleaseIfIdle());
      return code;
    }
    p->open = true;
    p->at_end = false;
    p->gone = false;
    if (dialect_ == DIALECT_POSTGRESQL && !p->fresh) {
      p->fresh = true;
      fresh_.push_back(p);
    }
    // The transaction that opened the cursor ends here, so that a unit of
    // work rolled back later cannot take the cursor with it (cursors survive
    // commits). psqlODBC declares its cursors WITH HOLD: at this commit the
    // server runs the query to its end and keeps the rows, and an error of
    // the query's later rows fails the commit. The cursor is then gone, and
    // the open fails, rather than the driver ending it after its first
    // portion as though there were no more rows.
    code = ReleaseIfIdle();
    if (code != SQL_OK) {
      p->open = false;
      if (!lost_) SQLFreeStmt(p->h, SQL_CLOSE);
    }
    return code;
  }

  int32_t Fetch(SqlStmt* st, const HostVar* out, int nout) override {
    OdbcStmt* p = static_cast<OdbcStmt*>(st->handle);
    if (!p->open) return SQL_CURSOR_INVALID;
    if (lost_) return Lost();
    if (p->gone) return SQL_CURSOR_INVALID;
    if (p->at_end) return SQL_NOTFOUND;  // stays at the end until closed
    SQLRETURN r = SQLFetch(p->h);
    if (r == SQL_NO_DATA) {
      p->at_end = true;
      return SQL_NOTFOUND;
    }
    bool row_failed = false;
    int32_t code = SQL_SUCCEEDED(r) ? Columns(p, out, nout, &row_failed, &st->failed_columns)
                                    : Fail(SQL_HANDLE_STMT, p->h);
    st->row_failed = row_failed;
    if (code != SQL_OK && !row_failed) {
      // The cursor cannot go on. It is closed here, before the commit below
      // ends the transaction its failure spoiled, so that no later fetch
      // asks the driver for a cursor the server may have dropped with it.
      p->gone = true;
      if (!lost_) SQLFreeStmt(p->h, SQL_CLOSE);
      Unheard(ReleaseIfIdle());
    }
    return code;
  }

  int32_t Close(SqlStmt* st) override {
    OdbcStmt* p = static_cast<OdbcStmt*>(st->handle);
    if (!p->open) return SQL_CURSOR_INVALID;
    p->open = false;
    if (lost_) return Lost();
    if (!SQL_SUCCEEDED(SQLFreeStmt(p->h, SQL_CLOSE)) && !p->gone)
      return Fail(SQL_HANDLE_STMT, p->h);
    Unheard(ReleaseIfIdle());
    return SQL_OK;
  }

  int32_t Commit() override {
    if (!dbc_) return SQL_NOT_CONNECTED;
    if (lost_) return Lost();
    if (aborted_ != 0) {  // the work to commit was rolled back on the way
      int32_t code = aborted_;
      aborted_ = 0;
      unit_ = false;
      return code;
    }
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) {
      Ended(false);
      return Fail(SQL_HANDLE_DBC, dbc_);
    }
    Ended(true);
    dirty_ = false;
    unit_ = false;
    savepoints_ = 0;
    lock_pending_ = false;
    return SQL_OK;
  }

  // The session is in manual-commit mode: a unit of work needs nothing to
  // begin; its changes wait for its commit (rows are locked as they change).
  int32_t Begin() override {
    if (!dbc_) return SQL_NOT_CONNECTED;
    if (lost_) return Lost();
    unit_ = true;
    return SQL_OK;
  }

  int32_t Rollback() override {
    if (!dbc_) return SQL_NOT_CONNECTED;
    if (lost_) return Lost();
    // A plain "rollback" keeps the cursors earlier transactions opened.
    int32_t rc = Direct(dialect_ == DIALECT_POSTGRESQL ? "rollback" : "ROLLBACK");
    if (rc != SQL_OK && !lost_ && SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK)))
      rc = SQL_OK;
    Ended(false);
    dirty_ = false;
    unit_ = false;
    savepoints_ = 0;
    aborted_ = 0;
    clock_sent_ = -1;               // the clock setting, if made in the transaction, is gone
    if (lock_pending_ && !lost_) {  // and so is the lock wait's
      lock_pending_ = false;
      Unheard(LockTimeout());
      Unheard(Commit());
    }
    return rc;
  }

  void SetLockWait(int32_t ms) override {
    lock_wait_ms_ = ms;
    if (dbc_ && !lost_ && dialect_ == DIALECT_POSTGRESQL) {
      Unheard(LockTimeout());
      // A setting made in a transaction goes with its rollback: it is made
      // again after one (lock_pending_).
      lock_pending_ = dirty_;
      if (!dirty_ && !lost_) Unheard(Commit());
    }
  }

 private:
  static SQLCHAR* Text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

  // Prepares a change on the server under a name of its own ("prepare ...
  // as" with the driver's placeholders as $1, $2, ...). A prepared
  // statement outlives the rollback of the transaction it was made in.
  void PrepareOnServer(OdbcStmt* p) {
    char name[32];
    snprintf(name, sizeof name, "vk_b%d", ++server_names_);
    std::string text("prepare ");
    text.append(name).append(" as ");
    int k = 0;
    char quote = 0;
    for (char c : p->sql) {
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '?') {
        char number[16];
        int len = snprintf(number, sizeof number, "$%d", ++k);
        text.append(number, static_cast<size_t>(len));
        continue;
      }
      text.push_back(c);
    }
    if (k == p->nparams && Unheard(Direct(text.c_str())) == SQL_OK) {
      p->server_name.assign(name);
      return;
    }
    p->server_name.assign(1, '-');  // the change goes as its text
    if (!dirty_) clock_sent_ = -1;  // the failure may have taken the transaction along
  }

  // Connects with a full connection string, manual commit.
  int32_t Login(const std::string& conn) {
    lost_ = false;
    loss_told_ = false;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      env_ = SQL_NULL_HENV;
      return SQL_NO_SUCH_DATABASE;
    }
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
      dbc_ = SQL_NULL_HDBC;
      Hangup();
      return SQL_NO_SUCH_DATABASE;
    }
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
    SQLCHAR out[1024];
    SQLSMALLINT out_len = 0;
    SQLRETURN r = SQLDriverConnect(dbc_, nullptr, Text(conn.c_str()), SQL_NTS, out, sizeof out,
                                   &out_len, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) {
      int32_t code = Diagnose(SQL_HANDLE_DBC, dbc_, ODBC_CONNECTING);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = SQL_NULL_HDBC;
      Hangup();
      return code;
    }
    connected_ = true;
    r = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!SQL_SUCCEEDED(r)) {
      int32_t code = Fail(SQL_HANDLE_DBC, dbc_);
      Hangup();
      return code;
    }
    return SQL_OK;
  }

  // Ends the connection; work not committed is rolled back.
  void Hangup() {
    Ended(false);
    if (batch_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, batch_);
    batch_ = SQL_NULL_HSTMT;
    if (dbc_ != SQL_NULL_HDBC) {
      if (connected_) {
        if (!lost_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
      }
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    dbc_ = SQL_NULL_HDBC;
    env_ = SQL_NULL_HENV;
    connected_ = false;
  }

  void Info(SQLUSMALLINT what, char* buf, SQLSMALLINT size) {
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc_, what, buf, size, &len))) buf[0] = '\0';
  }

  // psqlODBC undoes a failed statement alone only where it judges that
  // something before it in the transaction needs keeping; where only a
  // savepoint of ours came before (the first change after a commit), it
  // rolls the whole transaction back, the savepoint with it. The rollback to
  // the savepoint then fails and leaves the transaction aborted, which would
  // fail every later statement: end it instead. Nothing is lost by that, as
  // the failed change was the transaction's only work; a plain "rollback"
  // keeps the cursors that earlier transactions opened, where the ODBC
  // call for it would close them.
  int32_t AfterFailedRollback(OdbcStmt* p, int32_t code) {
    if (dialect_ != DIALECT_POSTGRESQL || !IsRollback(p)) return code;
    // Whatever else the transaction held is gone with it: a unit of work
    // then must not report its commit as done.
    if (dirty_) aborted_ = code;
    dirty_ = false;
    savepoints_ = 0;
    clock_sent_ = -1;
    Ended(false);
    return Direct("rollback");
  }

  static bool IsRollback(const OdbcStmt* p) {
    return strncasecmp(p->direct.c_str(), "rollback", 8) == 0;
  }

  // A PostgreSQL session holds its transaction, and with it the locks of
  // every table it has read, until the transaction ends; Oracle holds none
  // for reading. Where no change waits for its commit, the transaction is
  // ended at once, so that the session keeps nothing locked between its
  // statements (open cursors survive the commit). Returns the commit's
  // failure, if any.
  int32_t ReleaseIfIdle() {
    if (dialect_ != DIALECT_POSTGRESQL || dirty_ || unit_ || savepoints_ > 1 || lost_ || !dbc_)
      return SQL_OK;
    savepoints_ = 0;
    const bool committed = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT));
    Ended(committed);
    return committed ? SQL_OK : Fail(SQL_HANDLE_DBC, dbc_);
  }

  // The open transaction ended: the cursors opened in it are kept by its
  // commit (the server holds them on) and are gone with its rollback.
  void Ended(bool committed) {
    for (OdbcStmt* p : fresh_) {
      p->fresh = false;
      if (!committed && p->open) p->gone = true;
    }
    fresh_.clear();
  }

  // Counts the savepoints of ours that are open: a transaction that holds
  // one is not ended behind the caller's back. A rollback to a savepoint
  // undoes the session's clock setting too, if it came after it.
  void Savepoints(const OdbcStmt* p) {
    const char* t = p->direct.c_str();
    if (strncasecmp(t, "savepoint", 9) == 0) ++savepoints_;
    if (strncasecmp(t, "release", 7) == 0 && savepoints_ > 0) --savepoints_;
    if (IsRollback(p)) clock_sent_ = -1;
  }

  // Where the program's clock is fixed (tests), the server session's sysdate
  // follows it through vk.clock; otherwise it is the server's own time.
  void SyncClock() {
    time_t want = Plat_ClockFixed() ? Plat_Now() : 0;
    if (want == clock_sent_) return;
    char sql[96] = "select set_config('vk.clock','',false)";
    if (want != 0) {
      struct tm tm;
      Plat_LocalTime(want, &tm);
      snprintf(sql, sizeof sql,
               "select set_config('vk.clock','%04d-%02d-%02d %02d:%02d:%02d',false)",
               tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    if (Unheard(Direct(sql)) != SQL_OK) return;
    clock_sent_ = want;
    // A setting made in a transaction goes with its rollback: where the
    // transaction is nobody else's, it is committed at once.
    if (!dirty_ && !unit_ && savepoints_ == 0) Unheard(Commit());
  }

  // PostgreSQL waits for a row another session holds at most this long,
  // then fails the statement (55P03).
  int32_t LockTimeout() {
    char sql[64];
    snprintf(sql, sizeof sql, "set lock_timeout to '%dms'", static_cast<int>(lock_wait_ms_));
    return Direct(sql);
  }

  // A statement without host variables, run once (session settings).
  // The first value of the first row of sql as text into out (size bytes).
  int32_t DirectValue(const char* sql, char* out, size_t size) {
    out[0] = '\0';
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h)))
      return Fail(SQL_HANDLE_DBC, dbc_);
    int32_t code = SQL_OK;
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLExecDirect(h, Text(sql), SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(h)) ||
        !SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, out, static_cast<SQLLEN>(size), &ind)))
      code = Fail(SQL_HANDLE_STMT, h);
    if (code != SQL_OK || ind == SQL_NULL_DATA) out[0] = '\0';
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return code;
  }

  int32_t Direct(const char* sql) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h)))
      return Fail(SQL_HANDLE_DBC, dbc_);
    int32_t code = SQL_OK;
    if (!SQL_SUCCEEDED(SQLExecDirect(h, Text(sql), SQL_NTS))) code = Fail(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return code;
  }

  // The result code of the failure just reported on a handle. A lost
  // connection is remembered: the call that finds it answers -3113, and
  // from then on every call answers -3114 (see Lost).
  int32_t Fail(SQLSMALLINT type, SQLHANDLE h) {
    if (lost_) return Lost();
    const int32_t code = Diagnose(type, h, ODBC_CONNECTED);
    if (!lost_) return code;
    loss_told_ = true;
    return SQL_EOF_COMMUNICATION;
  }

  // A lost connection as the caller hears of it: -3113 the first time, then
  // -3114. A step whose result nobody hears (the session's clock, a
  // server-side prepare, the commit of a finished read) passes it through
  // Unheard: then the next call tells the loss as -3113.
  int32_t Lost() {
    if (loss_told_) return SQL_NOT_CONNECTED;
    loss_told_ = true;
    return SQL_EOF_COMMUNICATION;
  }
  int32_t Unheard(int32_t code) {
    if (code == SQL_EOF_COMMUNICATION) loss_told_ = false;
    return code;
  }

  int32_t Diagnose(SQLSMALLINT type, SQLHANDLE h, OdbcPhase phase) {
    SQLCHAR state[6] = "";
    SQLCHAR msg[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len))) {
      state[0] = '\0';
      msg[0] = '\0';
    }
    const char* s = reinterpret_cast<const char*>(state);
    const char* m = reinterpret_cast<const char*>(msg);
    KeepLastError(s, m);
    if (phase == ODBC_CONNECTED && OdbcErr_IsConnectionLoss(s, m)) lost_ = true;
    return OdbcErr_Map(s, native, m, phase);
  }

  // The SQLSTATE and the driver's text as the last error, on one line in
  // Windows-1252.
  void KeepLastError(const char* state, const char* msg) {
    int k = snprintf(last_error_, sizeof last_error_, "%s%s", state, *state ? ": " : "");
    if (k < 0 || static_cast<size_t>(k) >= sizeof last_error_) k = 0;
    char* text = last_error_ + k;
    const size_t room = sizeof last_error_ - static_cast<size_t>(k);
    if (utf8_)
      Cp1252_FromUtf8(msg, strlen(msg), text, room);
    else
      snprintf(text, room, "%s", msg);
    for (char* c = text; *c; ++c)
      if (*c == '\n' || *c == '\r' || *c == '\t') *c = ' ';
  }

  void Free(OdbcStmt* p) {
    if (!p) return;
    if (p->h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, p->h);
    delete p;
  }

  int32_t Bind(OdbcStmt* p, const HostVar* in, int nin) {
    if (nin != p->nparams) return -1008;  // not all variables bound
    return Bind(p->h, p->ind.data(), &p->in_utf8, in, nin);
  }

  // Binds the inputs; on PostgreSQL a text is bound in its UTF-8 form, made
  // in utf8 (grown first to hold them all, so that no bound address moves).
  int32_t Bind(SQLHSTMT h, SQLLEN* inds, std::vector<char>* utf8, const HostVar* in, int nin) {
    if (utf8_) {
      size_t need = 0;
      for (int i = 0; i < nin; ++i)
        if (in[i].type == HV_STRING) need += 3 * static_cast<size_t>(Hv_TextLen(in[i])) + 1;
      if (utf8->size() < need) utf8->resize(need);
    }
    size_t used = 0;
    for (int i = 0; i < nin; ++i) {
      const HostVar& hv = in[i];
      SQLLEN* ind = &inds[i];
      SQLRETURN r;
      switch (hv.type) {
        case HV_STRING: {
          const uint32_t len = Hv_TextLen(hv);
          SQLPOINTER value = hv.addr;
          SQLULEN n = len;
          if (utf8_ && len) {
            char* at = utf8->data() + used;
            n = Utf8Of(static_cast<const char*>(hv.addr), len, at);
            at[n] = '\0';
            value = at;
            used += n + 1;
          }
          *ind = n ? static_cast<SQLLEN>(n) : SQL_NULL_DATA;  // an empty text is NULL
          r = SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                               SQL_VARCHAR, n ? n : 1, 0, value,
                               static_cast<SQLLEN>(value == hv.addr ? hv.size : n + 1), ind);
          break;
        }
        case HV_INT16:
          *ind = 0;
          r = SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SSHORT,
                               SQL_SMALLINT, 5, 0, hv.addr, 0, ind);
          break;
        case HV_INT32:
          *ind = 0;
          r = SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG,
                               SQL_INTEGER, 10, 0, hv.addr, 0, ind);
          break;
        default:
          *ind = 0;
          r = SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_DOUBLE,
                               SQL_DOUBLE, 15, 0, hv.addr, 0, ind);
          break;
      }
      if (!SQL_SUCCEEDED(r)) return Fail(SQL_HANDLE_STMT, h);
    }
    return SQL_OK;
  }

  // The current row into the output host variables: text into its field
  // (cut to it; on PostgreSQL through its UTF-8 form), numbers as doubles to
  // the variable's width, NULL as an empty text or 0. A value that does not
  // fit its variable (a number beyond its width, a key cut short or with a
  // character replaced) fails the row: every value is delivered that can
  // be, *row_failed is set, each such column marked in *failed and the
  // first such code returned.
  int32_t Columns(OdbcStmt* p, const HostVar* out, int nout, bool* row_failed, uint64_t* failed) {
    int32_t first = SQL_OK;
    for (int i = 0; i < nout && i < p->ncols; ++i) {
      const HostVar& hv = out[i];
      SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
      SQLLEN ind = 0;
      SQLRETURN r;
      int32_t rc = SQL_OK;
      if (hv.type == HV_STRING && utf8_) {
        if (hv.size == 0) continue;
        // Room for the field's characters at four bytes each: whatever the
        // text holds beyond them is cut here as it would be in the field.
        const size_t room = 4 * (static_cast<size_t>(hv.size) - 1) + 1;
        if (p->out_utf8.size() < room) p->out_utf8.resize(room);
        r = SQLGetData(p->h, col, SQL_C_CHAR, p->out_utf8.data(), static_cast<SQLLEN>(room), &ind);
        if (!SQL_SUCCEEDED(r)) return Fail(SQL_HANDLE_STMT, p->h);
        if (ind == SQL_NULL_DATA) {
          Hv_SetNull(hv);
        } else {
          const bool cut = ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(room);
          const size_t n = cut ? room - 1 : static_cast<size_t>(ind);
          bool exact = true, broken = false;
          Cp1252_FromUtf8(p->out_utf8.data(), n, static_cast<char*>(hv.addr), hv.size, &exact,
                          &broken);
          if (broken && raw_)
            rc = SQL_NOT_UTF8;  // what it stands for is not known: its row fails
          else if ((!exact || cut) && (hv.flags & HV_AS_STORED))
            rc = SQL_NO_CP1252;
        }
      } else if (hv.type == HV_STRING) {
        if (hv.size == 0) continue;
        r = SQLGetData(p->h, col, SQL_C_CHAR, hv.addr, static_cast<SQLLEN>(hv.size), &ind);
        if (!SQL_SUCCEEDED(r)) return Fail(SQL_HANDLE_STMT, p->h);
        if (ind == SQL_NULL_DATA) {
          Hv_SetNull(hv);
        } else if ((hv.flags & HV_AS_STORED) && r == SQL_SUCCESS_WITH_INFO &&
                   (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(hv.size))) {
          rc = SQL_NO_CP1252;  // the key did not fit its field
        }
      } else {
        double v = 0;
        r = SQLGetData(p->h, col, SQL_C_DOUBLE, &v, sizeof v, &ind);
        if (!SQL_SUCCEEDED(r)) {
          // A value the driver cannot give as a number fails its row alone.
          SQLCHAR state[6] = "";
          SQLINTEGER native = 0;
          SQLSMALLINT len = 0;
          SQLGetDiagRec(SQL_HANDLE_STMT, p->h, 1, state, &native, nullptr, 0, &len);
          const char* s = reinterpret_cast<const char*>(state);
          if (strcmp(s, "22003") != 0 && strcmp(s, "22018") != 0)
            return Fail(SQL_HANDLE_STMT, p->h);
          Hv_SetNull(hv);
          rc = strcmp(s, "22003") == 0 ? SQL_OVERFLOW : SQL_INVALID_NUMBER;
        } else if (ind == SQL_NULL_DATA) {
          Hv_SetNull(hv);
        } else {
          rc = Hv_SetDouble(hv, v);
        }
      }
      if (rc != SQL_OK && i < 64) *failed |= uint64_t{1} << i;
      if (rc != SQL_OK && first == SQL_OK) {
        first = rc;
        *row_failed = true;
      }
    }
    return first;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT batch_ = SQL_NULL_HSTMT;  // the handle batches run on
  std::string batch_text_;
  int server_names_ = 0;  // changes prepared on the server so far
  std::vector<SQLLEN> batch_ind_;
  std::vector<char> batch_utf8_;  // the UTF-8 forms of a batch's input texts
  std::vector<OdbcStmt*> fresh_;  // cursors opened in the transaction still open
  bool connected_ = false;
  bool lost_ = false;
  bool loss_told_ = false;         // a caller has heard of the loss (-3113)
  bool dirty_ = false;             // a change not yet committed (outside a guarded change)
  bool statement_undone_ = false;  // psqlODBC with Protocol 7.4-2
  bool dbms_oracle_ = false;
  bool utf8_ = false;      // PostgreSQL: the session speaks UTF-8, text is converted here
  bool raw_ = false;       // and the database's bytes come as stored (SQL_ASCII)
  time_t clock_sent_ = 0;  // the fixed clock the session was given, 0: none
  int32_t lock_wait_ms_ = 10000;
  bool lock_pending_ = false;  // the lock wait was set in a transaction not yet committed
  bool unit_ = false;          // a unit of work is open: its transaction is not ended early
  int savepoints_ = 0;         // savepoints of ours open in the transaction
  int32_t aborted_ = 0;        // the open transaction was rolled back whole: its failure
  Dialect dialect_ = DIALECT_ORACLE;
  char last_error_[600] = "";
};

}  // namespace

DbBackend* OdbcBackend_Create() { return new OdbcBackend; }
