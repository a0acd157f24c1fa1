// What the tests (and the benchmark) set in the support modules, and what
// they read of them, beside the program's interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

// The message log (support/msg.h): entries written since the start or the
// last rotation; entries that could not be written (they went to stderr);
// the longest wait for a log file another process holds, per entry (10 s);
// the current log and rotation file names.
int32_t Msg_Count();
int32_t Msg_Unwritten();
void Msg_SetLockWait(int32_t ms);
const char* Msg_FileName();
const char* Msg_OldFileName();

// The calendar clock fixed to t (0: back to the system clock).
void Plat_SetClock(time_t t);
// Sets (value nullptr: removes) a variable of this process's environment,
// which the processes it starts inherit.
int32_t Plat_SetEnv(const char* name, const char* value);

// Where the operator's lines go (nullptr: standard error).
void Say_SetStream(FILE* out);
