// What the tests set in the download frame, beside the program's interface.
#pragma once

#include <cstdint>

// The clock a download reads (nullptr: the system's).
void Dnl_SetClock(int64_t (*now)());
// The progress line's interval (10 s; 0: at every group end).
int32_t Dnl_ProgressMs();
void Dnl_SetProgress(int32_t ms);
// Rows go the held way on every back end (the embedded database runs the
// batch one change after the other), so that that way runs under every
// local test.
void Dnl_TestHoldRows(bool always);
