// Workplace groups: the statements on Kvs530Apg.
//
// The host variables are one record of the table's row type (h) and a few
// inputs; each statement's output list points into h in its select order,
// and Sql_Deliver hands exactly those fields to the caller.
#include "db/apg.h"

#include "db/table.h"
#include "support/text.h"

namespace {

SqlStmt s_dnl(
    "select ApgApg ,ApgBez ,ApgTxt ,ApgFbe ,KsgKst ,ApgApl ,ApgTag ,ApgKap ,ApgPrd ,ApgRst "
    ",ApgPau ,ApgUnt ,ApgIak ,ApgSt1 ,ApgSt2 ,ApgSt3 ,ApgSf1 ,ApgSf2 ,ApgSf3 ,ApgZf1 ,ApgZf2 "
    ",ApgZf3 ,ApgDna ,ApgDwn ,ApgSta ,ApgErf  from Kvs530Apg ,Kvs537Ksg where (((ApgDwn=:b0 "
    "and ApgApg=KsgApg) and KsgGvo<=trunc(sysdate)) and (KsgGbi is null  or "
    "KsgGbi>=trunc(sysdate))) order by ApgFbe");

SqlStmt s_range(
    "select ApgApg ,ApgBez ,ApgTxt ,ApgFbe ,ApgKst ,ApgApl ,ApgTag ,ApgKap ,ApgPrd ,ApgRst "
    ",ApgPau ,ApgUnt ,ApgIak ,ApgSt1 ,ApgSt2 ,ApgSt3 ,ApgSf1 ,ApgSf2 ,ApgSf3 ,ApgZf1 ,ApgZf2 "
    ",ApgZf3 ,ApgDna ,ApgDwn ,ApgSta ,ApgErf  from Kvs530Apg where (ApgApg>:b0 and "
    "ApgApg<:b1) order by ApgApg");

SqlStmt s_read(
    "select ApgApg ,ApgBez ,ApgTxt ,ApgFbe ,ApgKst ,ApgApl ,ApgTag ,ApgKap ,ApgPrd ,ApgRst "
    ",ApgPau ,ApgUnt ,ApgIak ,ApgSt1 ,ApgSt2 ,ApgSt3 ,ApgSf1 ,ApgSf2 ,ApgSf3 ,ApgZf1 ,ApgZf2 "
    ",ApgZf3 ,ApgDna ,ApgDwn ,ApgSta ,ApgErf into "
    ":b0:b1,:b2:b3,:b4:b5,:b6:b7,:b8:b9,:b10:b11,:b12:b13,:b14:b15,:b16:b17,:b18:b19,:b20:b21,"
    ":b22:b23,:b24:b25,:b26:b27,:b28:b29,:b30:b31,:b32:b33,:b34:b35,:b36:b37,:b38:b39,:b40:b41,"
    ":b42:b43,:b44:b45,:b46:b47,:b48:b49,:b50:b51  from Kvs530Apg where ApgApg=:b0");

// The releases act only on the row as it was sent: same marker, same action
// code (an empty or NULL one compares as one blank, as the program reads
// both as empty), and no change time between the download cursor's opening
// (:b3, the cursor delivers none) and now: a row marked again meanwhile.
SqlChange s_frei =
    SQL_CHANGE("Apg_PKeyFrei",
               "update KVS530Apg  set ApgDwn=NULL,ApgDna=NULL,ApgDat=sysdate where ApgApg=:b0 and "
               "ApgDwn=:b1 and coalesce(nullif(ApgDna,''),' ')=:b2 and "
               "(ApgDat is null or ApgDat<=TO_DATE(:b3,'yyyymmddHH24MISS') or ApgDat>sysdate)");
SqlChange s_del =
    SQL_CHANGE("Apg_PKeyDel",
               "delete  from Kvs530Apg  where ApgApg=:b0 and ApgDwn=:b1 and "
               "coalesce(nullif(ApgDna,''),' ')=:b2 and "
               "(ApgDat is null or ApgDat<=TO_DATE(:b3,'yyyymmddHH24MISS') or ApgDat>sysdate)");
SqlChange s_mark = SQL_CHANGE(
    "Apg_PKeyMark",
    "update KVS530Apg  set ApgDna='AEN',ApgDwn=:b0,ApgErf='KoraSys',ApgDat=sysdate where "
    "ApgApg=:b1");

// Host variables of the module.
ApgRow h;
KeyInputs<11> in;

// The download cursor: the assignment's cost centre arrives in ApgKst, ApgSta
// with 32 bits.
const HostVar kDnlOut[] = {HvKey(h.ApgApg),  HvStr(h.ApgBez),  HvStr(h.ApgTxt),   HvStr(h.ApgFbe),
                           HvStr(h.ApgKst),  HvI32(&h.ApgApl), HvI32(&h.ApgTag),  HvFlt(&h.ApgKap),
                           HvFlt(&h.ApgPrd), HvFlt(&h.ApgRst), HvFlt(&h.ApgPau),  HvFlt(&h.ApgUnt),
                           HvFlt(&h.ApgIak), HvStr(h.ApgSt1),  HvStr(h.ApgSt2),   HvStr(h.ApgSt3),
                           HvFlt(&h.ApgSf1), HvFlt(&h.ApgSf2), HvFlt(&h.ApgSf3),  HvStr(h.ApgZf1),
                           HvStr(h.ApgZf2),  HvStr(h.ApgZf3),  HvExact(h.ApgDna), HvStr(h.ApgDwn),
                           HvI32(&h.ApgSta), HvStr(h.ApgErf)};
// The key-range cursor: ApgSta with 16 bits, the action code as it comes
// (the re-marking replaces it).
const std::array<HostVar, 26> kRangeOut =
    Hv_Variant(kDnlOut, {{22, HvStr(h.ApgDna)}, {24, HvI16w(&h.ApgSta)}});
// The read: as the key-range cursor, the key as it stands.
const std::array<HostVar, 26> kReadOut = Hv_Variant(kRangeOut, {{0, HvStr(h.ApgApg)}});

const HostVar kKeyFields[] = {HvStr(h.ApgApg)};

void Key(const ApgRow& row) { CopyText(in.key, row.ApgApg); }

// The row as it was sent, for the releases' conditions.
void Sent(const ApgRow& sent) { in.SetSent(sent.ApgApg, sent.ApgDwn, sent.ApgDna); }

// What the functions of db/table.h run, every field named.
// clang-format off
const TableSql<ApgRow> kSql = {
    .host = &h, .key_fields = kKeyFields, .key = Key, .sent = Sent, .in = in.Lists(),
    .dnl = &s_dnl, .dnl_out = kDnlOut, .range = &s_range, .range_out = kRangeOut,
    .read = &s_read, .read_out = kReadOut, .frei = &s_frei, .del = &s_del, .mark = &s_mark};
// clang-format on

}  // namespace

int32_t Apg_OpenDnl(const char* marker) { return Tbl_OpenDnl(kSql, marker); }
int32_t Apg_FetchDnl(ApgRow* row, RowResult* res) { return Tbl_FetchDnl(kSql, row, res); }
int32_t Apg_CloseDnl() { return Tbl_CloseDnl(kSql); }
int32_t Apg_OpenRange(const char* from, const char* to) { return Tbl_OpenRange(kSql, from, to); }
int32_t Apg_FetchRange(ApgRow* row, RowResult* res) { return Tbl_FetchRange(kSql, row, res); }
int32_t Apg_CloseRange() { return Tbl_CloseRange(kSql); }
int32_t Apg_PKeyRead(ApgRow* row, RowResult* res) { return Tbl_Read(kSql, row, res); }
int32_t Apg_PKeyFrei(const ApgRow& sent, SqlBatch* batch) { return Tbl_Frei(kSql, sent, batch); }
int32_t Apg_PKeyDel(const ApgRow& sent, SqlBatch* batch) { return Tbl_Del(kSql, sent, batch); }
int32_t Apg_PKeyMark(const ApgRow& row, const char* marker, SqlBatch* batch) {
  return Tbl_Mark(kSql, row, marker, batch);
}
