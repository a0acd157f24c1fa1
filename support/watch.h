// The bound on a call that waits for another party (the database server): a
// call that has not returned within the limit is taken over by a watcher
// thread, which hands it to the owner's handler. The program's handler logs
// the stall and ends the process; nothing the stalled call would have done
// happens then.
//
// States: stopped (no watcher) -> started (Watch_Start: a watcher thread
// looks at the call under way every quarter of the limit, at most every
// second) -> stopped (Watch_Stop). A call is between Watch_Enter and
// Watch_Leave; calls do not nest. While stopped, Enter and Leave cost two
// atomic operations and watch nothing.
#pragma once

#include <cstdint>

// Starts the watcher: a call lasting limit_ms or longer makes it call
// expired(what), what being the name given to Watch_Enter. A started
// watcher is stopped first.
void Watch_Start(int32_t limit_ms, void (*expired)(const char* what));
void Watch_Stop();

// Around one call. Watch_Leave returns false when the call was taken over
// (its handler returned: tests); the handler the program sets never does.
void Watch_Enter(const char* what);
bool Watch_Leave();
