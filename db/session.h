// The database session of a run, in one place: the back end it runs on, the
// registry of the program's statements (each prepared on the back end at its
// first use, released with the session), the unit of work and the
// savepoints joined inside it, the wait for locks another session holds,
// and the database's text of the last failure. The statement layer
// (db/sql.h) runs statements on it; the session calls nothing of that layer.
//
// States:
//   not connected  no back end; every statement answers SQL_NOT_CONNECTED
//   connected      Db_Attach (by dbConnect, db/connect.h): a change commits
//                  at once
//   in a unit      Db_Begin: changes wait for Db_End's commit or rollback;
//                  Db_Enter/Db_Leave count the savepoints joined inside
//   back to connected by Db_End; to not connected by dbDisconnect
// Db_Begin is for the connected state alone (a unit does not nest), Db_End
// for a unit whose savepoints were all left, Db_Leave for a savepoint
// joined: each asserts it (support/check.h).
#pragma once

#include <cstdint>

#include "db/connect.h"

class DbBackend;
struct SqlStmt;

DbBackend* Db_Backend();
// What an operator should know of how the connected database keeps its
// text ("" when nothing, or when not connected).
const char* Db_TextNote();
// Hands the session a connected back end (the session owns it then).
void Db_Attach(DbBackend* be);
// Commits the session's work; the result is returned for those who look.
int32_t dbCommit();
// Ends the session and forgets every prepared statement (tests, tools).
void dbDisconnect();

// The registry: every statement of the program, in no particular order.
void Db_Register(SqlStmt* st);
void Db_Unregister(SqlStmt* st);
SqlStmt* Db_Statements();
// The back end with st prepared on it, or nullptr and *rc the code to return.
DbBackend* Db_Prepared(SqlStmt* st, int32_t* rc);

// A unit of work: the changes from Db_Begin to Db_End are committed together,
// or rolled back together. On the embedded database Db_Begin takes the write
// lock at once (waiting at most the lock wait); a held database gives
// SQL_RESOURCE_BUSY. Db_End(true) commits (a failed commit rolls the unit
// back and is returned), Db_End(false) rolls back.
int32_t Db_Begin();
int32_t Db_End(bool commit);
bool Db_InUnit();
// Savepoints joined inside the unit (or outside one, where the savepoint's
// end commits): their number, counted up and down by the statement layer.
int Db_Depth();
void Db_Enter();
void Db_Leave();

// After every call: a failure's text is kept with its code; the first lock
// wait that timed out makes the later ones short.
void Db_Note(DbBackend* be, int32_t rc, bool row_failed);
// The database's own text of the last call that failed with rc, or "".
const char* Db_ErrorOf(int32_t rc);
// The longest wait for a lock another session holds: 10 s until the first
// wait of the process has timed out, 1 s after that, so that a held
// database cannot keep a run for long.
int32_t Db_LockWaitMs();
