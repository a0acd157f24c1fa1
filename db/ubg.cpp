// Interruption reasons: the statements on Kvs521Ubg.
//
// The host variables are one record of the table's row type (h) and a few
// inputs; each statement's output list points into h in its select order,
// and Sql_Deliver hands exactly those fields to the caller.
#include "db/ubg.h"

#include "db/table.h"
#include "support/text.h"

namespace {

// The select list every query on the table shares.
#define UBG_COLUMNS                                                                        \
  "select UbgUbg ,UbgKnz ,UbgFbe ,UbgBez ,UbgTxt ,UbgZf1 ,UbgZf2 ,UbgZf3 ,UbgAst ,UbgRst " \
  ",UbgAsf ,UbgSt1 ,UbgSt2 ,UbgSt3 ,UbgSf1 ,UbgSf2 ,UbgSf3 ,UbgDna ,UbgDwn ,UbgSta ,UbgErf "

SqlStmt s_dnl(UBG_COLUMNS " from Kvs521Ubg where UbgDwn=:b0 order by UbgFbe");
SqlStmt s_range(UBG_COLUMNS " from Kvs521Ubg where (UbgUbg>:b0 and UbgUbg<:b1) order by UbgUbg");
SqlStmt s_read(UBG_COLUMNS
               "into :b0:b1,:b2:b3,:b4:b5,:b6:b7,:b8:b9,:b10:b11,:b12:b13,:b14:b15,:b16:b17,"
               ":b18:b19,:b20:b21,:b22:b23,:b24:b25,:b26:b27,:b28:b29,:b30:b31,:b32:b33,:b34:b35,"
               ":b36:b37,:b38:b39,:b40:b41  from Kvs521Ubg where UbgUbg=:b0");

// The releases act only on the row as it was sent: same marker, same action
// code (an empty or NULL one compares as one blank, as the program reads
// both as empty), and no change time between the download cursor's opening
// (:b3, the cursor delivers none) and now: a row marked again meanwhile.
SqlChange s_frei =
    SQL_CHANGE("Ubg_PKeyFrei",
               "update KVS521Ubg  set UbgDwn=NULL,UbgDna=NULL,UbgDat=sysdate where UbgUbg=:b0 and "
               "UbgDwn=:b1 and coalesce(nullif(UbgDna,''),' ')=:b2 and "
               "(UbgDat is null or UbgDat<=TO_DATE(:b3,'yyyymmddHH24MISS') or UbgDat>sysdate)");
SqlChange s_del =
    SQL_CHANGE("Ubg_PKeyDel",
               "delete  from Kvs521Ubg  where UbgUbg=:b0 and UbgDwn=:b1 and "
               "coalesce(nullif(UbgDna,''),' ')=:b2 and "
               "(UbgDat is null or UbgDat<=TO_DATE(:b3,'yyyymmddHH24MISS') or UbgDat>sysdate)");
SqlChange s_mark = SQL_CHANGE(
    "Ubg_PKeyMark",
    "update KVS521Ubg  set UbgDna='AEN',UbgDwn=:b0,UbgErf='KoraSys',UbgDat=sysdate where "
    "UbgUbg=:b1");

// Host variables of the module.
UbgRow h;
KeyInputs<5, 6> in;

// The download cursor: UbgSta with 32 bits.
const HostVar kDnlOut[] = {HvKey(h.UbgUbg),  HvI32(&h.UbgKnz),  HvStr(h.UbgFbe),  HvStr(h.UbgBez),
                           HvStr(h.UbgTxt),  HvStr(h.UbgZf1),   HvStr(h.UbgZf2),  HvStr(h.UbgZf3),
                           HvI32(&h.UbgAst), HvFlt(&h.UbgRst),  HvFlt(&h.UbgAsf), HvStr(h.UbgSt1),
                           HvStr(h.UbgSt2),  HvStr(h.UbgSt3),   HvFlt(&h.UbgSf1), HvFlt(&h.UbgSf2),
                           HvFlt(&h.UbgSf3), HvExact(h.UbgDna), HvStr(h.UbgDwn),  HvI32(&h.UbgSta),
                           HvStr(h.UbgErf)};
// The key-range cursor: UbgSta with 16 bits, the action code as it comes
// (the re-marking replaces it).
const std::array<HostVar, 21> kRangeOut =
    Hv_Variant(kDnlOut, {{17, HvStr(h.UbgDna)}, {19, HvI16w(&h.UbgSta)}});
// The read: as the key-range cursor, the key as it stands.
const std::array<HostVar, 21> kReadOut = Hv_Variant(kRangeOut, {{0, HvStr(h.UbgUbg)}});

const HostVar kKeyFields[] = {HvStr(h.UbgUbg)};

void Key(const UbgRow& row) { CopyText(in.key, row.UbgUbg); }

// The row as it was sent, for the releases' conditions.
void Sent(const UbgRow& sent) { in.SetSent(sent.UbgUbg, sent.UbgDwn, sent.UbgDna); }

// What the functions of db/table.h run, every field named.
// clang-format off
const TableSql<UbgRow> kSql = {
    .host = &h, .key_fields = kKeyFields, .key = Key, .sent = Sent, .in = in.Lists(),
    .dnl = &s_dnl, .dnl_out = kDnlOut, .range = &s_range, .range_out = kRangeOut,
    .read = &s_read, .read_out = kReadOut, .frei = &s_frei, .del = &s_del, .mark = &s_mark};
// clang-format on

}  // namespace

int32_t Ubg_OpenDnl(const char* marker) { return Tbl_OpenDnl(kSql, marker); }
int32_t Ubg_FetchDnl(UbgRow* row, RowResult* res) { return Tbl_FetchDnl(kSql, row, res); }
int32_t Ubg_CloseDnl() { return Tbl_CloseDnl(kSql); }
int32_t Ubg_OpenRange(const char* from, const char* to) { return Tbl_OpenRange(kSql, from, to); }
int32_t Ubg_FetchRange(UbgRow* row, RowResult* res) { return Tbl_FetchRange(kSql, row, res); }
int32_t Ubg_CloseRange() { return Tbl_CloseRange(kSql); }
int32_t Ubg_PKeyRead(UbgRow* row, RowResult* res) { return Tbl_Read(kSql, row, res); }
int32_t Ubg_PKeyFrei(const UbgRow& sent, SqlBatch* batch) { return Tbl_Frei(kSql, sent, batch); }
int32_t Ubg_PKeyDel(const UbgRow& sent, SqlBatch* batch) { return Tbl_Del(kSql, sent, batch); }
int32_t Ubg_PKeyMark(const UbgRow& row, const char* marker, SqlBatch* batch) {
  return Tbl_Mark(kSql, row, marker, batch);
}
