// What the tests and the benchmark set in the database session, beside the
// program's interface.
#pragma once

#include "db/connect.h"

// Replaces the table of back ends (a build without one); nullptr restores
// the build's own.
void Db_SetBackends(const DbBackendRow* rows, int count);
// Called after every commit of the session (the order of the program's
// durable steps is watched by it); nullptr: none.
void Db_SetCommitHook(void (*hook)());
