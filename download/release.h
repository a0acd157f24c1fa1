// The release of a row whose records were written, the same for every table:
// the table's guarded statement deletes the row ("LOE") or empties its marks
// only while it is still as it was sent (the marker and the action code that
// were sent, and the change time where the cursor delivers it). Only when it
// does not succeed is the row read again, to tell why: gone, released
// already, marked again by another program meanwhile (left as that program
// left it, with one log entry; its newer content goes with the next run), or
// the change itself failed. Each table gives its statements and log texts.
//
// Where a group holds its releases (download/group.h), a release only adds
// its change to the group's batch: the row as it was fetched decides what
// the change is, and a batch that does not stand is done again one release
// at a time, as above.
#pragma once

#include <cstdint>
#include <cstring>

#include "db/sql.h"
#include "download/message.h"
#include "support/msg.h"
#include "support/result.h"

// What a release returns besides 0 (released) and a failure's code: the
// row was left as another program left it (it carries a newer mark than the
// one that was sent), or another program released it between its fetch and
// its release (it is not counted as released by this run); the release has
// logged either.
enum : int32_t { DNL_LEFT_MARKED = 1, DNL_RELEASED_ELSEWHERE = 2 };

// The keys a download fetched and released, kept (the latest, in a room of
// fixed size) when keep is set, for a cursor that may deliver a row more
// than once: Dnl_Repeats notes a fetched row's key and tells whether the
// download fetched it before; Dnl_Released notes a released row's key,
// Dnl_WasReleased tells whether this download released the row of key
// before (the frame hands it to the row's release as released_before).
void Dnl_KeysBegin(bool keep);
bool Dnl_Repeats(const char* key);
void Dnl_Released(const char* key);
bool Dnl_WasReleased(const char* key);

// A log entry's function name and message.
struct DnlEntry {
  const char* fn;
  const char* message;
};

template <class Row>
struct TableRelease {
  const char* name;  // the release's function name, for its own entries ("Apg_Frei")
  int32_t (*read)(Row* row, RowResult* res);  // reads the row of row's key again
  // The changes: run now (batch nullptr) or added to batch.
  int32_t (*del)(const Row& sent, SqlBatch* batch);   // guarded delete, 1403 when not as sent
  int32_t (*frei)(const Row& sent, SqlBatch* batch);  // guarded un-marking, 1403 when not as sent
  char (Row::*dwn)[9];
  char (Row::*dna)[4];
  DnlEntry read_failed, del_failed, frei_failed;  // what each step logs when it fails
  // "LOE" that does not delete (personnel without PrvAwa 3): kept tells it
  // from the row read again, withdraw is the release then (logged as frei).
  bool (*kept)(const Row& now) = nullptr;
  int32_t (*withdraw)(const Row& sent, SqlBatch* batch) = nullptr;
};

// The checks every release makes. When the row read again no longer carries
// the marker and action code that were sent, Dnl_AsSent gives what the
// release returns: DNL_RELEASED_ELSEWHERE when the row is not marked any more
// (another program released it; logged under fn, unless this download
// released it before: res's released_before), DNL_LEFT_MARKED when it
// carries a newer mark (logged under fn); it gives -1 when the row is still
// as sent and the release goes on.
int32_t Dnl_AsSent(const char* fn, const char* now_dwn, const char* now_dna, const char* sent_dwn,
                   const char* sent_dna, const RowResult* res);
// A release's guarded change found the row changed after all (1403): the
// row is left as the other program left it; logged under fn.
int32_t Dnl_LeftMarked(const char* fn, int32_t code);
// A release's statement failed with code: logged (fn, message, code), and
// the database's text kept as the cause of the row's failure in res.
void Dnl_ReleaseRefused(const char* fn, const char* message, int32_t code, RowResult* res);

template <class Row>
int32_t Dnl_Release(const TableRelease<Row>& t, const Row& sent, SqlBatch* batch, RowResult* res) {
  const bool loe = strcmp(sent.*t.dna, "LOE") == 0;
  if (batch) {  // the row as it was fetched chooses between deletion and withdrawal
    if (loe && t.kept && t.withdraw && t.kept(sent)) return t.withdraw(sent, batch);
    return loe ? t.del(sent, batch) : t.frei(sent, batch);
  }
  bool del = loe;
  int32_t rc = loe ? t.del(sent, nullptr) : t.frei(sent, nullptr);
  if (rc == SQL_NOTFOUND && loe && t.withdraw) {  // not one to delete, perhaps
    del = false;
    rc = t.withdraw(sent, nullptr);
  }
  if (rc == 0) return 0;

  // Not released: the row read again tells why, and the log says what a
  // release that read first would have said.
  Row now = sent;  // the key, and the fields the read does not select
  // A value the release does not need may fail the read (a number beyond
  // its width): the marks it decides on have arrived all the same.
  RowResult reread;
  int32_t read = t.read(&now, &reread);
  if (read != 0 && reread.row_only) read = 0;
  // A later copy of a row this download deleted: nothing to tell.
  if (read == SQL_NOTFOUND && res && res->released_before) return DNL_RELEASED_ELSEWHERE;
  if (read != 0) {
    Dnl_ReleaseRefused(t.read_failed.fn, t.read_failed.message, read, res);
    return read;
  }
  int32_t as_sent = Dnl_AsSent(t.name, now.*t.dwn, now.*t.dna, sent.*t.dwn, sent.*t.dna, res);
  if (as_sent >= 0) return as_sent;
  if (del && t.kept && t.kept(now)) {  // the delete failed; this row is withdrawn instead
    del = false;
    rc = t.withdraw(sent, nullptr);
    if (rc == 0) return 0;
  }
  if (rc == SQL_NOTFOUND) return Dnl_LeftMarked(t.name, rc);  // same marks, newer change
  const DnlEntry& failed = del ? t.del_failed : t.frei_failed;
  Dnl_ReleaseRefused(failed.fn, failed.message, rc, res);
  return rc;
}
