// Statements of the operator's status report (see status.h): one grouping
// query per table and the stamp of the update request. A row waits while its
// download-marker column holds more than blanks. And the count of a table's
// rows that carry one marker, which a download's summary takes.
#include "db/status.h"

#include <cstring>

#include "db/sql.h"
#include "support/text.h"

#define VK_WAITING(p, table)                                                                    \
  "select " p "Dwn ," p "Dna ,count(*) ,TO_CHAR(min(" p "Dat),'yyyymmddHH24MISS')  from " table \
  " where length(trim(" p "Dwn))>0 group by " p "Dwn," p "Dna order by " p "Dwn," p "Dna"

const char* const kStatusTables[STATUS_TABLES] = {"Kvs501Apk", "Kvs504App", "Kvs530Apg",
                                                  "Kvs531Apl", "Kvs521Ubg", "Kvs510Prv"};

namespace {

SqlStmt s_clock("select TO_CHAR(sysdate,'yyyymmddHH24MISS') into :b0 from dual");

// The groups marked (with :b0, or any marker when it is empty) that have no
// assignment valid today by the download cursor's rule.
SqlStmt s_unfetched(
    "select ApgApg ,ApgDwn  from Kvs530Apg where ((ApgDwn=:b0 or (:b1 is null and "
    "length(trim(ApgDwn))>0)) and not exists (select KsgApg  from Kvs537Ksg where ((KsgApg="
    "ApgApg and KsgGvo<=trunc(sysdate)) and (KsgGbi is null  or KsgGbi>=trunc(sysdate))))) "
    "order by ApgDwn,ApgApg");

SqlStmt s_waiting[STATUS_TABLES] = {
    SqlStmt(VK_WAITING("Apk", "Kvs501Apk")), SqlStmt(VK_WAITING("App", "Kvs504App")),
    SqlStmt(VK_WAITING("Apg", "Kvs530Apg")), SqlStmt(VK_WAITING("Apl", "Kvs531Apl")),
    SqlStmt(VK_WAITING("Ubg", "Kvs521Ubg")), SqlStmt(VK_WAITING("Prv", "Kvs510Prv")),
};

#define VK_MARKED(p, table) "select count(*) into :b0:b1  from " table " where " p "Dwn=:b2"

SqlStmt s_marked[STATUS_TABLES] = {
    SqlStmt(VK_MARKED("Apk", "Kvs501Apk")), SqlStmt(VK_MARKED("App", "Kvs504App")),
    SqlStmt(VK_MARKED("Apg", "Kvs530Apg")), SqlStmt(VK_MARKED("Apl", "Kvs531Apl")),
    SqlStmt(VK_MARKED("Ubg", "Kvs521Ubg")), SqlStmt(VK_MARKED("Prv", "Kvs510Prv")),
};

// The production areas a run routes by: those of the table of areas and
// those of the rows waiting; and the workplace groups of the workplaces
// waiting, which need a cost centre valid today.
#define VK_AREAS(p, table) \
  "select distinct " p "Fbe  from " table " where " p "Dwn is not null and " p "Fbe is not null"

SqlStmt s_areas[STATUS_TABLES + 1] = {
    SqlStmt(VK_AREAS("Apk", "Kvs501Apk")),
    SqlStmt(VK_AREAS("App", "Kvs504App")),
    SqlStmt(VK_AREAS("Apg", "Kvs530Apg")),
    SqlStmt(VK_AREAS("Apl", "Kvs531Apl")),
    SqlStmt(VK_AREAS("Ubg", "Kvs521Ubg")),
    SqlStmt(VK_AREAS("Prv", "Kvs510Prv")),
    SqlStmt("select FbeFbe  from Kvs559Fbe order by FbeFbe"),
};
SqlStmt s_groups("select distinct AplApg  from Kvs531Apl where AplDwn is not null");

SqlStmt s_request(
    "select TO_CHAR(UpdDat,'yyyymmddHH24MISS') ,UpdErf into :b0:b1,:b2:b3  from Kvs543Upd "
    "where UpdKey=:b4");

// Host variables of the module.
struct Host {
  char marker[9], action[4];
  int32_t rows;
  char oldest[15];
  char key[4], changed_at[15], changed_by[9];
  int32_t marked;
  char area[11];
  char group[11], unfetched_marker[9], want_marker[9];
};
Host h;

// Marker and action code as keys: one that cannot arrive as stored fails
// its row (and is told so) instead of arriving like another.
const HostVar kGroup[] = {HvKey(h.marker), HvKey(h.action), HvI32(&h.rows), HvStr(h.oldest)};

bool Valid(int t) { return t >= 0 && t < STATUS_TABLES; }

}  // namespace

int32_t Status_OpenWaiting(int t) {
  return Valid(t) ? Sql_Open(&s_waiting[t], nullptr, 0) : SQL_CURSOR_INVALID;
}

int32_t Status_FetchWaiting(int t, WaitingGroup* g) {
  if (!Valid(t)) return SQL_CURSOR_INVALID;
  int32_t rc = Sql_Fetch(&s_waiting[t], kGroup);
  const uint64_t names = 3;  // the first two columns
  const uint64_t failed = s_waiting[t].failed_columns;
  if (rc != 0 && !(s_waiting[t].row_failed && failed != 0 && (failed & ~names) == 0)) return rc;
  CopyText(g->marker, h.marker);
  CopyText(g->action, h.action);
  g->marker_exact = rc == 0 || (failed & 1) == 0;
  g->action_exact = rc == 0 || (failed & 2) == 0;
  g->rows = h.rows;
  CopyText(g->oldest, h.oldest);
  return 0;
}

int32_t Status_CloseWaiting(int t) {
  return Valid(t) ? Sql_Close(&s_waiting[t]) : SQL_CURSOR_INVALID;
}

int32_t Status_ReadRequestStamp(char changed_at[15], char changed_by[9]) {
  CopyText(h.key, "UPD");
  HostVar in[] = {HvStr(h.key)};
  HostVar out[] = {HvStr(h.changed_at), HvStr(h.changed_by)};
  int32_t rc = Sql_SelectInto(&s_request, in, out);
  if (rc != 0) return rc;
  Txt_Copy(changed_at, 15, h.changed_at);
  Txt_Copy(changed_by, 9, h.changed_by);
  return 0;
}

int32_t Status_CountMarked(const char* table, const char* marker, int32_t* rows) {
  *rows = 0;
  for (int t = 0; t < STATUS_TABLES; ++t) {
    if (strcmp(table, kStatusTables[t]) != 0) continue;
    CopyText(h.marker, marker);
    HostVar in[] = {HvStr(h.marker)};
    HostVar out[] = {HvI32(&h.marked)};
    int32_t rc = Sql_SelectInto(&s_marked[t], in, out);
    if (rc == 0) *rows = h.marked;
    return rc;
  }
  return SQL_TABLE_UNKNOWN;
}

int32_t Status_OpenAreas(int t) {
  return t >= 0 && t <= STATUS_TABLES ? Sql_Open(&s_areas[t], nullptr, 0) : SQL_CURSOR_INVALID;
}

int32_t Status_FetchArea(int t, char area[11], RowResult* res) {
  if (t < 0 || t > STATUS_TABLES) return SQL_CURSOR_INVALID;
  HostVar out[] = {HvKey(h.area)};
  int32_t rc = Sql_Fetch(&s_areas[t], out, 1, res);
  if (rc == 0 || s_areas[t].row_failed) Txt_Copy(area, 11, h.area);
  return rc;
}

int32_t Status_CloseAreas(int t) {
  return t >= 0 && t <= STATUS_TABLES ? Sql_Close(&s_areas[t]) : SQL_CURSOR_INVALID;
}

int32_t Status_OpenWaitingGroups() { return Sql_Open(&s_groups, nullptr, 0); }

int32_t Status_FetchWaitingGroup(char group[11]) {
  HostVar out[] = {HvKey(h.area)};
  int32_t rc = Sql_Fetch(&s_groups, out);
  if (rc == 0 || s_groups.row_failed) Txt_Copy(group, 11, h.area);
  return rc;
}

int32_t Status_CloseWaitingGroups() { return Sql_Close(&s_groups); }

int32_t Status_DbTime(char (&now)[15]) {
  const HostVar out[] = {HvStr(now)};
  now[0] = '\0';
  return Sql_SelectInto(&s_clock, nullptr, 0, out, 1);
}

int32_t Status_OpenUnfetched(const char* marker) {
  CopyText(h.want_marker, marker);
  const HostVar in[] = {HvStr(h.want_marker), HvStr(h.want_marker)};
  return Sql_Open(&s_unfetched, in);
}

int32_t Status_FetchUnfetched(char (&group)[11], char (&marker)[9], RowResult* res) {
  const HostVar out[] = {HvStr(h.group), HvStr(h.unfetched_marker)};
  const int32_t rc = Sql_Fetch(&s_unfetched, out, 2, res);
  if (rc == 0 || s_unfetched.row_failed) {
    CopyText(group, h.group);
    CopyText(marker, h.unfetched_marker);
  }
  return rc;
}

int32_t Status_CloseUnfetched() { return Sql_Close(&s_unfetched); }
