// What waits for download, read for an operator's status report: per table
// the rows that carry a download marker, grouped by marker and action code,
// with the oldest change time among them; and the last reset of the update
// request. Read only; the program's runs call only the count.
#pragma once

#include <cstdint>

#include "support/result.h"

// The tables whose rows wait under a download marker, in the order of a run.
enum { STATUS_TABLES = 6 };
extern const char* const kStatusTables[STATUS_TABLES];  // "Kvs501Apk", ...

struct WaitingGroup {
  char marker[9];  // the download-marker column
  char action[4];  // the action code ("" when the column is empty)
  int32_t rows;
  char oldest[15];  // oldest change time yyyymmddHHMMSS; "" when no row has one
  // Whether marker and action arrived as the database holds them: false when
  // a character without a Windows-1252 form arrived as '?' (or the text was
  // cut), so that two groups may read alike.
  bool marker_exact, action_exact;
};

// A cursor over the groups of table t (0 .. STATUS_TABLES-1), ordered by
// marker and action code. Statement result codes; 1403 ends the fetch. A
// group whose marker or action code arrived changed is delivered (result 0)
// with its exact flag false.
int32_t Status_OpenWaiting(int t);
int32_t Status_FetchWaiting(int t, WaitingGroup* g);
int32_t Status_CloseWaiting(int t);

// When and by whom the update request row "UPD" was last changed
// (yyyymmddHHMMSS, "" when unknown). 1403 when there is no such row.
int32_t Status_ReadRequestStamp(char changed_at[15], char changed_by[9]);

// The rows of table ("Kvs501Apk", ...) whose download-marker column is
// marker, into *rows (0 unless the result is 0).
int32_t Status_CountMarked(const char* table, const char* marker, int32_t* rows);

// The database's clock as yyyymmddHHMMSS (its sysdate).
int32_t Status_DbTime(char (&now)[15]);

// The workplace groups marked for download (marker "": with any marker)
// that the download cursor cannot deliver: they have no cost-centre
// assignment valid today. Ordered by marker and group; 1403 ends the fetch.
int32_t Status_OpenUnfetched(const char* marker);
int32_t Status_FetchUnfetched(char (&group)[11], char (&marker)[9], RowResult* res = nullptr);
int32_t Status_CloseUnfetched();

// For the preflight of a site: the production areas rows are routed by
// (t from 0 to STATUS_TABLES-1: those of the rows waiting in table t; t =
// STATUS_TABLES: the table of areas Kvs559Fbe), and the workplace groups of
// the workplaces waiting. Statement result codes; 1403 ends the fetch.
int32_t Status_OpenAreas(int t);
int32_t Status_FetchArea(int t, char area[11], RowResult* res = nullptr);
int32_t Status_CloseAreas(int t);
int32_t Status_OpenWaitingGroups();
int32_t Status_FetchWaitingGroup(char group[11]);
int32_t Status_CloseWaitingGroups();
