// Results that end a table download rather than fail one row, and how a
// download says what became of it: the log entry of such a result, and the
// operator's line on standard error.
#pragma once

#include <cstdint>

#include "support/result.h"
#include "support/say.h"

// A result that holds for every row of the table, not for one: the
// database held by another writer, read-only, a login that may not change
// the table, the connection lost, a server that does not answer. The
// download ends at the first, with one entry of its own saying which, and
// the rows after it stay marked.
bool Dnl_EndsDownload(int32_t rc);
// That entry's message ("Datenbank gesperrt" for any other code).
const char* Dnl_RefusalText(int32_t rc);
// The same in plain English, for the operator's line.
const char* Dnl_RefusalSaid(int32_t rc);

// The cause res holds of a failure logged as message with code (that, when
// no step named a cause), taken into out.
void Dnl_TakeCause(RowResult* res, char (&out)[SAY_TEXT], const char* message, int32_t code);
// A table's download (or re-marking) ends early at the row key for code,
// said once.
void Dnl_SayEnd(const char* table, const char* key, int32_t code);
