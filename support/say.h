// What an operator reads beside the message log: every failure on standard
// error, with its object (a path, a table and a key, a production area, a
// statement) and its cause (the system's text, the database's own message),
// in the caller's character set. The log keeps its bytes for the programs
// of the system that read it; these lines are for people and for the
// scheduler's journal.
//
// A failure that ends something (the run, a table's download) is said at
// once. Failures of rows are summed: the part that finds why a row cannot
// go on puts the cause into the row's result (support/result.h), the table
// download hands it over with the row's key (Say_Row), and at the
// download's end Say_Rows writes one line per cause with the number of rows
// and their first and last key, so that a hundred thousand rows that fail
// alike make one line.
//
// Texts are built in Windows-1252 like everything else in the program.
// Nothing is allocated: the causes of one download are kept in a fixed
// table (the sixteen first; later ones are summed as "other causes").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One line "velmarkon: TEXT" at once (printf-style).
void Say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Room for a line or a cause (the same as a row result's cause).
enum { SAY_TEXT = 400 };

// The system's text of err, an error of a file (Plat_ErrorText), into buf;
// when it says that a link stands at the file's name (Plat_IsLink), what to
// do about it follows in parentheses. Returns buf.
const char* Say_FileError(int32_t err, char* buf, size_t size);

// A row (key) that failed as what says ("not sent", "sent, not released",
// ...) for cause.
void Say_Row(const char* what, const char* key, const char* cause);
// The rows of the table download table, one line per cause, then forgotten.
void Say_Rows(const char* table);

// The first failure said since Say_ForgetFirst (a line, or a row's cause
// with its key), for the run history; "" when none.
void Say_ForgetFirst();
const char* Say_FirstText();
