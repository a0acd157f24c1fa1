// The statements every downloaded table has, written once. A table module
// (db/<table>.cpp) keeps its statement texts and its host variables (one
// record of the table's row type that every output list points into, and a
// few inputs); its TableSql ties them together, every field named, and the
// functions below run them. The module defines each function of the table
// under the name the system uses, in one line that calls the function here
// of the same step (Apg_FetchDnl calls Tbl_FetchDnl):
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
// (row_only in the caller's row result, support/result.h), for its key; the fields its list does
// not select keep what they held. A read that fails other than by a row's value leaves the row its
// key alone, every other field emptied (or, where the table has no key fields named, as it was).
// The changes are guarded (db/sql.h): each runs at once, or, given a batch, is added to it. Every
// function returns the statement result code and reports nothing.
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

// The inputs of a table's statements, and the lists that bind them.
struct TableInputs {
  char* marker;  // the download cursor's and the re-marking's (9 bytes)
  HvList range;  // the key-range cursor's bounds
  HvList key;    // the read's: the key
  HvList sent;   // the releases': the row as it was sent
  HvList mark;   // the re-marking's: the marker and the key
  // Where the download cursor delivers no change time: the database's
  // clock when it was opened, which a release compares with the row's
  // change time (nullptr where the cursor delivers one).
  char* opened = nullptr;
};

// A table's statements, each with the list its output goes to.
template <class Row>
struct TableSql {
  Row* host;                     // the host record
  HvList key_fields = {};        // the key's fields in it (a read's failure leaves them)
  void (*key)(const Row& row);   // the row's key into the key inputs
  void (*sent)(const Row& row);  // the row as it was sent into the releases' inputs
  TableInputs in;
  SqlStmt* dnl;
  HvList dnl_out;
  SqlStmt* range;
  HvList range_out;
  SqlStmt* read;
  HvList read_out;
  SqlChange* frei;
  SqlChange* del;
  SqlChange* mark;
};

// The non-template parts.
int32_t Tbl_Fetched(int32_t rc, bool row_failed, HvList out, const void* host, void* row,
                    size_t size);
// The fields the list names (pointing into host) copied from one row to
// another; a text as far as its end.
void Tbl_CopyFields(HvList fields, const void* host, const void* from, void* to);

template <class Row>
int32_t Tbl_OpenDnl(const TableSql<Row>& t, const char* marker) {
  if (t.in.opened) {  // before the cursor sees the rows
    char now[15];
    if (int32_t rc = Status_DbTime(now)) return rc;
    Txt_Copy(t.in.opened, 15, now);
  }
  Txt_Copy(t.in.marker, 9, marker);
  const HostVar input = {HV_STRING, 0, t.in.marker, 9};
  return Sql_Open(t.dnl, &input, 1);
}

template <class Row>
int32_t Tbl_OpenRange(const TableSql<Row>& t, const char* from, const char* to) {
  Txt_Copy(static_cast<char*>(t.in.range.hv[0].addr), t.in.range.hv[0].size, from);
  Txt_Copy(static_cast<char*>(t.in.range.hv[1].addr), t.in.range.hv[1].size, to);
  return Sql_Open(t.range, t.in.range.hv, t.in.range.n);
}

template <class Row>
int32_t Tbl_Fetch(const TableSql<Row>& t, SqlStmt* st, HvList out, Row* row, RowResult* res) {
  const int32_t rc = Sql_Fetch(st, out.hv, out.n, res);
  return Tbl_Fetched(rc, st->row_failed, out, t.host, row, sizeof *row);
}

template <class Row>
int32_t Tbl_FetchDnl(const TableSql<Row>& t, Row* row, RowResult* res) {
  return Tbl_Fetch(t, t.dnl, t.dnl_out, row, res);
}

template <class Row>
int32_t Tbl_FetchRange(const TableSql<Row>& t, Row* row, RowResult* res) {
  return Tbl_Fetch(t, t.range, t.range_out, row, res);
}

template <class Row>
int32_t Tbl_CloseDnl(const TableSql<Row>& t) {
  return Sql_Close(t.dnl);
}

template <class Row>
int32_t Tbl_CloseRange(const TableSql<Row>& t) {
  return Sql_Close(t.range);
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
int32_t Tbl_Read(const TableSql<Row>& t, Row* row, RowResult* res) {
  t.key(*row);
  const int32_t rc =
      Sql_SelectInto(t.read, t.in.key.hv, t.in.key.n, t.read_out.hv, t.read_out.n, res);
  if (rc == 0 || t.read->row_failed)
    Sql_Deliver(t.read_out.hv, t.read_out.n, t.host, row, sizeof *row);
  else
    Tbl_KeyOnly(t, row);
  return rc;
}

template <class Row>
int32_t Tbl_Release(const TableSql<Row>& t, SqlChange* ch, const Row& sent, SqlBatch* batch) {
  t.sent(sent);
  return Sql_ChangeIn(batch, ch, t.in.sent.hv, t.in.sent.n);
}

template <class Row>
int32_t Tbl_Frei(const TableSql<Row>& t, const Row& sent, SqlBatch* batch) {
  return Tbl_Release(t, t.frei, sent, batch);
}

template <class Row>
int32_t Tbl_Del(const TableSql<Row>& t, const Row& sent, SqlBatch* batch) {
  return Tbl_Release(t, t.del, sent, batch);
}

template <class Row>
int32_t Tbl_Mark(const TableSql<Row>& t, const Row& row, const char* marker, SqlBatch* batch) {
  Txt_Copy(t.in.marker, 9, marker);
  t.key(row);
  return Sql_ChangeIn(batch, t.mark, t.in.mark.hv, t.in.mark.n);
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

  // What a TableSql's in is, for every table of such inputs.
  TableInputs Lists() {
    return {.marker = marker,
            .range = range,
            .key = key_list,
            .sent = sent,
            .mark = mark,
            .opened = Dated ? nullptr : opened};
  }
  void SetSent(const char* k, const char* d, const char* a, const char* t = " ") {
    CopyText(key, k);
    CopyText(dwn, d);
    CopyText(dna, a[0] ? a : " ");
    CopyText(dat, t[0] ? t : " ");
  }
};
