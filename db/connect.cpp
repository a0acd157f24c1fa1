// Connecting the session (see connect.h).
#include "db/connect.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "db/backend/backend.h"
#include "db/session.h"
#include "db/sql.h"
#include "db/test_seams.h"
#include "support/ini.h"
#include "support/platform.h"

namespace {

char g_cause[400];  // why the last connect failed, for the operator

// Set by Db_SetBackends; while nullptr, Db_Backends answers with Db_BuildBackends, and setting a
// nullptr table also zeroes the count.
const DbBackendRow* g_rows = nullptr;  // nullptr: the build's own table
int g_nrows = 0;
// Points at the refused row's own name, not a copy, so it lives as long as that table does.
const char* g_missing = "";
char g_connect_error[600] = "";
bool g_read_only = false;

// The login text user/password@connect holds at most 100 characters.
constexpr size_t kLoginMax = 100;

// The row whose prefix the connect string starts with; "" matches any
// non-empty value. nullptr for an empty connect string.
const DbBackendRow* RowFor(const char* net8) {
  // Checked before the loop because a row with an empty prefix would match an empty string too.
  if (net8[0] == '\0') return nullptr;
  int n = 0;
  const DbBackendRow* rows = Db_Backends(&n);
  for (int i = 0; i < n; ++i) {
    const size_t len = strlen(rows[i].prefix);
    // Only the prefix's length is compared, so an empty prefix matches anything and the first
    // matching row in table order wins: with rows "sqlite:" then "", "sqlite:a.db" takes the first
    // and "SALES" the second.
    if (strncmp(net8, rows[i].prefix, len) == 0) return &rows[i];
  }
  return nullptr;
}

}  // namespace

const DbBackendRow* Db_Backends(int* count) {
  if (g_rows) {
    *count = g_nrows;
    return g_rows;
  }
  return Db_BuildBackends(count);
}

void Db_SetBackends(const DbBackendRow* rows, int count) {
  g_rows = rows;
  g_nrows = rows ? count : 0;
}

char* Db_BuiltBackends(char* out, int out_size) {
  if (out_size <= 0) return out;
  out[0] = '\0';
  int n = 0;
  const DbBackendRow* rows = Db_Backends(&n);
  size_t used = 0;
  for (int i = 0; i < n; ++i) {
    if (!rows[i].create) continue;
    bool seen = false;
    // A name that several rows share, such as one back end reached by two prefixes, is listed
    // once, at its first row with a factory.
    for (int j = 0; j < i; ++j)
      seen = seen || (rows[j].create && !strcmp(rows[j].name, rows[i].name));
    if (seen) continue;
    int w = snprintf(out + used, static_cast<size_t>(out_size) - used, "%s%s", used ? ", " : "",
                     rows[i].name);
    // w is the length snprintf wanted, not what it wrote, so a name that does not fit is cut off
    // at used: out_size 10 with "sqlite" (used 6) and ", odbc" (w 6) gives 12 >= 10, leaving
    // "sqlite".
    if (w < 0 || used + static_cast<size_t>(w) >= static_cast<size_t>(out_size)) {
      out[used] = '\0';  // whole names only
      break;
    }
    used += static_cast<size_t>(w);
  }
  return out;
}

const char* Db_MissingBackend() { return g_missing; }

const char* Db_ConnectError() { return g_connect_error; }

const char* Db_ConnectCause() { return g_cause; }

namespace {

void Cause(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Cause(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(g_cause, sizeof g_cause, fmt, ap);
  va_end(ap);
}

// Why the back end row could not connect to target.
void BackendCause(const DbBackendRow* row, const char* target, const char* net8, const char* user,
                  int32_t rc) {
  // For the embedded database the cause is judged from the file itself, whatever the code.
  if (strcmp(row->name, "sqlite") == 0) {
    PlatStat st;
    if (Plat_Stat(target, &st) != 0 || st.kind == PLAT_MISSING)
      Cause("the database file %s (NET8 %s) does not exist", target, net8);
    else if (st.kind != PLAT_REGULAR)
      Cause("the database file %s (NET8 %s) is no regular file", target, net8);
    else
      Cause("%s (NET8 %s) is no database the program can use: %s", target, net8, g_connect_error);
  } else if (rc == SQL_LOGIN_REFUSED) {
    Cause("the database %s refused the login \"%s\": %s", target, user, g_connect_error);
  } else if (rc == SQL_NO_SUCH_DATABASE) {
    Cause("the data source %s is unknown or its server cannot be reached: %s", target,
          g_connect_error);
  } else {
    Cause("the database %s could not be connected: %s", target, g_connect_error);
  }
}

}  // namespace

int32_t Db_ConnectWith(const char* user, const char* password, const char* net8) {
  // The previous session is dropped first, even when this connect then fails, and the three
  // results are cleared so that a good connect leaves them empty.
  dbDisconnect();
  g_missing = "";
  g_connect_error[0] = '\0';
  g_cause[0] = '\0';
  char login[kLoginMax + 2];
  int n = snprintf(login, sizeof login, "%s/%s@%s", user, password, net8);
  // snprintf returns the full length even when it cut the text, so a login over 100 characters is
  // refused; the message's 98 leaves out the "/" and "@": values of 45, 45 and 12 characters make
  // 104 and are refused.
  if (n < 0 || static_cast<size_t>(n) > kLoginMax) {
    Cause("LOGIN, PASS and NET8 together hold more than %d characters",
          static_cast<int>(kLoginMax) - 2);
    return SQL_LOGIN_REFUSED;
  }

  const DbBackendRow* row = RowFor(net8);
  if (!row) {
    Cause("NET8 is missing or empty in the configuration %s", INI_FILE_PATH);
    return SQL_NO_SUCH_DATABASE;
  }
  if (!row->create) {
    g_missing = row->name;
    Cause("NET8 names the %s database back end, which this build does not contain", row->name);
    return DB_BACKEND_MISSING;
  }
  // Every call bounded: a server that stops answering cannot hold the run.
  DbBackend* be = WatchedBackend_Wrap(row->create());
  if (!be) return SQL_NO_SUCH_DATABASE;
  // The back end gets the connect string without its prefix: with prefix "sqlite:", "sqlite:a.db"
  // reaches it as "a.db".
  int32_t rc = be->Connect(net8 + strlen(row->prefix), user, password);
  if (rc != SQL_OK) {
    // The error text is copied before the back end is deleted, and BackendCause reads the copy.
    snprintf(g_connect_error, sizeof g_connect_error, "%s", be->LastError());
    BackendCause(row, net8 + strlen(row->prefix), net8, user, rc);
    delete be;
    return rc;
  }
  // From here the session owns the back end and sets its lock wait.
  Db_Attach(be);
  return SQL_OK;
}

void Db_SetReadOnly(bool read_only) { g_read_only = read_only; }
bool Db_ReadOnly() { return g_read_only; }

int32_t dbConnect() {
  char user[52], password[52], net8[52];
  const int32_t values = GetDbLogin(user, password, net8, sizeof user);
  // No configuration reads as empty values, which reach no database.
  if (int32_t err = Ini_ReadError()) {
    char text[160];
    if (Plat_IsMissing(err))
      Cause("the configuration file %s does not exist", INI_FILE_PATH);
    else if (err == PLAT_NOT_REGULAR)
      Cause("the configuration file %s is no regular file", INI_FILE_PATH);
    else
      Cause("the configuration file %s cannot be read: %s", INI_FILE_PATH,
            Plat_ErrorText(err, text, sizeof text));
    return SQL_NO_SUCH_DATABASE;
  }
  // A nonzero count from GetDbLogin is taken as a value that did not fit the 52-byte buffers, so
  // the message gives 51 characters.
  if (values != 0) {
    Cause("a value of the configuration %s is longer than %d characters", INI_FILE_PATH,
          static_cast<int>(sizeof user) - 1);
    return SQL_LOGIN_REFUSED;
  }
  return Db_ConnectWith(user, password, net8);
}
