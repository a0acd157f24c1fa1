// Personnel: the statements on Kvs510Prv.
//
// The host variables are one record of the table's row type (h) and a few
// inputs; each statement's output list points into h in its select order,
// and Sql_Deliver hands exactly those fields to the caller.
#include "db/prv.h"

#include "db/table.h"
#include "support/text.h"

namespace {

SqlStmt s_dnl(
    "select PrvPnr ,TO_CHAR(PrvGvo,'yyyymmdd') ,TO_CHAR(PrvGbi,'yyyymmdd') ,PrvBer ,PrvKst "
    ",PrvFbe ,PrvMmb ,PrvZf1 ,PrvZf2 ,PrvZf3 ,PrvDna ,PrvDwn ,PrvAwa ,PrvAwn ,PrvAnw "
    ",TO_CHAR(PrvAvn,'yyyymmddHH24MISS') ,TO_CHAR(PrvAbi,'yyyymmddHH24MISS') ,PrvApl ,PrvApp "
    ",PrvPzm ,PrvSta ,TO_CHAR(PrvDat,'yyyymmddHH24MISS') ,PrvErf  from Kvs510Prv where "
    "PrvDwn=:b0 order by PrvFbe");

SqlStmt s_range(
    "select PrvPnr ,TO_CHAR(PrvGvo,'yyyymmdd') ,TO_CHAR(PrvGbi,'yyyymmdd') ,PrvBer ,PrvKst "
    ",PrvFbe ,PrvMmb ,PrvZf1 ,PrvZf2 ,PrvZf3 ,PrvDna ,PrvDwn ,PrvAwa ,PrvAwn ,PrvAnw "
    ",TO_CHAR(PrvAvn,'yyyymmddHH24MISS') ,TO_CHAR(PrvAbi,'yyyymmddHH24MISS') ,PrvApl ,PrvApp "
    ",PrvPzm ,PrvSta ,PrvErf ,PrvNam ,PrvStr ,PrvOrt  from Kvs510Prv where ((PrvPnr>=:b0 and "
    "PrvPnr<=:b1) and (PrvGvo<=trunc(sysdate) or PrvGvo is null )) order by PrvPnr");

SqlStmt s_read(
    "select PrvPnr ,TO_CHAR(PrvGvo,'yyyymmdd') ,TO_CHAR(PrvGbi,'yyyymmdd') ,PrvBer ,PrvKst "
    ",PrvFbe ,PrvMmb ,PrvZf1 ,PrvZf2 ,PrvZf3 ,PrvSta ,PrvErf ,PrvDna ,PrvDwn ,PrvAwn ,PrvAwa "
    ",PrvAnw ,PrvApl ,PrvApp ,PrvPzm ,TO_CHAR(PrvAvn,'yyyymmddHH24MISS') "
    ",TO_CHAR(PrvAbi,'yyyymmddHH24MISS') ,PrvNam ,PrvStr ,PrvOrt into :b0:b1,:b2:b3,:b4:b5,"
    ":b6:b7,:b8:b9,:b10:b11,:b12:b13,:b14:b15,:b16:b17,:b18:b19,:b20:b21,:b22:b23,:b24:b25,"
    ":b26:b27,:b28:b29,:b30:b31,:b32:b33,:b34:b35,:b36:b37,:b38:b39,:b40:b41,:b42:b43,:b44:b45,"
    ":b46:b47,:b48:b49  from Kvs510Prv where PrvPnr=:b0");

// The releases act only on the row as it was sent: same marker, same action
// code, same change time (an empty or NULL action code and a NULL time
// compare as one blank: the program reads NULL and empty alike).
#define PRV_AS_SENT                                                               \
  " where PrvPnr=:b0 and PrvDwn=:b1 and coalesce(nullif(PrvDna,''),' ')=:b2 and " \
  "coalesce(TO_CHAR(PrvDat,'yyyymmddHH24MISS'),' ')=:b3"

SqlChange s_frei = SQL_CHANGE(
    "Prv_PKeyFrei", "update Kvs510Prv  set PrvDwn=NULL,PrvDna=NULL,PrvDat=sysdate" PRV_AS_SENT);
SqlChange s_loe = SQL_CHANGE(
    "Prv_PKeyLoe",
    "update Kvs510Prv  set PrvAwn=NULL,PrvGvo=NULL,PrvGbi=NULL,PrvAvn=NULL,PrvAbi=NULL,PrvAnw=0,"
    "PrvApp=0,PrvApl=0,PrvDwn=NULL,PrvDna=NULL,PrvDat=sysdate" PRV_AS_SENT
    " and coalesce(PrvAwa,0)<>3");
SqlChange s_del = SQL_CHANGE("Prv_PKeyDel", "delete  from Kvs510Prv " PRV_AS_SENT " and PrvAwa=3");
SqlChange s_mark = SQL_CHANGE(
    "Prv_PKeyMark",
    "update Kvs510Prv  set PrvDna='AEN',PrvDwn=:b0,PrvErf='KoraSys',PrvDat=sysdate where "
    "PrvPnr=:b1");

// Host variables of the module.
PrvRow h;
KeyInputs<9, 9, true> in;

const HostVar kDnlOut[] = {HvKey(h.PrvPnr),   HvStr(h.PrvGvo),  HvStr(h.PrvGbi),   HvI32(&h.PrvBer),
                           HvStr(h.PrvKst),   HvStr(h.PrvFbe),  HvI32(&h.PrvMmb),  HvStr(h.PrvZf1),
                           HvStr(h.PrvZf2),   HvStr(h.PrvZf3),  HvExact(h.PrvDna), HvStr(h.PrvDwn),
                           HvI32(&h.PrvAwa),  HvStr(h.PrvAwn),  HvI32(&h.PrvAnw),  HvStr(h.PrvAvn),
                           HvStr(h.PrvAbi),   HvI32(&h.PrvApl), HvI32(&h.PrvApp),  HvI32(&h.PrvPzm),
                           HvI16w(&h.PrvSta), HvStr(h.PrvDat),  HvStr(h.PrvErf)};
const HostVar kRangeOut[] = {
    HvKey(h.PrvPnr),   HvStr(h.PrvGvo),  HvStr(h.PrvGbi),  HvI32(&h.PrvBer), HvStr(h.PrvKst),
    HvStr(h.PrvFbe),   HvI32(&h.PrvMmb), HvStr(h.PrvZf1),  HvStr(h.PrvZf2),  HvStr(h.PrvZf3),
    HvStr(h.PrvDna),   HvStr(h.PrvDwn),  HvI32(&h.PrvAwa), HvStr(h.PrvAwn),  HvI32(&h.PrvAnw),
    HvStr(h.PrvAvn),   HvStr(h.PrvAbi),  HvI32(&h.PrvApl), HvI32(&h.PrvApp), HvI32(&h.PrvPzm),
    HvI16w(&h.PrvSta), HvStr(h.PrvErf),  HvStr(h.PrvNam),  HvStr(h.PrvStr),  HvStr(h.PrvOrt)};
const HostVar kReadOut[] = {
    HvStr(h.PrvPnr),   HvStr(h.PrvGvo),  HvStr(h.PrvGbi),  HvI32(&h.PrvBer), HvStr(h.PrvKst),
    HvStr(h.PrvFbe),   HvI32(&h.PrvMmb), HvStr(h.PrvZf1),  HvStr(h.PrvZf2),  HvStr(h.PrvZf3),
    HvI16w(&h.PrvSta), HvStr(h.PrvErf),  HvStr(h.PrvDna),  HvStr(h.PrvDwn),  HvStr(h.PrvAwn),
    HvI32(&h.PrvAwa),  HvI32(&h.PrvAnw), HvI32(&h.PrvApl), HvI32(&h.PrvApp), HvI32(&h.PrvPzm),
    HvStr(h.PrvAvn),   HvStr(h.PrvAbi),  HvStr(h.PrvNam),  HvStr(h.PrvStr),  HvStr(h.PrvOrt)};

void Key(const PrvRow& row) { CopyText(in.key, row.PrvPnr); }

// The row as it was sent, for the releases' conditions.
void Sent(const PrvRow& sent) { in.SetSent(sent.PrvPnr, sent.PrvDwn, sent.PrvDna, sent.PrvDat); }

// What the functions of db/table.h run, every field named.
// clang-format off
const TableSql<PrvRow> kSql = {
    .host = &h, .key = Key, .sent = Sent, .in = in.Lists(),
    .dnl = &s_dnl, .dnl_out = kDnlOut, .range = &s_range, .range_out = kRangeOut,
    .read = &s_read, .read_out = kReadOut, .frei = &s_frei, .del = &s_del, .mark = &s_mark};
// clang-format on

}  // namespace

int32_t Prv_OpenDnl(const char* marker) { return Tbl_OpenDnl(kSql, marker); }
int32_t Prv_FetchDnl(PrvRow* row, RowResult* res) { return Tbl_FetchDnl(kSql, row, res); }
int32_t Prv_CloseDnl() { return Tbl_CloseDnl(kSql); }
int32_t Prv_OpenRange(const char* from, const char* to) { return Tbl_OpenRange(kSql, from, to); }
int32_t Prv_FetchRange(PrvRow* row, RowResult* res) { return Tbl_FetchRange(kSql, row, res); }
int32_t Prv_CloseRange() { return Tbl_CloseRange(kSql); }
int32_t Prv_PKeyReadk(PrvRow* row, RowResult* res) { return Tbl_Read(kSql, row, res); }
int32_t Prv_PKeyFrei(const PrvRow& sent, SqlBatch* batch) { return Tbl_Frei(kSql, sent, batch); }
int32_t Prv_PKeyDel(const PrvRow& sent, SqlBatch* batch) { return Tbl_Del(kSql, sent, batch); }
int32_t Prv_PKeyLoe(const PrvRow& sent, SqlBatch* batch) {
  return Tbl_Release(kSql, &s_loe, sent, batch);
}
int32_t Prv_PKeyMark(const PrvRow& row, const char* marker, SqlBatch* batch) {
  return Tbl_Mark(kSql, row, marker, batch);
}
