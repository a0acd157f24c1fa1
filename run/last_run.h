// The state file of the program's last run, kept next to its log so that an
// operator's tools can tell which log entries came after the last clean run.
//
// Lines "yyyymmddHHMMSS STATUS" (end time, local, and exit status): first the
// last run; when that one did not end with 0, a second line with the last run
// that did, if one is known; and when the last run could not work (its
// database out of reach), a line "cause TEXT" saying why. The file is
// replaced as a whole, never left half written.
#pragma once

#include <cstdint>

#include "support/platform.h"

#define LAST_RUN_FILE_PATH PLAT_MSG_DIR PLAT_SEP "Velmarkon.run"

struct LastRun {
  char end[15];        // yyyymmddHHMMSS of the last run
  int32_t status;      // its exit status
  char clean_end[15];  // the end of the last run with status 0; "" if unknown
  char cause[256];     // why the last run could not work; "" if it could
};

// Why this run could not work (Windows-1252), for the next LastRun_Write of
// a status other than 0.
void LastRun_SetCause(const char* cause);
const char* LastRun_Cause();  // "" when none was set

// Records a run that ends now with exit_status. Returns 0, or the system's
// error when the file could not be written (PLAT_NOT_REGULAR for a pipe or
// a device at the name; -1 when the text did not fit): the previous one
// then stays as it was.
int32_t LastRun_Write(const char* path, int exit_status);

// The program's end: records exit_status in LAST_RUN_FILE_PATH. When that
// fails, it says so on stderr and in the log ("Download_Main" /
// "Velmarkon.run nicht geschrieben" / the error), and a status of 0 becomes
// EXIT_FAILURES_LOGGED: the run did not do all it was asked. Then the run
// goes into the run history (run_history.h) with that status; a history
// that cannot be written is said on stderr only. Returns the status the
// program ends with.
int LastRun_Record(int exit_status);

// Reads the file: 0, SQL-style 1403 when there is none, -1 when it cannot be
// read or holds something else (also a pipe or a device at the name, which
// is never waited for).
int32_t LastRun_Read(const char* path, LastRun* out);
