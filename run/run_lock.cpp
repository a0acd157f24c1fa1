// The run lock of the working folder (see run_lock.h). The lock file stays
// on the disk after a run, empty: removing it would let a third run lock a
// new file while a second one still waits on the old. It is opened for
// reading only, so that runs under another account (which may not write a
// file the first one created) take the same lock.
//
// A lock file can still be deleted from under a run on POSIX (an open file
// can be unlinked there); a second run would then create a new one and
// start at once. So the run also locks the working folder itself, which
// cannot be taken away while the run works in it: first the lock file (as
// older runs do), then the folder, each waited for within the same bound.
// A lock file taken while it was being replaced is opened again, so that
// the file held is the one at the name.
#include "run/run_lock.h"

namespace {

const int32_t kRetryMs = 333;
// Opens in a row that found another file at the name once held; this many
// and the lock file cannot be opened.
const int kRenamedMax = 100;
int32_t g_wait_ms = 10 * 60 * 1000;
PlatFile g_lock = PLAT_NO_FILE;
PlatFile g_folder = PLAT_NO_FILE;
bool g_held = false;

int32_t TakeFile(int64_t until, PlatFile* f) {
  const uint32_t flags =
      PLAT_READ | PLAT_CREATE | PLAT_NO_FOLLOW | PLAT_NO_SHARE | PLAT_REGULAR_ONLY;
  int renamed = 0;
  for (;;) {
    int32_t err = Plat_Open(RUN_LOCK_FILE, flags, f);
    if (err == 0) {
      if (Plat_SameFile(*f, RUN_LOCK_FILE)) return 0;
      Plat_Close(*f);  // deleted or replaced while we waited: the file at the name
      if (++renamed < kRenamedMax) continue;
      return -1;
    }
    if (!Plat_IsBusy(err) || Plat_MonotonicMs() >= until) return err;
    Plat_SleepMs(kRetryMs);
  }
}

int32_t TakeFolder(int64_t until, PlatFile* f) {
  for (;;) {
    int32_t err = Plat_LockFolder(".", f);
    if (err == 0 || !Plat_IsBusy(err) || Plat_MonotonicMs() >= until) return err;
    Plat_SleepMs(kRetryMs);
  }
}

}  // namespace

int32_t RunLock_Take() {
  if (g_held) return 0;
  const int64_t until = Plat_MonotonicMs() + g_wait_ms;
  PlatFile file = PLAT_NO_FILE, folder = PLAT_NO_FILE;
  int32_t err = TakeFile(until, &file);
  if (err != 0) return err;
  err = TakeFolder(until, &folder);
  if (err != 0) {
    Plat_Close(file);
    return err;
  }
  g_lock = file;
  g_folder = folder;
  g_held = true;
  return 0;
}

void RunLock_Release() {
  if (!g_held) return;
  if (g_folder != PLAT_NO_FILE) Plat_Close(g_folder);
  Plat_Close(g_lock);
  g_lock = g_folder = PLAT_NO_FILE;
  g_held = false;
}

void RunLock_SetWait(int32_t ms) { g_wait_ms = ms; }
