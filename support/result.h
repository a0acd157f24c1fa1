// What one step of a row came to: its fetch, its format, the writing of
// its records, its release. The step returns its result code as before
// (0, 1403, a negative code: the codes the log shows); what the caller
// needs beside the code to decide and to explain goes into the row's
// result, which the table download owns and hands to each step. Nothing
// of a failure waits in a global for whoever asks next.
//
//   row_only            a fetch or read whose row has a value that cannot be
//                       read: the row's other values arrived and the cursor
//                       goes on;
//   key_failed          of such a row, a value of its key: the row cannot be
//                       addressed by what arrived;
//   released_before     given to a release: this download released the row
//                       before (the cursor delivered it again), so a release
//                       that finds it released tells nobody;
//   cause               why the step failed, for people (a file and the
//                       system's text, a production area, the database's
//                       message); "" when the step said nothing.
#pragma once

#include <cstdint>

enum { RES_CAUSE = 400 };

struct RowResult {
  int32_t code = 0;
  bool row_only = false;
  bool key_failed = false;
  bool released_before = false;
  char cause[RES_CAUSE] = "";
};

// Ready for the next row: nothing failed, nothing said.
void Res_Clear(RowResult* r);
// Sets r's cause (printf-style), replacing one set before; r may be
// nullptr (a caller that wants no cause).
void Res_Cause(RowResult* r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// r's cause taken into out (fallback when none was set); r's cause emptied.
void Res_TakeCause(RowResult* r, char (&out)[RES_CAUSE], const char* fallback);
