// Terminal configuration: the columns of every group that the terminal
// address lookup uses, read once per table download.
#include "db/cfg.h"

#include <cstring>

#include "db/sql.h"
#include "support/text.h"

namespace {

// The ranges are taken only as they stand: a text that would arrive changed
// (a character without a Windows-1252 form, a value too long for its field)
// fails its row rather than route wrongly. The address and the port are
// cut to the widths the record's header gives them (an IPv6 address is
// longer than 15 characters) but must not have a character changed.
SqlStmt s_all(
    "select CfgDta ,CfgVn1 ,CfgBi1 ,CfgVn2 ,CfgBi2 ,(case when CfgVn1 is null or CfgBi1 is null "
    "then 0 else 1 end) ,(case when CfgVn2 is null or CfgBi2 is null then 0 else 1 end) ,CfgIP ,"
    "CfgPrt  from Kvs557Cfg order by CfgDta");

// Host variables of the module: a record of the row type (h), the range
// flags the select list has beyond it, and the address and port in full.
CfgRow h;
int32_t range1, range2;
char ip[256], port[256];

const HostVar kOut[] = {HvI32(&h.CfgDta), HvKey(h.CfgVn1), HvKey(h.CfgBi1),
                        HvKey(h.CfgVn2),  HvKey(h.CfgBi2), HvI32(&range1),
                        HvI32(&range2),   HvExact(ip),     HvExact(port)};
// The columns that decide which keys a group covers.
constexpr uint64_t kRangeColumns = 0x7eu;  // CfgVn1 .. the second flag

}  // namespace

int32_t Cfg_OpenAll() { return Sql_Open(&s_all, nullptr, 0); }

int32_t Cfg_FetchAll(CfgGroup* group) {
  int32_t rc = Sql_Fetch(&s_all, kOut);
  if (rc != 0 && !s_all.row_failed) return rc;
  memset(&group->row, 0, sizeof group->row);
  Sql_Deliver(kOut, h, &group->row);
  Txt_Copy(group->row.CfgIP, sizeof group->row.CfgIP, ip);
  Txt_Copy(group->row.CfgPrt, sizeof group->row.CfgPrt, port);
  group->range1 = range1 != 0;
  group->range2 = range2 != 0;
  group->failed = rc;
  group->ranges_known = (s_all.failed_columns & kRangeColumns) == 0;
  return 0;
}

int32_t Cfg_CloseAll() { return Sql_Close(&s_all); }
