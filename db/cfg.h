// Terminal configuration (Kvs557Cfg): per terminal group its send-buffer file
// number, network address and port, and the production-area ranges it serves.
#pragma once

#include <cstdint>

struct CfgRow {
  int32_t CfgDta;  // file number of the group's send-buffer file
  char CfgIP[16];
  char CfgPrt[6];
  char CfgBez[31];
  char CfgTxt[11];
  int32_t CfgKr1;
  char CfgVn1[11], CfgBi1[11], CfgBz1[31];
  char CfgVn2[11], CfgBi2[11], CfgBz2[31];
  char CfgVn3[11], CfgBi3[11], CfgBz3[31];
  char CfgVn4[11], CfgBi4[11], CfgBz4[31];
  char CfgVn5[11], CfgBi5[11], CfgBz5[31];
  int32_t CfgSta;
  char CfgDat[15];
  char CfgErf[9];
};

// What the lookup knows of one terminal group row.
struct CfgGroup {
  CfgRow row;           // CfgDta, CfgIP, CfgPrt and ranges 1 and 2; the rest empty
  bool range1, range2;  // the range has both its bounds (a NULL bound covers nothing)
  int32_t failed;       // 0, or the code of a value of the row that could not be read
  bool ranges_known;    // the range columns were read exactly (also when failed)
};

// Every terminal group, lowest file number first, with only the columns the
// lookup uses (a value in another column cannot fail a group). The fetch
// returns 0 with the group filled, also for a row one of whose values
// failed (group->failed says why); another code ends the walk.
int32_t Cfg_OpenAll();
int32_t Cfg_FetchAll(CfgGroup* group);
int32_t Cfg_CloseAll();
