// The re-marking frame: the one loop every table's re-marking runs in an
// update-request run. Each row its key-range cursor delivers (and the table
// does not exempt) is marked for download again: action "AEN", the run's
// marker, the system user "KoraSys" and the change time, nothing else of the
// row. The re-markings are committed in groups, as the downloads' releases
// are; a row that cannot be re-marked is reported and the loop goes on, and
// a refusal of every row (a lock that timed out, a read-only database, ...)
// ends the re-marking (the rest is left as it was).
//
// As a download's rows (download/frame.h), a row is re-marked one of two
// ways: at once, its change run in the group's unit of work; or held, its
// change added to the group's batch, which goes to the server in one round
// trip and is committed, or, when any change of it does not stand, is done
// again at once, each failure reported as without holding. The group is a
// download's group (download/group.h) that writes no record.
#pragma once

#include <cstdint>

#include "db/sql.h"
#include "download/group.h"
#include "download/message.h"
#include "download/refusal.h"

template <class Row>
struct TableRemark {
  const char* name;          // function name of the log entries, e.g. "Apg_Sel"
  const char* failure;       // message when a row cannot be re-marked
  const char* read_failure;  // message (followed by the key) for a row whose values fail
  int32_t (*fetch)(Row* row, RowResult* res);
  int32_t (*close)();
  // Runs the row's re-marking now (batch nullptr) or adds it to batch.
  int32_t (*remark)(const Row& row, const char* marker, SqlBatch* batch);
  bool (*exempt)(const Row& row) = nullptr;  // nullptr: every row is re-marked
  void (*key)(const Row& row, char (&out)[DNL_KEY_SIZE]);
};

// One table's re-marking under way: its group (its unit of work, its
// batch), its progress.
struct DnlRemarking {
  const char* name;
  const char* failure;
  const char* marker;
  DnlGroup group;
  RowResult res;                                   // what the range cursor's last fetch came to
  int32_t fetched = 0;                             // rows the range cursor delivered so far
  int64_t begun_ms = Dnl_NowMs(), say_at_ms = -1;  // for its progress lines
};

// A re-marking begins: its group, without records.
void Rmk_Start(DnlRemarking* r, const char* name, const char* failure, const char* marker);
// Opens the group when none is open; false: the database refused its unit
// of work (logged and said), the re-marking ends.
bool Rmk_Open(DnlRemarking* r);
// Ends the group: the re-markings so far committed, a failed commit
// reported once.
void Rmk_Commit(DnlRemarking* r);
// A row re-marked at once with result rc: reported when it failed, the
// group committed when full. False: a refusal of every row, the re-marking
// ends.
bool Rmk_Done(DnlRemarking* r, const char* key, int32_t rc);
// The held way's batch sent (rows of it): 0 when it stood and was
// committed; false in *go when a refusal of every row ends the re-marking.
int32_t Rmk_SendHeld(DnlRemarking* r, const char* first_key, bool* go);
// A row whose values cannot be read (got).
void Rmk_Unread(DnlRemarking* r, const char* read_failure, const char* key, int32_t got);

template <class Row>
bool Dnl_RemarkAtOnce(const TableRemark<Row>& t, DnlRemarking* r, const Row& row) {
  if (!Rmk_Open(r)) return false;
  const int32_t rc = t.remark(row, r->marker, nullptr);
  char key[DNL_KEY_SIZE];
  t.key(row, key);
  return Rmk_Done(r, key, rc);
}

// The held way, the group's end: its n rows' re-markings sent together and
// committed, or done again at once. False: the re-marking ends.
template <class Row>
bool Dnl_RemarkSendHeld(const TableRemark<Row>& t, DnlRemarking* r, const Row* held, int32_t* n) {
  const int32_t rows = *n;
  *n = 0;
  if (rows == 0) return true;
  char key[DNL_KEY_SIZE];
  t.key(held[0], key);
  bool go = true;
  if (Rmk_SendHeld(r, key, &go) == 0 || !go) return go;
  for (int32_t i = 0; i < rows; ++i)
    if (!Dnl_RemarkAtOnce(t, r, held[i])) return false;
  return true;
}

// Walks the key-range cursor the caller has opened, and closes it.
template <class Row>
void Dnl_Remark(const TableRemark<Row>& t, const char* marker) {
  DnlRemarking r;
  Rmk_Start(&r, t.name, t.failure, marker);
  const bool hold = Dnl_HoldsRows();
  Row* held = Dnl_GroupRoom<Row>(hold ? Dnl_GroupRows() : 1);
  int32_t nheld = 0;
  for (bool go = true; go;) {
    Row& row = held[hold ? nheld : 0];
    const int32_t got = t.fetch(&row, &r.res);
    if (got == SQL_NOTFOUND) break;
    ++r.fetched;
    if (got != 0) {
      // A row whose values fail goes on; a cursor that fails ends it.
      go = Dnl_RemarkSendHeld(t, &r, held, &nheld) && r.res.row_only;
      if (!go) break;
      char key[DNL_KEY_SIZE];
      t.key(row, key);
      Rmk_Unread(&r, t.read_failure, key, got);
    } else if (t.exempt && t.exempt(row)) {
      continue;
    } else if (!hold) {
      go = Dnl_RemarkAtOnce(t, &r, row);
    } else {
      go = Rmk_Open(&r);
      if (!go) break;
      t.remark(row, marker, &r.group.batch);
      ++nheld;
      if (Dnl_GroupDone(nheld, r.group.started_ms)) go = Dnl_RemarkSendHeld(t, &r, held, &nheld);
    }
  }
  Dnl_RemarkSendHeld(t, &r, held, &nheld);
  Rmk_Commit(&r);
  t.close();
  Say_Rows(t.name);
}
