// Terminal address lookup, served from a copy of the terminal configuration.
#include "sendbuf/ip.h"

#include <cstring>
#include <vector>

#include "db/sql.h"
#include "support/cp1252.h"
#include "support/msg.h"
#include "support/say.h"

namespace {

std::vector<CfgGroup> g_groups;
bool g_loaded = false;
int32_t g_load_rc = 0;  // why the copy could not be read; kept for the download

// Reads the whole table; 0 or the failing statement's code.
int32_t Load() {
  g_groups.clear();
  int32_t rc = Cfg_OpenAll();
  if (rc == 0) {
    CfgGroup g;
    while ((rc = Cfg_FetchAll(&g)) == 0) g_groups.push_back(g);
    int32_t close_rc = Cfg_CloseAll();
    if (rc == SQL_NOTFOUND) rc = close_rc;
  }
  if (rc != 0) g_groups.clear();
  g_loaded = true;
  g_load_rc = rc;
  return rc;
}

// a <=> b as texts of at most n characters, by code point.
int Compare(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == 0 || y == 0 || x != y) {
      if (x == 0 || y == 0) return x == y ? 0 : (x == 0 ? -1 : 1);
      return Cp1252_CodePoint(x) < Cp1252_CodePoint(y) ? -1 : 1;
    }
  }
  return 0;
}

template <size_t N>
bool Covers(const char* key, const char (&from)[N], const char (&to)[N]) {
  return Compare(key, from, N) >= 0 && Compare(key, to, N) <= 0;
}

// What a lookup found: the group, or why there is none.
struct Found {
  const CfgGroup* group;
  int32_t rc;
  const char* message;     // the log entry's message
  int32_t code;            // and its code: rc, or an unfit group's file number
  const CfgGroup* spoilt;  // the group row that decided and could not
  const char* lacks;       // what an unfit group lacks
};

Found Find(const char* routing_key) {
  int32_t rc = g_loaded ? g_load_rc : Load();
  if (rc != 0) return {nullptr, rc, MSG_TEXT("IP-Ermitteln"), rc, nullptr, nullptr};
  char key[11] = {0};  // the key as the statement's host variable holds it
  strncpy(key, routing_key, sizeof key - 1);
  for (const CfgGroup& g : g_groups) {
    if (key[0] == '\0') break;  // an empty key is NULL: no range covers it
    if (!g.ranges_known)        // it might cover the key
      return {nullptr, g.failed, MSG_TEXT("IP-Ermitteln"), g.failed, &g, nullptr};
    // Only the first group found, the lowest file number, counts.
    if (!(g.range1 && Covers(key, g.row.CfgVn1, g.row.CfgBi1)) &&
        !(g.range2 && Covers(key, g.row.CfgVn2, g.row.CfgBi2)))
      continue;
    if (g.failed != 0) return {nullptr, g.failed, MSG_TEXT("IP-Ermitteln"), g.failed, &g, nullptr};
    if (g.row.CfgDta < 1)
      return {nullptr,      IP_GROUP_UNFIT, MSG_TEXT("Terminalgruppe ohne Dateinummer"),
              g.row.CfgDta, nullptr,        "no file number of 1 or more"};
    if (g.row.CfgIP[strspn(g.row.CfgIP, " ")] == '\0')  // empty or blank
      return {nullptr,      IP_GROUP_UNFIT, MSG_TEXT("Terminalgruppe ohne Adresse"),
              g.row.CfgDta, nullptr,        "no address (CfgIP)"};
    return {&g, 0, nullptr, 0, nullptr, nullptr};
  }
  return {nullptr, SQL_NOTFOUND, MSG_TEXT("IP-Ermitteln"), SQL_NOTFOUND, nullptr, nullptr};
}

// Why routing_key found no group, for the operator.
void Cause(const Found& f, const char* routing_key, RowResult* res) {
  char why[200];
  if (f.rc == SQL_NOTFOUND) {
    Res_Cause(res, "no terminal group serves production area \"%s\" (Kvs557Cfg, ranges 1 and 2)",
              routing_key);
  } else if (f.lacks) {
    Res_Cause(res, "terminal group %d (Kvs557Cfg), which serves production area \"%s\", has %s",
              static_cast<int>(f.code), routing_key, f.lacks);
  } else if (f.spoilt) {
    Res_Cause(res,
              "terminal group %d (Kvs557Cfg), which production area \"%s\" reaches, cannot be "
              "read: %s",
              static_cast<int>(f.spoilt->row.CfgDta), routing_key,
              Sql_Explain(f.rc, why, sizeof why));
  } else {
    Res_Cause(res, "the terminal groups (Kvs557Cfg) cannot be read: %s",
              Sql_Explain(f.rc, why, sizeof why));
  }
}

}  // namespace

void IP_Forget() {
  g_loaded = false;
  g_load_rc = 0;
  g_groups.clear();
}

int32_t IP_Ermitteln(CfgRow* row, const char* routing_key, RowResult* res) {
  Found f = Find(routing_key);
  if (!f.group) {
    Msg_Report("ReadFile", f.message, f.code);
    Cause(f, routing_key, res);
    return f.rc;
  }
  *row = f.group->row;
  return 0;
}

bool IP_Covers(const char* routing_key) { return Find(routing_key).group != nullptr; }

int32_t IP_FileNumber(const char* routing_key) {
  const Found f = Find(routing_key);
  return f.group ? f.group->row.CfgDta : 0;
}

int32_t IP_Check(const char* routing_key, int* groups) {
  Found f = Find(routing_key);
  *groups = 0;
  char key[11] = {0};
  strncpy(key, routing_key, sizeof key - 1);
  for (const CfgGroup& g : g_groups)
    if (key[0] != '\0' && g.ranges_known &&
        ((g.range1 && Covers(key, g.row.CfgVn1, g.row.CfgBi1)) ||
         (g.range2 && Covers(key, g.row.CfgVn2, g.row.CfgBi2))))
      ++*groups;
  return f.rc;
}
