// The run history: the program's last 100 runs, one line each, kept next to
// its log for the operator's tools (velmarkon-status --history). The state
// file of the last run (last_run.h) stays as it is; this file is its longer
// memory.
//
// A run goes through three steps: RunHist_Begin at its start notes the
// start time and the arguments; the table downloads leave their numbers in
// the frame (Dnl_Totals); RunHist_Write at its end adds the run's line and
// drops the oldest beyond 100. The file is replaced as a whole (temporary
// file, data sync, rename), never left half written; only a regular file
// is read or replaced, and reading it never waits.
//
// The file is Windows-1252 text, one line per run, oldest first, each
// ending with LF; its fields are separated by one TAB:
//
//   START END SECONDS STATUS ARGUMENTS CAUSE [TABLE...]
//
//   START, END  yyyymmddHHMMSS, local time
//   SECONDS     the run's duration, "12.3"
//   STATUS      its exit status
//   ARGUMENTS   its arguments joined by one blank (each cut to 40
//               characters, a control character as '?')
//   CAUSE       why the run could not reach its database, or empty
//   TABLE       one field per table download, in the order they ran, with
//               the words of the run summary line:
//               "Kvs501Apk fetched=120 written=118 released=117
//               left-marked=3 failures=2 seconds=12.3", then, where there
//               are any, the marked rows its cursor could not deliver
//               ("unfetched=4") and, last, the first failure it said, to
//               the field's end ("cause=SndDnl1.buf: ...")
//
// A run that ended without writing its line (killed) is added by the next
// run, from what its lock holder file names: its start, the time it was
// found, its arguments, STATUS RUN_HIST_NO_RECORD and the CAUSE "ended
// without a record (process N)".
//
// A line that does not read so is left out by the readers and dropped at
// the next write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "download/frame.h"
#include "support/platform.h"

#define RUN_HIST_FILE_PATH PLAT_MSG_DIR PLAT_SEP "Velmarkon.hist"

enum : int32_t {
  RUN_HIST_RUNS = 100,       // runs kept
  RUN_HIST_LINE_MAX = 4096,  // bytes of a line, its LF included
  RUN_HIST_NO_RECORD = -9,   // the STATUS of a run that ended without a record
};

struct RunHistTable {
  char table[10];
  int32_t fetched, written, released, left, failures;
  int64_t ms;
  int32_t unfetched;              // marked rows its cursor could not deliver
  char cause[DNL_CAUSE_TEXT];     // the first failure it said ("" when none)
};

struct RunHistEntry {
  char start[15], end[15];  // yyyymmddHHMMSS
  int64_t ms;               // the run's duration
  int32_t status;
  char args[128];
  char cause[256];
  int32_t tables;  // of table[]
  RunHistTable table[DNL_TOTALS];
};

// The run starts now with these arguments (argv[0] is the program's name,
// left out); the frame's totals of an earlier run are forgotten.
void RunHist_Begin(int argc, const char* const* argv);
// Its arguments as the history shows them.
const char* RunHist_Args();

// Adds the run that ends now with exit_status (its cause from
// LastRun_SetCause) to the history at path. Returns 0, or the system's
// error when it could not be written (PLAT_NOT_REGULAR for a pipe or a
// device at the name): the file then stays as it was. A file that cannot
// be read is started anew.
int32_t RunHist_Write(const char* path, int exit_status);

// Adds a run that ended without writing its line: process pid, started at
// start (yyyymmddHHMMSS) with the arguments args, found now. As
// RunHist_Write returns.
int32_t RunHist_WriteUnrecorded(const char* path, long pid, const char* start, const char* args);

// One line (without its line end) into *out; false when it does not read.
bool RunHist_Parse(const char* line, size_t len, RunHistEntry* out);

// Reads the history: up to max runs, oldest first, into out, their number
// into *n. 0, 1403 when there is none, -1 when it cannot be read (also
// anything but a regular file at the name).
int32_t RunHist_Read(const char* path, RunHistEntry* out, int max, int* n);
