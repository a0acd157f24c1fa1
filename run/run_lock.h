// The run lock: one run at a time per working folder. A run holds the lock
// file ./velmarkon.lck, opened so that nobody else may open it, and (on
// POSIX, where the lock file could be deleted from under it) a lock on the
// working folder itself, from before it connects until its end; a second
// run in the same folder waits for them (in steps of 333 ms, at most 10
// minutes) and then gives up. Runs in different working folders have
// different lock files and never wait for each other.
//
// The run that holds the lock names itself in a file beside it: its process
// id, since when it holds the lock and its arguments ("1234 20261213100002
// WERK1 Kvs530Apg"). A run that has to wait says once on stderr that it
// waits and for whom. A holder file found by the run that takes the lock
// names a run that ended without giving it back (killed): RunLock_Stale.
#pragma once

#include <cstdint>

#include "support/platform.h"

#define RUN_LOCK_FILE "." PLAT_SEP "velmarkon.lck"
#define RUN_LOCK_HOLDER_FILE "." PLAT_SEP "velmarkon.holder"

// Takes the run lock of the current working folder, waiting while another
// run holds it. Returns 0, or the system's error of the last attempt: one for
// which Plat_IsBusy is true when the wait ran out, another when the lock file
// cannot be opened at all (a folder that cannot be written, a link, a pipe
// or a device at the name: PLAT_NOT_REGULAR for the last two; -1 when another
// program keeps replacing the file). Nothing is logged here; a wait of
// more than a third of a second is said on stderr, with the holder's
// process id and time when its file names them. Once taken, the holder
// file names this process (a file that cannot be written is no failure).
int32_t RunLock_Take(const char* args = "");

// The run an earlier holder file named, found when the lock was taken: a
// run that ended without letting the lock go. False when there was none.
struct RunLockHolder {
  long pid;
  char since[15];  // yyyymmddHHMMSS
  char args[128];
};
bool RunLock_Stale(RunLockHolder* out);

// Gives the lock back (nothing when it is not held); the holder file goes
// before the lock.
void RunLock_Release();

// Whether a run could take the lock now, for the preflight check of
// velmarkon-status, which changes nothing: the lock file is opened if it is
// there (never made) and the working folder locked, each without waiting,
// and both let go at once; no holder is named. Returns 0 when a run could
// take it, with *missing true when there is no lock file yet (a run makes
// it); else the error RunLock_Take would give (Plat_IsBusy: a run holds it).
int32_t RunLock_Probe(bool* missing);

// The longest wait for another run: 10 minutes; tests wait shorter.
void RunLock_SetWait(int32_t ms);
