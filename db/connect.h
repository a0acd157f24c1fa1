// Connecting the session: the login from the configuration file, the back
// end chosen by the connect string from the back-end table, and, when it
// fails, which of its causes it was.
#pragma once

#include <cstdint>

class DbBackend;

// A connect string that names a back end this build does not contain: not a
// database fault, so never the "database unknown" code. Its low 8 bits give
// the exit status 5.
enum : int32_t { DB_BACKEND_MISSING = -12283 };

// One row per NET8 form: the prefix that selects it ("" stands for any other
// non-empty value, a data source name), the back end's name, and its factory
// (nullptr when this build has no such back end). A further back end is one
// more row.
struct DbBackendRow {
  const char* prefix;
  const char* name;
  DbBackend* (*create)();
};

// Reads LOGIN, PASS and NET8 from the configuration file and connects.
// NET8 "sqlite:PATH" opens the embedded database at PATH (relative to the
// working directory or absolute; the file must exist); "odbc:CONNECTION"
// or a plain data source name connects through ODBC. A NET8 whose back end
// this build lacks gives DB_BACKEND_MISSING.
int32_t dbConnect();
// Connects with the given values (what dbConnect does after reading them).
int32_t Db_ConnectWith(const char* user, const char* password, const char* net8);

// For a program that only reads (velmarkon-status): its sessions leave the
// database file as they find it. The embedded database keeps the journal
// mode its file has, where a run's session makes it WAL (which rewrites
// the file's header at the first connect).
void Db_SetReadOnly(bool read_only);
bool Db_ReadOnly();

// The back-end table of this build (db/backends.cpp), and the one in use
// (rows in the order they are matched).
const DbBackendRow* Db_BuildBackends(int* count);
const DbBackendRow* Db_Backends(int* count);
// The names of the back ends this build contains, each once, separated by
// ", " ("sqlite, odbc"). Returns out.
char* Db_BuiltBackends(char* out, int out_size);
// The name of the back end the last refused connect asked for ("" if none).
const char* Db_MissingBackend();
// The database's text of the error that failed the last connect ("" if none).
const char* Db_ConnectError();
// Why the last dbConnect or Db_ConnectWith failed, for the operator: the
// configuration file missing, no regular file or unreadable (its path and
// the system's text), a key missing or empty, the database file missing or
// no database, the data source unknown, the server unreachable, the login
// refused (with the database's own message). "" after a good connect.
const char* Db_ConnectCause();
