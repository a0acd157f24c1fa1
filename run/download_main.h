// The run driver: one run of the download program from start to exit status.
#pragma once

#include <cstdint>

#include "db/upd.h"
#include "support/platform.h"

// Every table download takes the run date (yyyymmdd), the run time (HHMMSS)
// and the download marker.
using TableDnl = int32_t (*)(const char* date, const char* time, const char* marker);
// Re-marking steps take the marker and range buffers of the update request.
using RangeSel = void (*)(const char* marker, char* from, char* to);
using OperationSel = void (*)(const char* marker, char* order_from, char* order_to, char* op_from,
                              char* op_to);

// One table of a run: its keyword, its download, its re-marking in an
// update-request run and the request's fields for it. The driver walks the
// tables in the order they stand in DownloadEntries, which is the fixed
// order of a run.
struct RunTable {
  const char* keyword;   // "Kvs501Apk"
  const char* dnl_name;  // "Apk_Dnl", for the report of a step that is missing
  TableDnl dnl;
  // The re-marking: of a key range (sel), or of the operations' pairs of
  // order and operation number (op_sel); the cost centres have none
  // (sel_name nullptr).
  const char* sel_name;
  RangeSel sel;
  OperationSel op_sel;
  // The request's fields: the start field (its first sel argument), the
  // end field, and for the operations the operation-number pair.
  char* (*from)(UpdateRequest& q);
  char* (*to)(UpdateRequest& q);
  char* (*op_from)(UpdateRequest& q);
  char* (*op_to)(UpdateRequest& q);
  int width;  // the start field's width: a request for the table fills it
};

// What the driver calls. The program's build wires the real operations
// (run/entries.cpp); tests put doubles in their place.
struct DownloadEntries {
  RunTable tables[7];  // in the fixed order of a run
  int32_t (*Upd_PKeyReadk)(UpdateRequest* req);
  int32_t (*Upd_PKeyUpd)();
};

extern const DownloadEntries kProgramEntries;

#define MSG_FILE_PATH PLAT_MSG_FILE

// Exit statuses of their own, besides 0 and those of a run result
// (ExitStatus).
enum : int {
  // The run result was 0, but something failed on the way (a failure was
  // logged, or an entry could not be written and went to stderr).
  EXIT_FAILURES_LOGGED = 3,
  // Another run held the working folder's run lock for the whole wait (10
  // minutes), or the lock file could not be opened: nothing was done, and
  // the log says which.
  EXIT_RUN_LOCKED = 4,
};

// A bound the environment may set: the variable, its range, its default
// and the unit its refusal names.
struct EnvBound {
  const char* name;
  int64_t lo, hi, dflt;
  const char* unit;
};

// Reads bound b: its default when the variable is unset or empty, else its
// value, which must be a whole number (decimal digits alone: no sign, blank,
// unit, fraction or exponent) from lo to hi. False for any other value
// (*out is then the default): the run refuses to start, with a line on
// stderr and the log entry "Download_Main" / "Umgebungsvariable ungueltig"
// / -1, and ends as a wrong command line does.
bool Run_EnvBound(const EnvBound& b, int64_t* out);

// The longest a call to the database may take before the run ends (log
// entry "Datenbank antwortet nicht" / -12609, exit status 191):
// VELMARKON_DB_TIMEOUT in seconds, 1 to 86400 (a day), default 120.
enum : int32_t { kDbTimeoutDefault = 120 };
extern const EnvBound kDbTimeoutBound;
int32_t Run_DbTimeoutSeconds();

// The size past which a run's first log entry rotates the log that earlier
// runs left: VELMARKON_LOG_MAX_BYTES, 1 to 1,000,000,000 bytes (beyond that
// the log would no longer be bounded in any useful sense, and the status
// tool reads it whole), default MSG_MAX_BYTES.
enum : int64_t { kLogMaxBytesMax = 1000000000 };
extern const EnvBound kLogMaxBytesBound;
int64_t Run_LogMaxBytes();

// argv[0] is the program name. Returns the process exit status.
int Download_Main(int argc, const char* const* argv, const DownloadEntries* entries);

// What records a run at its end (the program: LastRun_Record, the state
// file and the run history), given its exit status; it returns the status
// the program ends with. Called while the run still holds the run lock, so
// that the runs of a working folder are recorded one after the other (a run
// that could not take the lock is recorded without). A command refused for
// its arguments or its environment is not recorded: it ran nothing. None by
// default: tests that call Download_Main record nothing.
void Run_SetRecorder(int (*record)(int exit_status));

// The exit status of a run result. On POSIX its low 8 bits (all a process
// status holds there), except that a non-zero result whose low 8 bits are 0
// gives 1. On Windows, whose exit codes hold 32 bits, the result itself:
// 1403, -1, -12154 (%ERRORLEVEL% shows it so; the Task Scheduler in
// hexadecimal, 0xFFFFD086). The statuses of their own above (3, 4) are the
// same on both.
int ExitStatus(int32_t result);

// Byte-wise comparison of a NUL-terminated field with n blanks: true when the
// field sorts after them (some character above the blank at its first
// non-blank position within the first n, or more than n blanks).
bool SortsAfterBlanks(const char* field, int n);
