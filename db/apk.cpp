// Order headers: the statements on Kvs501Apk.
//
// The host variables are one record of the table's row type (h) and a few
// inputs; each statement's output list points into h in its select order,
// and Sql_Deliver hands exactly those fields to the caller.
#include "db/apk.h"

#include "db/table.h"
#include "support/text.h"

namespace {

SqlStmt s_dnl(
    "select ApkApk ,ApkBz1 ,ApkBz2 ,ApkTxt ,ApkSts ,ApkSis ,ApkKun ,ApkKb1 ,ApkKb2 "
    ",TO_CHAR(ApkBgs,'yyyymmdd') ,TO_CHAR(ApkEns,'yyyymmdd') ,ApkAfo ,ApkEaf ,ApkTnr ,ApkTb1 "
    ",ApkTb2 ,ApkSme ,ApkIme ,ApkMee ,TO_CHAR(ApkBdi,'yyyymmdd') ,TO_CHAR(ApkBdi,'HH24MISS') "
    ",TO_CHAR(ApkEdi,'yyyymmdd') ,TO_CHAR(ApkEdi,'HH24MISS') ,ApkFbe ,ApkKst ,ApkZf1 ,ApkZf2 "
    ",ApkZf3 ,ApkKnz ,ApkSsn ,ApkDna ,ApkDwn ,ApkSta ,TO_CHAR(ApkDat,'yyyymmddHH24MISS') "
    ",ApkErf ,ApkAba  from Kvs501Apk where ApkDwn=:b0 order by ApkDwn,ApkFbe");

SqlStmt s_range(
    "select ApkApk ,ApkBz1 ,ApkBz2 ,ApkTxt ,ApkSts ,ApkSis ,ApkKun ,ApkKb1 ,ApkKb2 "
    ",TO_CHAR(ApkBgs,'yyyymmdd') ,TO_CHAR(ApkEns,'yyyymmdd') ,ApkAfo ,ApkEaf ,ApkTnr ,ApkTb1 "
    ",ApkTb2 ,ApkSme ,ApkIme ,ApkMee ,TO_CHAR(ApkBdi,'yyyymmdd') ,TO_CHAR(ApkBdi,'HH24MISS') "
    ",TO_CHAR(ApkEdi,'yyyymmdd') ,TO_CHAR(ApkEdi,'HH24MISS') ,ApkFbe ,ApkKst ,ApkZf1 ,ApkZf2 "
    ",ApkZf3 ,ApkKnz ,ApkSsn ,ApkDwn ,ApkDna ,ApkSta ,ApkErf ,ApkAba  from Kvs501Apk where "
    "(ApkApk>:b0 and ApkApk<:b1) order by ApkApk");

SqlStmt s_read(
    "select ApkApk ,ApkBz1 ,ApkBz2 ,ApkTxt ,ApkSts ,ApkSis ,ApkKun ,ApkKb1 ,ApkKb2 "
    ",TO_CHAR(ApkBgs,'yyyymmdd') ,TO_CHAR(ApkEns,'yyyymmdd') ,ApkAfo ,ApkEaf ,ApkTnr ,ApkTb1 "
    ",ApkTb2 ,ApkSme ,ApkIme ,ApkMee ,TO_CHAR(ApkBdi,'yyyymmdd') ,TO_CHAR(ApkBdi,'HH24MISS') "
    ",TO_CHAR(ApkEdi,'yyyymmdd') ,TO_CHAR(ApkEdi,'HH24MISS') ,ApkFbe ,ApkKst ,ApkZf1 ,ApkZf2 "
    ",ApkZf3 ,ApkKnz ,ApkSsn ,ApkDna ,ApkDwn ,ApkSta ,ApkErf ,ApkAba into :b0:b1,:b2:b3,:b4:b5,"
    ":b6:b7,:b8:b9,:b10:b11,:b12:b13,:b14:b15,:b16:b17,:b18:b19,:b20:b21,:b22:b23,:b24:b25,"
    ":b26:b27,:b28:b29,:b30:b31,:b32:b33,:b34:b35,:b36:b37,:b38:b39,:b40:b41,:b42:b43,:b44:b45,"
    ":b46:b47,:b48:b49,:b50:b51,:b52:b53,:b54:b55,:b56:b57,:b58:b59,:b60:b61,:b62:b63,:b64:b65,"
    ":b66:b67,:b68:b69  from Kvs501Apk where ApkApk=:b0");

// The releases act only on the row as it was sent: same marker, same action
// code, same change time (an empty or NULL action code and a NULL time
// compare as one blank: the program reads NULL and empty alike).
SqlChange s_frei =
    SQL_CHANGE("Apk_PKeyFrei",
               "update KVS501Apk  set ApkDwn=NULL,ApkDna=NULL,ApkDat=sysdate where ApkApk=:b0 and "
               "ApkDwn=:b1 and coalesce(nullif(ApkDna,''),' ')=:b2 and "
               "coalesce(TO_CHAR(ApkDat,'yyyymmddHH24MISS'),' ')=:b3");
SqlChange s_del = SQL_CHANGE("Apk_PKeyDel",
                             "delete  from Kvs501Apk  where ApkApk=:b0 and ApkDwn=:b1 and "
                             "coalesce(nullif(ApkDna,''),' ')=:b2 and "
                             "coalesce(TO_CHAR(ApkDat,'yyyymmddHH24MISS'),' ')=:b3");
SqlChange s_mark = SQL_CHANGE(
    "Apk_PKeyMark",
    "update KVS501Apk  set ApkDna='AEN',ApkDwn=:b0,ApkErf='KoraSys',ApkDat=sysdate where "
    "ApkApk=:b1");
SqlChange s_afo = SQL_CHANGE(
    "Apk_PKeyAfo",
    "update KVS501Apk  set ApkAfo=coalesce(ApkAfo,0)+:b0,ApkDat=sysdate where ApkApk=:b1");

// Host variables of the module.
ApkRow h;
KeyInputs<13, 13, true> in;
int32_t afo_delta;  // what Apk_UpdAfo adds

// The columns both cursors select first, in their order.
#define APK_OUT_FIRST_29                                                                         \
  HvKey(h.ApkApk), HvStr(h.ApkBz1), HvStr(h.ApkBz2), HvStr(h.ApkTxt), HvI16w(&h.ApkSts),         \
      HvI16w(&h.ApkSis), HvStr(h.ApkKun), HvStr(h.ApkKb1), HvStr(h.ApkKb2), HvStr(h.ApkBgs),     \
      HvStr(h.ApkEns), HvI16w(&h.ApkAfo), HvI16w(&h.ApkEaf), HvStr(h.ApkTnr), HvStr(h.ApkTb1),   \
      HvStr(h.ApkTb2), HvFlt(&h.ApkSme), HvFlt(&h.ApkIme), HvStr(h.ApkMee), HvStr(h.ApkBdiDate), \
      HvStr(h.ApkBdiTime), HvStr(h.ApkEdiDate), HvStr(h.ApkEdiTime), HvStr(h.ApkFbe),            \
      HvStr(h.ApkKst), HvStr(h.ApkZf1), HvStr(h.ApkZf2), HvStr(h.ApkZf3), HvStr(h.ApkKnz)

const HostVar kDnlOut[] = {
    APK_OUT_FIRST_29, HvI32(&h.ApkSsn), HvExact(h.ApkDna), HvStr(h.ApkDwn),
    HvI32(&h.ApkSta), HvStr(h.ApkDat),  HvStr(h.ApkErf),   HvI32(&h.ApkAba),
};
static_assert(sizeof kDnlOut / sizeof kDnlOut[0] == 36);

const HostVar kRangeOut[] = {
    APK_OUT_FIRST_29,  HvI16w(&h.ApkSsn), HvStr(h.ApkDwn),   HvStr(h.ApkDna),
    HvI16w(&h.ApkSta), HvStr(h.ApkErf),   HvI16w(&h.ApkAba),
};
static_assert(sizeof kRangeOut / sizeof kRangeOut[0] == 35);

// The read: the key as it stands, the action code before the marker, ApkAba
// with 32 bits.
const std::array<HostVar, 35> kReadOut = Hv_Variant(
    kRangeOut,
    {{0, HvStr(h.ApkApk)}, {30, HvStr(h.ApkDna)}, {31, HvStr(h.ApkDwn)}, {34, HvI32(&h.ApkAba)}});

const HostVar kAfoIn[] = {HvI32(&afo_delta), HvStr(in.key)};
const HostVar kKeyFields[] = {HvStr(h.ApkApk)};

void Key(const ApkRow& row) { CopyText(in.key, row.ApkApk); }

// The row as it was sent, for the releases' conditions.
void Sent(const ApkRow& sent) { in.SetSent(sent.ApkApk, sent.ApkDwn, sent.ApkDna, sent.ApkDat); }

// What the functions of db/table.h run, every field named.
// clang-format off
const TableSql<ApkRow> kSql = {
    .host = &h, .key_fields = kKeyFields, .key = Key, .sent = Sent, .in = in.Lists(),
    .dnl = &s_dnl, .dnl_out = kDnlOut, .range = &s_range, .range_out = kRangeOut,
    .read = &s_read, .read_out = kReadOut, .frei = &s_frei, .del = &s_del, .mark = &s_mark};
// clang-format on

}  // namespace

int32_t Apk_OpenDnl(const char* marker) { return Tbl_OpenDnl(kSql, marker); }
int32_t Apk_FetchDnl(ApkRow* row, RowResult* res) { return Tbl_FetchDnl(kSql, row, res); }
int32_t Apk_CloseDnl() { return Tbl_CloseDnl(kSql); }

int32_t Apk_OpenRange(const char* lower, const char* upper, int16_t variant) {
  return variant == 1 ? Tbl_OpenRange(kSql, lower, upper) : SQL_CURSOR_INVALID;
}

int32_t Apk_FetchRange(ApkRow* row, int16_t variant, RowResult* res) {
  return variant == 1 ? Tbl_FetchRange(kSql, row, res) : SQL_CURSOR_INVALID;
}

int32_t Apk_CloseRange(int16_t variant) {
  return variant == 1 ? Tbl_CloseRange(kSql) : SQL_CURSOR_INVALID;
}

int32_t Apk_PKeyRead(ApkRow* row, RowResult* res) { return Tbl_Read(kSql, row, res); }
int32_t Apk_PKeyFrei(const ApkRow& sent, SqlBatch* batch) { return Tbl_Frei(kSql, sent, batch); }
int32_t Apk_PKeyDel(const ApkRow& sent, SqlBatch* batch) { return Tbl_Del(kSql, sent, batch); }
int32_t Apk_PKeyMark(const ApkRow& row, const char* marker, SqlBatch* batch) {
  return Tbl_Mark(kSql, row, marker, batch);
}

int32_t Apk_PKeyAfo(const char* apk, int32_t delta, SqlBatch* batch) {
  afo_delta = delta;
  CopyText(in.key, apk);
  return Sql_ChangeIn(batch, &s_afo, kAfoIn);
}
