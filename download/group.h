// A group of rows on its way to the disk and to its release. A table
// download adds its rows to the open group; the group ends when it is full
// (Dnl_GroupRows) or old enough (Dnl_GroupMs), or before a failure is
// handled, and only at its end are its releases committed: after every
// record it wrote is on the disk. A re-marking (download/remark.h) uses a
// group without records: its changes are committed in groups the same way.
//
// States of a group (GroupState), and the functions that move it; each
// function asserts the state it is called in (support/check.h):
//   closed     none is open. Grp_Open -> open.
//   open       its unit of work is begun (on the embedded database its write
//              lock is taken: a held database gets no record for a row it
//              keeps marked); rows are added in one of two ways, which the
//              frame chooses per download (download/frame.h):
//                at once: each row's records written, its release run in
//                  the unit, then Grp_Row;
//                held: each row's records formatted and its release added
//                  to the group's batch; Grp_SendHeld sends the batch in one
//                  round trip before any record is written, and on success
//                  the records are written and each row added by Grp_Row;
//                  when the batch does not stand, the unit is rolled back
//                  (-> closed) and the rows are done again at once.
//              Grp_Abandon -> closed (rolled back); Grp_End -> synced or
//              failed.
//   synced     (in Grp_End) every send-buffer file the group wrote is on
//              the disk and still the file at its name -> committed or
//              failed.
//   committed  (in Grp_End) its releases are committed, its rows released
//              -> closed.
//   failed     (in Grp_End) the sync, the check or the commit failed:
//              nothing of the group is released, every row stays marked
//              and is logged (one entry in all when a file was replaced;
//              a re-marking's group: one entry); a commit that fails for
//              every row alike (the connection lost) is logged once before
//              them, and ends the download (ended) -> closed.
// A crash in any state loses nothing: what was not committed is undone by
// the database, and at most the rows of that group go again with the next
// run.
//
// Lock order. A group takes its locks in this order, and lets them go only
// at its end, all together:
//   1. the database's unit of work (Grp_Open; on the embedded database its
//      write lock, on a server the row locks its releases take, the held
//      way's all at once with the batch);
//   2. the send-buffer files, lowest file number first (the held way takes
//      them all before the first record, SndDnl_TakeWanted); the at-once
//      way, the embedded database's, opens them as its rows come, behind
//      the write lock that keeps every other writer out of a group;
//   3. the message log, whose lock is held for the writing of entries,
//      with nothing else waited for meanwhile.
// At its end the files are synced and checked, the unit committed or
// rolled back, and only then are the files let go (SndDnl_GroupDone): no
// file stays held while the next group waits for the database, so two runs
// sharing a database and a send-buffer folder never wait on each other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db/sql.h"
#include "download/message.h"
#include "download/summary.h"

enum class GroupState : uint8_t { kClosed, kOpen, kSynced, kCommitted, kFailed };

struct DnlGroup {
  GroupState state = GroupState::kClosed;
  // The download it belongs to, its counts; nullptr: a re-marking's group,
  // without records.
  DnlRun* run = nullptr;
  const char* name = "";            // function name of its log entries
  const char* commit_failure = "";  // a re-marking's: the entry of a failed commit
  int64_t started_ms = 0;
  int32_t rows = 0;     // rows in the group
  int32_t pending = 0;  // of those, releases waiting for the commit
  SqlBatch batch;       // the held way's releases, until Grp_SendHeld
  // Why the download cannot go on after a commit that failed for every row
  // alike (the connection lost, say), logged once by Grp_End; 0 otherwise.
  int32_t ended = 0;
};

// Group size: rows per group, and the longest a group stays open; tests and
// the benchmark set their own.
int32_t Dnl_GroupRows();
int32_t Dnl_GroupMs();
void Dnl_SetGroup(int32_t rows, int32_t ms);
// True when a group of this many rows, opened at started_ms, is to end now.
bool Dnl_GroupDone(int32_t rows, int64_t started_ms);

// True when rows go the held way: on a back end that sends a batch in one
// round trip (download/test_seams.h makes it so everywhere).
bool Dnl_HoldsRows();

// Room for a group's rows (T: what a row needs while it is held), kept for
// the process and grown with the groups.
template <class T>
T* Dnl_GroupRoom(int32_t rows) {
  static T* room = nullptr;
  static int32_t size = 0;
  if (size < rows) {
    delete[] room;
    room = new T[static_cast<size_t>(rows)]();
    size = rows;
  }
  return room;
}

// A download's group (its counts in run), or a re-marking's (name: its log
// entries' function name, commit_failure: its entry for a failed commit).
void Grp_Init(DnlGroup* g, DnlRun* run);
void Grp_InitRemark(DnlGroup* g, const char* name, const char* commit_failure);
// Opens a group when none is open (closed -> open; open: nothing): 0, or
// the failure to begin the unit of work (logged and said), the group stays
// closed.
int32_t Grp_Open(DnlGroup* g);
// A row done. released: its release waits in the open group's unit for the
// commit. A row that was not released may come while no group is open (its
// file refused it before a group was needed): it counts nowhere then.
void Grp_Row(DnlGroup* g, const char* key, bool released);
// Ends the group when it is full or old enough.
void Grp_Check(DnlGroup* g);
// Ends the group now (nothing when none is open): every record of the
// group on the disk first, then the releases (open -> synced -> committed,
// or -> failed; then closed).
void Grp_End(DnlGroup* g);
// The held way, an open group holding no row done at once: sends the
// batch. 0: every release stands, waiting for the group's end. Otherwise
// none does: the unit is rolled back, the group closed, and the code
// (1403, or the error) returned.
int32_t Grp_SendHeld(DnlGroup* g);
// The held way, a record that could not be written: the releases sent go
// too (the unit is rolled back), the open group is closed.
void Grp_Abandon(DnlGroup* g);
