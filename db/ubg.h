// Interruption reasons (Kvs521Ubg): the row record and the statements the
// download and the re-marking run on the table. Every operation returns the
// statement result code and reports nothing itself. A change writes only the
// columns it names.
#pragma once

#include <cstdint>

#include "db/table.h"

struct UbgRow {
  char UbgUbg[5];   // reason code, the key
  int32_t UbgKnz;   // 1: kind letter "U", else "S"
  char UbgFbe[11];  // production area, the routing key
  char UbgBez[31];
  char UbgTxt[11];
  char UbgZf1[31], UbgZf2[31], UbgZf3[31];
  int32_t UbgAst;
  double UbgRst;
  double UbgAsf;
  char UbgSt1[11], UbgSt2[11], UbgSt3[11];
  double UbgSf1, UbgSf2, UbgSf3;
  char UbgDna[4];   // action code "NEU", "AEN", "LOE"; empty when released
  char UbgDwn[9];   // download marker; empty when released
  int32_t UbgSta;   // 16 bits wide in the key statements
  char UbgDat[15];  // set by the database on update; no statement reads it
  char UbgErf[9];
};

// The statements of db/table.h. The download cursor: the reasons carrying
// the marker, by production area; UbgDat is never filled.
int32_t Ubg_OpenDnl(const char* marker);
int32_t Ubg_FetchDnl(UbgRow* row, RowResult* res = nullptr);
int32_t Ubg_CloseDnl();
// The key-range cursor: codes strictly between from and to (up to 5
// characters each, compared as text), by code.
int32_t Ubg_OpenRange(const char* from, const char* to);
int32_t Ubg_FetchRange(UbgRow* row, RowResult* res = nullptr);
int32_t Ubg_CloseRange();
int32_t Ubg_PKeyRead(UbgRow* row, RowResult* res = nullptr);
// The releases compare the marker and the action code.
int32_t Ubg_PKeyFrei(const UbgRow& sent, SqlBatch* batch = nullptr);
int32_t Ubg_PKeyDel(const UbgRow& sent, SqlBatch* batch = nullptr);
// The re-marking.
int32_t Ubg_PKeyMark(const UbgRow& row, const char* marker, SqlBatch* batch = nullptr);
