// The statements every downloaded table has, written once. A table module
// (db/<table>.cpp) keeps its statement texts, its host variables (one
// record of the table's row type that every output list points into, and a
// few inputs) and the names the system uses; a TableSql ties them together
// and the functions below run them:
//
//   _OpenDnl, _FetchDnl, _CloseDnl     the download cursor: the rows carrying
//                                      the marker, by production area
//   _OpenRange, _FetchRange,           the key-range cursor of the
//   _CloseRange                        re-marking: keys strictly between
//                                      from and to (or as the table says)
//   _PKeyRead                          one row by its key
//   _PKeyFrei, _PKeyDel                the releases of a row whose record was
//                                      sent: un-mark it (marker and action
//                                      code emptied, the change time the
//                                      database's) or delete it, each only
//                                      while the row is as it was sent (1403
//                                      otherwise)
//   _PKeyMark                          the re-marking: action "AEN", the
//                                      marker, the user "KoraSys", the change
//                                      time now
//
// A fetch fills the caller's row on 0, and also when the row failed
// (Sql_RowFailed), for its key; the fields its list does not select keep
// what they held. A read that fails other than by a row's value leaves the
// row its key alone, every other field emptied (or, where the table has no
// key fields named, as it was). The changes are guarded (db/sql.h): each
// runs at once, or, given a batch, is added to it. Every function returns
// the statement result code and reports nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "db/sql.h"
#include "db/status.h"
#include "support/text.h"

// A list of host variables, from an array of them.
struct HvList {
  const HostVar* hv;
  int n;
  template <size_t N>
  constexpr HvList(const HostVar (&list)[N]) : hv(list), n(static_cast<int>(N)) {}
  template <size_t N>
  constexpr HvList(const std::array<HostVar, N>& list) : hv(list.data()), n(static_cast<int>(N)) {}
  constexpr HvList(const HostVar* list, int count) : hv(list), n(count) {}
  constexpr HvList() : hv(nullptr), n(0) {}
};

template <class Row>
struct TableSql {
  Row* host;                     // the host record
  HvList key_fields = {};        // the key's fields in it (a read's failure leaves them)
  char* marker;                  // the input of the download cursor and the re-marking (9 bytes)
  void (*key)(const Row& row);   // the row's key into the key inputs
  void (*sent)(const Row& row);  // the row as it was sent into the releases' inputs
  SqlStmt* dnl;
  HvList dnl_out;
  SqlStmt* range;
  HvList range_out;
  HvList range_in;  // the bounds
  SqlStmt* read;
  HvList read_out;
  HvList key_in;
  SqlChange* frei;
  SqlChange* del;
  HvList sent_in;
  SqlChange* mark;
  HvList mark_in;
  // Where the download cursor delivers no change time: the database's
  // clock when it was opened, which a release compares with the row's
  // change time (nullptr where the cursor delivers one).
  char* opened = nullptr;
};

// The non-template parts.
int32_t Tbl_Fetched(int32_t rc, HvList out, const void* host, void* row, size_t size);
// The fields the list names (pointing into host) copied from one row to
// another; a text as far as its end.
void Tbl_CopyFields(HvList fields, const void* host, const void* from, void* to);

template <class Row>
int32_t Tbl_OpenDnl(const TableSql<Row>& t, const char* marker) {
  if (t.opened) {  // before the cursor sees the rows
    char now[15];
    if (int32_t rc = Status_DbTime(now)) return rc;
    Txt_Copy(t.opened, 15, now);
  }
  Txt_Copy(t.marker, 9, marker);
  const HostVar in = {HV_STRING, 0, t.marker, 9};
  return Sql_Open(t.dnl, &in, 1);
}

template <class Row>
int32_t Tbl_Fetch(const TableSql<Row>& t, SqlStmt* st, HvList out, Row* row) {
  return Tbl_Fetched(Sql_Fetch(st, out.hv, out.n), out, t.host, row, sizeof *row);
}

template <class Row>
int32_t Tbl_OpenRange(const TableSql<Row>& t, const char* from, const char* to) {
  Txt_Copy(static_cast<char*>(t.range_in.hv[0].addr), t.range_in.hv[0].size, from);
  Txt_Copy(static_cast<char*>(t.range_in.hv[1].addr), t.range_in.hv[1].size, to);
  return Sql_Open(t.range, t.range_in.hv, t.range_in.n);
}

// Every field of row but its key emptied (none named: the row as it was).
template <class Row>
void Tbl_KeyOnly(const TableSql<Row>& t, Row* row) {
  if (t.key_fields.n == 0) return;
  const Row kept = *row;
  memset(row, 0, sizeof *row);
  Tbl_CopyFields(t.key_fields, t.host, &kept, row);
}

template <class Row>
int32_t Tbl_Read(const TableSql<Row>& t, Row* row) {
  t.key(*row);
  const int32_t rc = Sql_SelectInto(t.read, t.key_in.hv, t.key_in.n, t.read_out.hv, t.read_out.n);
  if (rc == 0 || Sql_RowFailed())
    Sql_Deliver(t.read_out.hv, t.read_out.n, t.host, row, sizeof *row);
  else
    Tbl_KeyOnly(t, row);
  return rc;
}

template <class Row>
int32_t Tbl_Release(const TableSql<Row>& t, SqlChange* ch, const Row& sent, SqlBatch* batch) {
  t.sent(sent);
  return Sql_ChangeIn(batch, ch, t.sent_in.hv, t.sent_in.n);
}

template <class Row>
int32_t Tbl_Mark(const TableSql<Row>& t, const Row& row, const char* marker, SqlBatch* batch) {
  Txt_Copy(t.marker, 9, marker);
  t.key(row);
  return Sql_ChangeIn(batch, t.mark, t.mark_in.hv, t.mark_in.n);
}

// The inputs of a table whose key is one column of KeyBytes (a key range's
// bounds BoundBytes): the marker, the bounds, the key, and what a release
// compares with the row as it was sent, its marker, its action code and,
// where Dated, its change time (an empty action code or time as " ", which
// the releases' conditions compare with NULL and empty alike); where not,
// the database's clock when the download cursor was opened (a row changed
// after that, and not after the release, was marked again meanwhile).
template <size_t KeyBytes, size_t BoundBytes = KeyBytes, bool Dated = false>
struct KeyInputs {
  char marker[9], from[BoundBytes], to[BoundBytes], key[KeyBytes];
  char dwn[9], dna[4], dat[15], opened[15];
  const HostVar range[2] = {HvStr(from), HvStr(to)};
  const HostVar key_list[1] = {HvStr(key)};
  const HostVar sent[4] = {HvStr(key), HvStr(dwn), HvStr(dna), Dated ? HvStr(dat) : HvStr(opened)};
  const HostVar mark[2] = {HvStr(marker), HvStr(key)};

  HvList SentList() const { return HvList(sent, 4); }
  char* Opened() { return Dated ? nullptr : opened; }
  void SetSent(const char* k, const char* d, const char* a, const char* t = " ") {
    CopyText(key, k);
    CopyText(dwn, d);
    CopyText(dna, a[0] ? a : " ");
    CopyText(dat, t[0] ? t : " ");
  }
};

// The TableSql of a table module, from the names every module gives its
// parts: the host record h and the inputs in (in.marker among them), the
// statements s_dnl, s_range, s_read, s_frei, s_del and s_mark, the lists
// kDnlOut, kRangeOut, kRangeIn, kReadOut, kKeyIn, kSentIn and kMarkIn, the
// functions Key and Sent; key_fields as TableSql's.
#define TABLE_SQL(Row, key_fields_list)                                                         \
  const TableSql<Row> kSql = {&h,      key_fields_list, in.marker, Key,      Sent,    &s_dnl,   \
                              kDnlOut, &s_range,        kRangeOut, kRangeIn, &s_read, kReadOut, \
                              kKeyIn,  &s_frei,         &s_del,    kSentIn,  &s_mark, kMarkIn}
// The same for a module whose inputs in are KeyInputs.
#define TABLE_SQL_KEYED(Row, key_fields_list)                                          \
  const TableSql<Row> kSql = {                                                         \
      &h,       key_fields_list, in.marker, Key,     Sent,       &s_dnl,      kDnlOut, \
      &s_range, kRangeOut,       in.range,  &s_read, kReadOut,   in.key_list, &s_frei, \
      &s_del,   in.SentList(),   &s_mark,   in.mark, in.Opened()}

// The names of a table's statements (see the list above), declared in its
// header and defined in its module on its TableSql.
#define TABLE_STATEMENTS(P, Row)                                    \
  int32_t P##_OpenDnl(const char* marker);                          \
  int32_t P##_FetchDnl(Row* row);                                   \
  int32_t P##_CloseDnl();                                           \
  int32_t P##_PKeyFrei(const Row& sent, SqlBatch* batch = nullptr); \
  int32_t P##_PKeyDel(const Row& sent, SqlBatch* batch = nullptr);  \
  int32_t P##_PKeyMark(const Row& row, const char* marker, SqlBatch* batch = nullptr)
#define TABLE_RANGE_STATEMENTS(P, Row)                     \
  int32_t P##_OpenRange(const char* from, const char* to); \
  int32_t P##_FetchRange(Row* row);                        \
  int32_t P##_CloseRange()

#define TABLE_STATEMENTS_ON(P, Row, t)                                                           \
  int32_t P##_OpenDnl(const char* marker) { return Tbl_OpenDnl(t, marker); }                     \
  int32_t P##_FetchDnl(Row* row) { return Tbl_Fetch(t, t.dnl, t.dnl_out, row); }                 \
  int32_t P##_CloseDnl() { return Sql_Close(t.dnl); }                                            \
  int32_t P##_PKeyFrei(const Row& sent, SqlBatch* b) { return Tbl_Release(t, t.frei, sent, b); } \
  int32_t P##_PKeyDel(const Row& sent, SqlBatch* b) { return Tbl_Release(t, t.del, sent, b); }   \
  int32_t P##_PKeyMark(const Row& row, const char* marker, SqlBatch* b) {                        \
    return Tbl_Mark(t, row, marker, b);                                                          \
  }
#define TABLE_RANGE_STATEMENTS_ON(P, Row, t)                                                     \
  int32_t P##_OpenRange(const char* from, const char* to) { return Tbl_OpenRange(t, from, to); } \
  int32_t P##_FetchRange(Row* row) { return Tbl_Fetch(t, t.range, t.range_out, row); }           \
  int32_t P##_CloseRange() { return Sql_Close(t.range); }
