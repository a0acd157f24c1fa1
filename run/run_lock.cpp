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
//
// Who holds the lock goes into a second file, velmarkon.holder, not into
// the lock file: the lock file is opened for reading only (see above), and
// on Windows nobody else may open it while it is held. The holder file is
// replaced as a whole, and a waiting run reads it without waiting for it.
#include "run/run_lock.h"

#include <cstdio>
#include <cstring>

#include "support/datetime.h"
#include "support/file_replace.h"
#include "support/say.h"

namespace {

const int32_t kRetryMs = 333;
// Opens in a row that found another file at the name once held; this many
// and the lock file cannot be opened.
const int kRenamedMax = 100;
int32_t g_wait_ms = 10 * 60 * 1000;
PlatFile g_lock = PLAT_NO_FILE;
PlatFile g_folder = PLAT_NO_FILE;
bool g_held = false;
RunLockHolder g_stale;  // the holder file found when the lock was taken
bool g_found_stale = false;

// The wait goes on past its first attempt: said once, with the holder
// when its file names one.
void SayWaiting(int* waits) {
  if (++*waits != 2) return;
  char text[64];
  size_t len = 0;
  int pid = 0;
  char since[15] = "";
  bool named = Plat_ReadSmallFile(RUN_LOCK_HOLDER_FILE, text, sizeof text - 1, &len) == 0;
  if (named) {
    text[len] = '\0';
    named = sscanf(text, "%d %14[0-9]", &pid, since) == 2 && strlen(since) == 14;
  }
  if (named)
    Say("waiting for the run lock %s held by process %d since %.4s-%.2s-%.2s %.2s:%.2s:%.2s "
        "(at most %d s)",
        RUN_LOCK_FILE, pid, since, since + 4, since + 6, since + 8, since + 10, since + 12,
        static_cast<int>(g_wait_ms / 1000));
  else
    Say("waiting for the run lock %s held by another run (at most %d s)", RUN_LOCK_FILE,
        static_cast<int>(g_wait_ms / 1000));
}

// The holder file an earlier run left, if any.
bool FindStale(RunLockHolder* h) {
  char text[200];
  size_t len = 0;
  if (Plat_ReadSmallFile(RUN_LOCK_HOLDER_FILE, text, sizeof text - 1, &len) != 0) return false;
  text[len] = '\0';
  int used = 0;
  memset(h, 0, sizeof *h);
  if (sscanf(text, "%ld %14[0-9]%n", &h->pid, h->since, &used) != 2 || strlen(h->since) != 14)
    return false;
  const char* args = text + used + (text[used] == ' ');
  snprintf(h->args, sizeof h->args, "%.*s", static_cast<int>(strcspn(args, "\r\n")), args);
  return true;
}

// This process holds the lock since now, for a run with these arguments.
void NameHolder(const char* args) {
  char now[40], unused[9];
  Get_DateTime(now, unused, 4);
  char text[200];
  const int n = snprintf(text, sizeof text, "%d %.14s%s%.127s\n", static_cast<int>(Plat_Pid()), now,
                         args[0] ? " " : "", args);
  // Not synced: after a crash the next holder names itself anyway. A file
  // that cannot be replaced goes, so that no earlier holder is named.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof text ||
      File_Replace(RUN_LOCK_HOLDER_FILE, text, static_cast<size_t>(n), nullptr, 0, false) != 0)
    Plat_Remove(RUN_LOCK_HOLDER_FILE);
}

// How the lock file is opened (TakeFile adds PLAT_CREATE).
constexpr uint32_t kLockFlags = PLAT_READ | PLAT_NO_FOLLOW | PLAT_NO_SHARE | PLAT_REGULAR_ONLY;

int32_t TakeFile(int64_t until, int* waits, PlatFile* f) {
  const uint32_t flags = kLockFlags | PLAT_CREATE;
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
    SayWaiting(waits);
    Plat_SleepMs(kRetryMs);
  }
}

int32_t TakeFolder(int64_t until, int* waits, PlatFile* f) {
  for (;;) {
    int32_t err = Plat_LockFolder(".", f);
    if (err == 0 || !Plat_IsBusy(err) || Plat_MonotonicMs() >= until) return err;
    SayWaiting(waits);
    Plat_SleepMs(kRetryMs);
  }
}

}  // namespace

int32_t RunLock_Take(const char* args) {
  if (g_held) return 0;
  const int64_t until = Plat_MonotonicMs() + g_wait_ms;
  PlatFile file = PLAT_NO_FILE, folder = PLAT_NO_FILE;
  int waits = 0;
  int32_t err = TakeFile(until, &waits, &file);
  if (err != 0) return err;
  err = TakeFolder(until, &waits, &folder);
  if (err != 0) {
    Plat_Close(file);
    return err;
  }
  g_lock = file;
  g_folder = folder;
  g_held = true;
  g_found_stale = FindStale(&g_stale);
  NameHolder(args);
  return 0;
}

bool RunLock_Stale(RunLockHolder* out) {
  if (g_found_stale) *out = g_stale;
  return g_found_stale;
}

void RunLock_Release() {
  if (!g_held) return;
  Plat_Remove(RUN_LOCK_HOLDER_FILE);
  if (g_folder != PLAT_NO_FILE) Plat_Close(g_folder);
  Plat_Close(g_lock);
  g_lock = g_folder = PLAT_NO_FILE;
  g_held = false;
}

int32_t RunLock_Probe(bool* missing) {
  PlatFile file = PLAT_NO_FILE, folder = PLAT_NO_FILE;
  int32_t err = Plat_Open(RUN_LOCK_FILE, kLockFlags, &file);
  *missing = Plat_IsMissing(err);
  if (err != 0 && !*missing) return err;
  err = Plat_LockFolder(".", &folder);
  if (folder != PLAT_NO_FILE) Plat_Close(folder);
  if (file != PLAT_NO_FILE) Plat_Close(file);
  return err;
}

void RunLock_SetWait(int32_t ms) { g_wait_ms = ms; }
