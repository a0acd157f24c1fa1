// Platform layer for POSIX systems: files with descriptors, flock(2) for
// the locks, fdatasync(2) for durability.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/platform.h"
#include "support/test_seams.h"

extern char** environ;

namespace {

int32_t Err() { return errno != 0 ? errno : EIO; }

int Fd(PlatFile f) { return static_cast<int>(f); }

// fd held with an exclusive lock, without waiting: 0 with *file set, or the
// error (fd closed) when another holds it.
int32_t Locked(int fd, PlatFile* file) {
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int32_t err = Err();
    close(fd);
    return err;
  }
  *file = fd;
  return 0;
}

int32_t Open(const char* path, uint32_t flags, PlatFile* file) {
  int mode = (flags & PLAT_WRITE) ? ((flags & PLAT_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (flags & PLAT_CREATE) mode |= O_CREAT;
  if (flags & PLAT_NEW) mode |= O_CREAT | O_EXCL;
  if (flags & PLAT_WRITE_THROUGH) mode |= O_DSYNC;
  if (flags & PLAT_NO_FOLLOW) mode |= O_NOFOLLOW;
  if (flags & PLAT_APPEND) mode |= O_APPEND;
  // A pipe or a device at the path must not make the open wait.
  if (flags & PLAT_REGULAR_ONLY) mode |= O_NONBLOCK;
  int fd;
  do {
    fd = open(path, mode | O_CLOEXEC | O_NOCTTY, (flags & PLAT_OWNER_ONLY) ? 0600 : 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENXIO: a pipe without a reader, or a device without its driver.
    if ((flags & PLAT_REGULAR_ONLY) && errno == ENXIO) return PLAT_NOT_REGULAR;
    return (flags & PLAT_NO_FOLLOW) && errno == ELOOP ? ELOOP : Err();
  }
  if (flags & (PLAT_REGULAR_ONLY | PLAT_NO_FOLLOW)) {
    struct stat sb;
    int32_t err = 0;
    if (fstat(fd, &sb) != 0) {
      err = Err();
    } else if ((flags & PLAT_REGULAR_ONLY) && !S_ISREG(sb.st_mode)) {
      err = PLAT_NOT_REGULAR;
    } else if ((flags & PLAT_NO_FOLLOW) && S_ISREG(sb.st_mode) && sb.st_nlink > 1) {
      err = PLAT_LINKED;  // nothing was written: no O_TRUNC, and refused before any lock
    } else if (flags & PLAT_REGULAR_ONLY) {
      const int fl = fcntl(fd, F_GETFL);
      if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = Err();
    }
    if (err != 0) {
      close(fd);
      return err;
    }
  }
  // Advisory locks keep the program's own writers apart; a process that
  // holds the lock makes the open fail as a share mode would.
  if (flags & (PLAT_LOCK | PLAT_NO_SHARE)) return Locked(fd, file);
  *file = fd;
  return 0;
}

int32_t Close(PlatFile file) {
  // Closing the descriptor releases its lock.
  return close(Fd(file)) == 0 ? 0 : Err();
}

int32_t Write(PlatFile file, const void* data, size_t len, size_t* done) {
  const char* p = static_cast<const char*>(data);
  while (*done < len) {
    ssize_t n = write(Fd(file), p + *done, len - *done);
    if (n > 0) {
      *done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 ? Err() : EIO;
    }
  }
  return 0;
}

int32_t Read(PlatFile file, void* buf, size_t len, size_t* got) {
  char* p = static_cast<char*>(buf);
  while (*got < len) {
    ssize_t n = read(Fd(file), p + *got, len - *got);
    if (n > 0) {
      *got += static_cast<size_t>(n);
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return Err();
    }
  }
  return 0;
}

int32_t SeekEnd(PlatFile file, int64_t* pos) {
  off_t at = lseek(Fd(file), 0, SEEK_END);
  if (at < 0) return Err();
  *pos = static_cast<int64_t>(at);
  return 0;
}

int32_t Seek(PlatFile file, int64_t pos) {
  return lseek(Fd(file), static_cast<off_t>(pos), SEEK_SET) < 0 ? Err() : 0;
}

int32_t Truncate(PlatFile file, int64_t len) {
  int rc;
  do {
    rc = ftruncate(Fd(file), static_cast<off_t>(len));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : Err();
}

int32_t DataSync(PlatFile file) {
  int rc;
  do {
    rc = fdatasync(Fd(file));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : Err();
}

int32_t Rename(const char* from, const char* to) { return rename(from, to) == 0 ? 0 : Err(); }

int32_t Remove(const char* path) { return unlink(path) == 0 ? 0 : Err(); }

int32_t SyncDir(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Err();
  int32_t rc = fsync(fd) == 0 ? 0 : Err();
  close(fd);
  return rc;
}

// The identity check of Plat_SameFile (defined below with the other path calls).
bool SameFileOf(PlatFile file, const char* path);

const PlatFileOps kSystemOps = {Open,     Close,    Write,  Read,   SeekEnd, Seek,
                                Truncate, DataSync, Rename, Remove, SyncDir, SameFileOf};

}  // namespace

const PlatFileOps* Plat_SystemOps() { return &kSystemOps; }

const char* Plat_ErrorText(int32_t err, char* buf, size_t size) {
  if (size == 0) return buf;
  // The program keeps the "C" locale: the texts are the system's English ones.
  snprintf(buf, size, "%s", strerror(err));
  return buf;
}

bool Plat_IsBusy(int32_t err) { return err == EWOULDBLOCK || err == EAGAIN; }

bool Plat_IsMissing(int32_t err) { return err == ENOENT; }

bool Plat_IsExisting(int32_t err) { return err == EEXIST; }

bool Plat_IsLink(int32_t err) { return err == ELOOP || err == PLAT_LINKED; }

bool Plat_IsLasting(int32_t err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EISDIR:
    case ENAMETOOLONG:
      return true;
    default:
      return err == PLAT_NOT_REGULAR || Plat_IsLink(err);
  }
}

int32_t Plat_Stat(const char* path, PlatStat* st) {
  struct stat sb;
  st->kind = PLAT_MISSING;
  st->size = 0;
  if (lstat(path, &sb) != 0) return errno == ENOENT ? 0 : Err();
  st->size = static_cast<int64_t>(sb.st_size);
  st->kind = S_ISREG(sb.st_mode)   ? PLAT_REGULAR
             : S_ISDIR(sb.st_mode) ? PLAT_DIRECTORY
             : S_ISLNK(sb.st_mode) ? PLAT_LINK
                                   : PLAT_OTHER;
  return 0;
}

namespace {

bool SameFileOf(PlatFile file, const char* path) {
  struct stat held, named;
  if (fstat(Fd(file), &held) != 0 || stat(path, &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

int32_t Plat_ReadSmallFile(const char* path, char* buf, size_t max, size_t* len) {
  *len = 0;
  // Non-blocking, so that a pipe or a device at the path cannot make the
  // open wait; only a regular file is read.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Err();
  struct stat sb;
  int32_t rc = 0;
  if (fstat(fd, &sb) != 0) {
    rc = Err();
  } else if (!S_ISREG(sb.st_mode)) {
    rc = PLAT_NOT_REGULAR;
  } else if (static_cast<uint64_t>(sb.st_size) > max) {
    rc = EFBIG;
  } else {
    rc = Plat_ReadRest(fd, buf, max, len, EFBIG);
  }
  close(fd);
  return rc;
}

int32_t Plat_FreeBytes(const char* path, int64_t* bytes) {
  struct statvfs sv;
  if (statvfs(path, &sv) != 0) return Err();
  *bytes = static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
  return 0;
}

int32_t Plat_MakeDir(const char* path) {
  if (mkdir(path, 0755) == 0 || errno == EEXIST) return 0;
  return Err();
}

int32_t Plat_LockFolder(const char* path, PlatFile* file) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Err();
  return Locked(fd, file);
}

int32_t Plat_CopyAccess(const char* path, PlatFile file) {
  struct stat want, have;
  if (stat(path, &want) != 0 || fstat(Fd(file), &have) != 0) return Err();
  // Only root gives a file away (EPERM, PLAT_NOT_OWNER); an owner keeps a
  // file that is its own already, or passes it to one of its groups.
  if ((have.st_uid != want.st_uid || have.st_gid != want.st_gid) &&
      fchown(Fd(file), want.st_uid, want.st_gid) != 0)
    return Err();
  return fchmod(Fd(file), want.st_mode & 07777) == 0 ? 0 : Err();
}

namespace {

// The name of a user or a group id, or the number where there is none.
void IdName(bool is_group, unsigned id, char* out, size_t size) {
  char buf[4096];
  const char* name = nullptr;
  if (is_group) {
    struct group g, *found = nullptr;
    if (getgrgid_r(id, &g, buf, sizeof buf, &found) == 0 && found) name = g.gr_name;
  } else {
    struct passwd p, *found = nullptr;
    if (getpwuid_r(id, &p, buf, sizeof buf, &found) == 0 && found) name = p.pw_name;
  }
  if (name)
    snprintf(out, size, "%s", name);
  else
    snprintf(out, size, "%u", id);
}

}  // namespace

int32_t Plat_Owner(const char* path, char* user, char* group, size_t size, bool* foreign) {
  struct stat sb;
  if (stat(path, &sb) != 0) return Err();
  IdName(false, sb.st_uid, user, size);
  IdName(true, sb.st_gid, group, size);
  *foreign = sb.st_uid != geteuid();
  return 0;
}

bool Plat_IsRoot() { return geteuid() == 0; }

bool Plat_IsTerminal(FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

namespace {

// The terminal's settings while a hidden line is read, for a signal that
// ends the process meanwhile.
struct termios g_tty;
volatile sig_atomic_t g_tty_hidden = 0;

void ShowAgainAndEnd(int sig) {
  if (g_tty_hidden) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_tty);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

int32_t Plat_ReadHidden(const char* prompt, char* out, size_t size) {
  if (out == nullptr || size == 0) return EINVAL;
  out[0] = '\0';
  if (!isatty(STDIN_FILENO)) return PLAT_NOT_TERMINAL;
  struct termios tty;
  if (tcgetattr(STDIN_FILENO, &tty) != 0) return Err();
  // A stop (Ctrl+Z) would hand the shell a terminal without echo: it waits
  // until the line is read. The signals that end the process show it again.
  sigset_t stop, mask;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &mask);
  const int ends[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction show, before[4];
  memset(&show, 0, sizeof show);
  show.sa_handler = ShowAgainAndEnd;
  sigemptyset(&show.sa_mask);
  g_tty = tty;
  g_tty_hidden = 1;
  for (size_t i = 0; i < 4; ++i) sigaction(ends[i], &show, &before[i]);
  struct termios quiet = tty;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  quiet.c_lflag |= ECHONL;  // the line end still shows: the next output starts a line
  int32_t err = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0 ? 0 : Err();
  if (err == 0) {
    fputs(prompt, stderr);
    fflush(stderr);
    size_t n = 0;
    char c = '\0';
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) err = Err();
      if (got <= 0 || c == '\n') break;
      if (n + 1 < size) out[n++] = c;
    }
    if (c != '\n') fputc('\n', stderr);  // ended without a line end the echo would show
    if (n > 0 && out[n - 1] == '\r') --n;
    out[n] = '\0';
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &tty);
  g_tty_hidden = 0;
  for (size_t i = 0; i < 4; ++i) sigaction(ends[i], &before[i], nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return err;
}

void Plat_LocalTime(time_t t, struct tm* out) {
  if (out == nullptr) return;
  if (localtime_r(&t, out) == nullptr) memset(out, 0, sizeof *out);
}

int64_t Plat_MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Plat_SleepMs(int32_t ms) {
  if (ms <= 0) return;
  struct timespec rest;
  rest.tv_sec = ms / 1000;
  rest.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // Sleep the whole time even when a signal interrupts.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void Plat_StartProcess() { signal(SIGXFSZ, SIG_IGN); }

const char* Plat_ArgCodeset() {
  static char codeset[64];
  if (codeset[0] == '\0') {
    // The environment's locale only for this question: the program keeps the
    // "C" locale, whose numbers have a '.' as the records need.
    char saved[256];
    const char* now = setlocale(LC_ALL, nullptr);
    snprintf(saved, sizeof saved, "%s", now != nullptr ? now : "C");
    if (setlocale(LC_ALL, "") == nullptr) setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    snprintf(codeset, sizeof codeset, "%s", cs != nullptr && *cs != '\0' ? cs : "ANSI_X3.4-1968");
    setlocale(LC_ALL, saved);
  }
  return codeset;
}

int32_t Plat_Pid() { return static_cast<int32_t>(getpid()); }

int32_t Plat_Spawn(const char* const* argv, int64_t* pid) {
  pid_t child = 0;
  int rc = posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) return rc;
  *pid = child;
  return 0;
}

int32_t Plat_SpawnRedirected(const char* const* argv, const char* out, const char* err,
                             int64_t* pid) {
  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return rc;
  const int kOut = O_WRONLY | O_CREAT | O_TRUNC;
  rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 1, out, kOut, 0644);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 2, err, kOut, 0644);
  pid_t child = 0;
  if (rc == 0)
    rc = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  *pid = child;
  return 0;
}

int32_t Plat_Wait(int64_t pid, int32_t timeout_ms, int* status) {
  const int64_t until = Plat_MonotonicMs() + (timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int ws = 0;
    pid_t r = waitpid(static_cast<pid_t>(pid), &ws, WNOHANG);
    if (r == static_cast<pid_t>(pid)) {
      *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : 255;
      return 0;
    }
    if (r < 0 && errno != EINTR) return Err();
    if (timeout_ms >= 0 && Plat_MonotonicMs() >= until) return 1;
    Plat_SleepMs(5);
  }
}

void Plat_Kill(int64_t pid) { kill(static_cast<pid_t>(pid), SIGKILL); }

int32_t Plat_SetEnv(const char* name, const char* value) {
  int rc = value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  return rc == 0 ? 0 : Err();
}

int32_t Plat_MakeTempDir(const char* prefix, char* out, size_t size) {
  const char* tmp = getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') tmp = "/tmp";
  int n = snprintf(out, size, "%s/%sXXXXXX", tmp, prefix);
  if (n < 0 || static_cast<size_t>(n) >= size) return ENAMETOOLONG;
  return mkdtemp(out) != nullptr ? 0 : Err();
}
