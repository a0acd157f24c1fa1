// Workplace groups (Kvs530Apg): the row record and the statements on the
// table. The download cursor delivers the marked groups together with the
// cost centre of each assignment valid today (Kvs537Ksg); the key-range
// cursor, the read and the single-column changes of the release and the
// re-marking work on the group's own row. Every operation returns the
// statement result code and reports nothing. A change writes only the
// columns it names.
#pragma once

#include <cstdint>

#include "db/table.h"

struct ApgRow {
  char ApgApg[11];  // group number, key
  char ApgBez[31];
  char ApgTxt[11];
  char ApgKst[11];  // download cursor: the assignment's cost centre
  char ApgFbe[11];  // production area, the routing key
  char ApgZf1[31], ApgZf2[31], ApgZf3[31];
  int32_t ApgApl;
  int32_t ApgTag;
  double ApgKap;
  double ApgPrd;
  double ApgRst;
  double ApgPau;
  double ApgUnt;
  double ApgIak;
  char ApgSt1[11], ApgSt2[11], ApgSt3[11];
  double ApgSf1, ApgSf2, ApgSf3;
  char ApgDna[4];   // action code: "NEU", "AEN", "LOE"; empty when released
  char ApgDwn[9];   // download marker; empty when released
  int32_t ApgSta;   // 32 bits through the download cursor, 16 bits otherwise
  char ApgDat[15];  // never filled by a statement
  char ApgErf[9];
};

// The statements of db/table.h. The download cursor: the marked groups with
// a cost-centre assignment valid today (valid-to today included), one row
// per such assignment, by production area; ApgDat is never filled.
int32_t Apg_OpenDnl(const char* marker);
int32_t Apg_FetchDnl(ApgRow* row, RowResult* res = nullptr);
int32_t Apg_CloseDnl();
// The key-range cursor: groups whose number lies strictly between from and
// to, by number.
int32_t Apg_OpenRange(const char* from, const char* to);
int32_t Apg_FetchRange(ApgRow* row, RowResult* res = nullptr);
int32_t Apg_CloseRange();
int32_t Apg_PKeyRead(ApgRow* row, RowResult* res = nullptr);
// The releases compare the marker and the action code.
int32_t Apg_PKeyFrei(const ApgRow& sent, SqlBatch* batch = nullptr);
int32_t Apg_PKeyDel(const ApgRow& sent, SqlBatch* batch = nullptr);
// The re-marking.
int32_t Apg_PKeyMark(const ApgRow& row, const char* marker, SqlBatch* batch = nullptr);
