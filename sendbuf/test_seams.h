// What the tests set in the send-buffer writer, beside the program's
// interface.
#pragma once

#include <cstdint>

// The longest wait for a send-buffer file another process holds, per open
// (10 s).
void SndDnl_SetLockWait(int32_t ms);
