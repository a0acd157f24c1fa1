// Send-buffer writer: turns one DownloadMessage into a 552-byte record and
// appends it to the send-buffer file of the terminal group that serves the
// row's production area. Records reach the disk in groups: SndDnl_Sync makes
// every record written since the last sync durable and checks that they are
// still where the communication program takes them; only then may the rows
// they belong to be released, and after that SndDnl_GroupDone lets the
// group's files go (docs/hand-over.md).
#pragma once

#include <cstdint>

#include "sendbuf/record_format.h"
#include "support/platform.h"
#include "support/result.h"

// What a table download fills for one row. Texts are NUL-terminated; the
// writer takes the date (from its third character), the time, the action
// code, the table code and the body into the file.
struct DownloadMessage {
  char date[9];      // run date yyyymmdd
  char time[7];      // run time HHMMSS
  int32_t seq;       // 1, 2, 3 ... per table download call
  char kind[4];      // "NEU", or "WDH" for a repeat
  char bde[6];       // "BDE  "
  char action[4];    // the row's action code
  char table[4];     // table code ("APK", "KST", ...)
  char field8[9];    // 8 blanks, or the personnel number
  char key[13];      // the row's key, or 12 blanks
  char field5[6];    // 5 blanks, or the operation number
  char field10[11];  // 10 blanks, or a group number
  char body[257];    // the table's body text, up to 256 characters
  char field15[15];  // zero bytes
  char marker[9];    // the run's download marker
};

#define SND_DIR PLAT_SND_DIR

// Appends the record for msg to the file of the group that covers
// routing_key. A file another process holds (the communication program
// taking it, docs/hand-over.md) is waited for in steps of 333 ms, at most
// SndDnl_SetLockWait (10 s); a file held that long is tried once more,
// without waiting, by each later record of the run. Returns 0; the lookup's
// result code when no group could be found; -1 when the file could not be
// opened or written (nothing of the record is left in the file then, unless
// cutting it off failed too: that is logged as "SetEndOfFile", and the file
// then takes no further record until SndDnl_Close, each refused one
// logged); why, for people, goes into res. The record is durable only
// after the next successful SndDnl_Sync.
int32_t SndDnl_Write(DownloadMessage msg, const char* routing_key, RowResult* res = nullptr);

// True when a record for routing_key would fail at once: its file could not
// be opened earlier in the run for a reason that lasts (SndDnl_Write logs
// it again for each record).
bool SndDnl_Refuses(const char* routing_key);

// What SndDnl_Sync returns when a file the group wrote is no longer the
// file at its name, or is shorter than the group left it: another program
// renamed, replaced or cut it without taking it as docs/hand-over.md says,
// and the group's records may not reach the terminals. Logged once, as
// "FlushFileBuffers" / "Datei ersetzt oder gekuerzt" with the number n of
// the first such file (SndDnl<n>.buf) as its code; the caller leaves the
// group's rows marked and logs nothing more of it.
enum : int32_t { SND_REPLACED = -2 };

// Ends a group of records: every record written since the last call is
// made durable (one data sync per file written to), and every file the
// group wrote is checked to be still the file at its name and no shorter
// than the group left it. Returns 0; the system's error of the first sync
// that failed (reported as "FlushFileBuffers" / "Datei sichern"), when the
// records since the last successful sync are not known to be on the disk;
// or SND_REPLACED (reported as said there); why goes into res.
int32_t SndDnl_Sync(RowResult* res = nullptr);

// The group's releases are committed or rolled back: the files the group
// wrote are let go for the communication program, every one of them, so
// that no file is held while the next group waits for the database. Until
// then they stay held, so that nobody takes them between the check of
// SndDnl_Sync and the commit.
void SndDnl_GroupDone();

// The files the records of a group will go to, named by their rows'
// routing keys (SndDnl_Want), are taken together, lowest file number first,
// before any is written (SndDnl_TakeWanted): a group never waits for one
// file while it holds a higher one. A file that cannot be taken is left to
// the write, which fails and logs as without this.
void SndDnl_Want(const char* routing_key);
void SndDnl_TakeWanted();

// Files held at once (a group that writes to more closes the oldest other
// than the latest early, made durable and checked as at a group's end).
enum { SND_HELD_MAX = 64 };

// Builds the 552-byte record (plus NUL) for msg with the group's address and
// port and the time stamp yyyymmddHHMMSS; values longer than their header
// fields are cut. Returns the record length.
int SndDnl_Format(const DownloadMessage& msg, const char* address, const char* port,
                  const char* stamp, char out[600]);

// Closes the open send-buffer files, after making them durable, and ends
// the writer's run: a file refused for a torn record or held through the
// whole wait is tried again by the next one.
void SndDnl_Close();

// Records written per file since SndDnl_ResetCounts, for the run summary:
// the i-th file's number and count (i from 0 while it returns true).
void SndDnl_ResetCounts();
bool SndDnl_Count(int i, int32_t* file_number, int32_t* records);
