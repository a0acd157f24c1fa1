// Platform layer: the operating-system services the program needs, behind
// one seam. Everything else in the tree is portable C++ and reaches files,
// locks, clocks and processes only through these functions; the POSIX and
// the Windows implementation live in platform_posix.cpp and platform_win.cpp.
//
// File operations return 0 or the operating system's own error number
// (errno, or GetLastError() on Windows): that number is what the program's
// log entries show. They reach the system through a table of operations
// (PlatFileOps) so that tests can put a fault-injecting table in its place;
// the program itself always runs on the system's table.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// The program's fixed paths, relative to its working folder, as this
// platform writes them.
#if defined(_WIN32)
#define PLAT_SEP "\\"
#else
#define PLAT_SEP "/"
#endif
#define PLAT_MSG_DIR "." PLAT_SEP "Msg"
#define PLAT_MSG_FILE PLAT_MSG_DIR PLAT_SEP "Velmarkon.Txt"
#define PLAT_SND_DIR ".." PLAT_SEP "Comm" PLAT_SEP "Buff"
#define PLAT_INI_FILE \
  ".." PLAT_SEP ".." PLAT_SEP ".." PLAT_SEP ".." PLAT_SEP "files" PLAT_SEP "korvantis.ini"

// An open file: a descriptor or a handle.
typedef intptr_t PlatFile;
constexpr PlatFile PLAT_NO_FILE = -1;

// How Plat_Open opens a file.
enum : uint32_t {
  PLAT_READ = 1u << 0,
  PLAT_WRITE = 1u << 1,
  PLAT_CREATE = 1u << 2,         // create it when it is missing
  PLAT_WRITE_THROUGH = 1u << 3,  // every write is on the disk when it returns
  // A link at the path is refused: a symbolic link, and a file that has
  // another name as well (a hard link), which would take what is written
  // into that other name's file too (a send buffer linked to the
  // configuration, the log linked to the database). The file's link count
  // is read from the opened file, so the file checked is the file written.
  PLAT_NO_FOLLOW = 1u << 4,
  // One writer at a time: while the file is open no other writer may open it
  // this way, readers may (the log). A held file gives an error for which
  // Plat_IsBusy is true.
  PLAT_LOCK = 1u << 5,
  // Nobody else may open the file while it is open (the send buffers).
  PLAT_NO_SHARE = 1u << 6,
  PLAT_NEW = 1u << 7,         // create it; an existing file is an error
  PLAT_OWNER_ONLY = 1u << 8,  // a file this open creates is for its owner alone (POSIX)
  // Every write goes to the file's end as it is at that moment, also when
  // another process cut the file meanwhile (POSIX: O_APPEND). On Windows
  // the caller moves to the end before each write, as it always has.
  PLAT_APPEND = 1u << 9,
  // Only a regular file is opened: anything else at the path (a pipe, a
  // device, a folder) is refused with PLAT_NOT_REGULAR, and the open never
  // waits for it (POSIX: opened with O_NONBLOCK, which is cleared again once
  // the file is known to be regular; Windows: GetFileType is FILE_TYPE_DISK).
  PLAT_REGULAR_ONLY = 1u << 10,
};

// The error of an open with PLAT_REGULAR_ONLY, and of Plat_ReadSmallFile, that
// found something other than a regular file at the path.
#if defined(_WIN32)
constexpr int32_t PLAT_NOT_REGULAR = 222;  // ERROR_BAD_FILE_TYPE
#else
constexpr int32_t PLAT_NOT_REGULAR = EINVAL;
#endif

// The error of an open with PLAT_NO_FOLLOW that found a file with more than
// one name (the system's "too many links").
#if defined(_WIN32)
constexpr int32_t PLAT_LINKED = 1142;  // ERROR_TOO_MANY_LINKS
#else
constexpr int32_t PLAT_LINKED = EMLINK;
#endif

enum PlatKind : uint8_t { PLAT_MISSING, PLAT_REGULAR, PLAT_DIRECTORY, PLAT_LINK, PLAT_OTHER };

struct PlatStat {
  PlatKind kind;
  int64_t size;
};

// The file operations, as a table that tests may replace.
struct PlatFileOps {
  int32_t (*open)(const char* path, uint32_t flags, PlatFile* file);
  int32_t (*close)(PlatFile file);
  // Writes len bytes (all of them, or fewer when an error ends the write);
  // *done says how many reached the file.
  int32_t (*write)(PlatFile file, const void* data, size_t len, size_t* done);
  int32_t (*read)(PlatFile file, void* buf, size_t len, size_t* got);
  int32_t (*seek_end)(PlatFile file, int64_t* pos);  // to the end; *pos its offset
  int32_t (*seek)(PlatFile file, int64_t pos);
  int32_t (*truncate)(PlatFile file, int64_t len);
  int32_t (*data_sync)(PlatFile file);  // the file's data and size on the disk
  // Replaces an existing "to". Windows renames no open file: callers close
  // it first.
  int32_t (*rename)(const char* from, const char* to);
  int32_t (*remove)(const char* path);
  int32_t (*sync_dir)(const char* dir);  // a new name in dir on the disk
  bool (*same_file)(PlatFile file, const char* path);  // see Plat_SameFile
};

// The operating system's table, and the table in use (the system's unless
// a test replaced it; nullptr puts the system's back).
const PlatFileOps* Plat_SystemOps();
void Plat_SetOps(const PlatFileOps* ops);

int32_t Plat_Open(const char* path, uint32_t flags, PlatFile* file);
int32_t Plat_Close(PlatFile file);
int32_t Plat_Write(PlatFile file, const void* data, size_t len, size_t* done);
int32_t Plat_Read(PlatFile file, void* buf, size_t len, size_t* got);
int32_t Plat_SeekEnd(PlatFile file, int64_t* pos);
int32_t Plat_Seek(PlatFile file, int64_t pos);
int32_t Plat_Truncate(PlatFile file, int64_t len);
int32_t Plat_DataSync(PlatFile file);
int32_t Plat_Rename(const char* from, const char* to);
int32_t Plat_Remove(const char* path);
int32_t Plat_SyncDir(const char* dir);

// The system's text for one of its error numbers, into buf (size bytes, in
// the program's code page; the line end of Windows' texts left off).
// Returns buf.
const char* Plat_ErrorText(int32_t err, char* buf, size_t size);

// True for the errors of a file another process holds (a lock or a share
// mode), which are worth waiting out.
bool Plat_IsBusy(int32_t err);
// True for the error of a path that does not exist.
bool Plat_IsMissing(int32_t err);
// True for the error of a PLAT_NEW open that found the file there.
bool Plat_IsExisting(int32_t err);
// True for the errors of a PLAT_NO_FOLLOW open that found a link at the
// path: a symbolic link, or a file with another name (PLAT_LINKED).
bool Plat_IsLink(int32_t err);
// True for the errors of an open or a write that no wait mends within a
// run: a missing folder, no permission, a read-only or full disk, not a
// regular file, a link.
bool Plat_IsLasting(int32_t err);

// What is at path, without following a link at the path itself.
int32_t Plat_Stat(const char* path, PlatStat* st);
// True when the open file is still the one that path names.
bool Plat_SameFile(PlatFile file, const char* path);
// Reads a regular file of at most max bytes whole into buf (which has room
// for max bytes); anything else is refused without waiting: a folder, a
// device or a pipe with PLAT_NOT_REGULAR, a larger file with an error of its
// own. *len is the number of bytes read.
int32_t Plat_ReadSmallFile(const char* path, char* buf, size_t max, size_t* len);
// Its last step on every platform: the rest of an open regular file into
// buf (at most max bytes, *len of them), too_large when more than max are
// there by the time it is read (the file grew).
int32_t Plat_ReadRest(PlatFile file, char* buf, size_t max, size_t* len, int32_t too_large);
int32_t Plat_MakeDir(const char* path);  // 0 also when it exists
// The bytes free for this account on the file system of path.
int32_t Plat_FreeBytes(const char* path, int64_t* bytes);
// Locks the folder at path as this process's own (the run lock's second
// part): on POSIX the folder is opened and locked with flock(2), so that a
// lock file deleted from under a run does not free the working folder; a
// folder another process has locked gives an error for which Plat_IsBusy
// is true. *file is let go with Plat_Close. On Windows an open file cannot
// be deleted, so the lock file is enough: nothing is locked, 0 is returned
// and *file is PLAT_NO_FILE.
int32_t Plat_LockFolder(const char* path, PlatFile* file);
// Gives the open file the owner, the group and the access rights of the
// file at path (POSIX: fchown, then its permission bits). Only the system's
// administrator may give a file to another account: when the owner or the
// group cannot be given and the open file does not have them already,
// PLAT_NOT_OWNER is returned and the rights are left alone. Nothing on
// Windows, where a file takes the rights its folder passes on.
int32_t Plat_CopyAccess(const char* path, PlatFile file);
#if defined(_WIN32)
constexpr int32_t PLAT_NOT_OWNER = 1307;  // ERROR_INVALID_OWNER
#else
constexpr int32_t PLAT_NOT_OWNER = EPERM;
#endif

// The account and the group that own the file or folder at path (what a
// link there points to), as names, or as numbers where the system has no
// name for them, into user and group (size bytes each); *foreign
// is set when the owner is another account than the one this process runs
// as. On Windows both are "" and *foreign is false: files there have no
// owner that decides who may use them.
int32_t Plat_Owner(const char* path, char* user, char* group, size_t size, bool* foreign);
// True when this process runs with the administrator's rights over every
// file (POSIX: effective user id 0). False on Windows, where a file's
// rights come from its folder whoever creates it.
bool Plat_IsRoot();

// True when the stream is a terminal (a person types, a console on
// Windows), false for a file or a pipe.
bool Plat_IsTerminal(FILE* stream);
// Reads one line that a person types on the terminal at standard input,
// without showing it: prompt goes to standard error, the echo is turned off
// for the read and on again afterwards, also when the read fails or a
// signal (POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT; Windows: Ctrl+C, the
// console closed) ends the process meanwhile; a stop (Ctrl+Z) waits until
// the line is read. The line goes to out as UTF-8 without its line end (a
// longer one is cut to size - 1 bytes; an end of input ends it too).
// Returns 0, or the system's error (PLAT_NOT_TERMINAL when standard input is
// no terminal).
int32_t Plat_ReadHidden(const char* prompt, char* out, size_t size);
#if defined(_WIN32)
constexpr int32_t PLAT_NOT_TERMINAL = 6;  // ERROR_INVALID_HANDLE
#else
constexpr int32_t PLAT_NOT_TERMINAL = ENOTTY;
#endif

// Current calendar time. Tests may fix it with Plat_SetClock.
time_t Plat_Now();
// Local broken-down time of t.
void Plat_LocalTime(time_t t, struct tm* out);
// True while the clock is fixed.
bool Plat_ClockFixed();
// A clock for measuring waits: milliseconds since some fixed point.
int64_t Plat_MonotonicMs();
void Plat_SleepMs(int32_t ms);

// Called first thing in the program: a signal that would end the process
// where a call should fail is turned off (on POSIX, SIGXFSZ: a write beyond
// the file-size limit then fails with EFBIG like a full disk). On Windows
// the system's error dialogs are turned off, so that a run that nobody
// watches never waits for a click.
void Plat_StartProcess();

// The character set the command-line arguments arrive in, as the system
// names it: on POSIX the codeset of the environment's locale (LC_ALL,
// LC_CTYPE, LANG; "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968" for the C
// locale), on Windows the ANSI code page ("CP1252"). The program's own
// locale stays "C". Never nullptr.
const char* Plat_ArgCodeset();

// Processes, for the program's run lock messages, tests and the benchmark.
int32_t Plat_Pid();
// Starts argv[0] (a path to the program file; on Windows ".exe" may be left
// off) with the given arguments (argv ends with nullptr) in the current
// folder, with the caller's environment; *pid identifies it. Returns 0 or
// the system's error.
int32_t Plat_Spawn(const char* const* argv, int64_t* pid);
// The same with standard input from the null device and standard output
// and standard error going to the files out and err (created or emptied).
int32_t Plat_SpawnRedirected(const char* const* argv, const char* out, const char* err,
                             int64_t* pid);
// The status Plat_Wait gives for a process that Plat_Kill ended: 128 + 9 on
// both systems (POSIX reports SIGKILL so; on Windows Plat_Kill makes it the
// process's exit code).
constexpr int PLAT_KILLED_STATUS = 137;
// Waits at most timeout_ms (negative: without limit) for a process this one
// started to end. Returns 0 and its exit status in *status (a process ended
// by a signal gives 128 plus the signal on POSIX; on Windows the status is
// the exit code, for a crash the exception code), or 1 when it is still
// running.
int32_t Plat_Wait(int64_t pid, int32_t timeout_ms, int* status);
// Ends the process at once, as a crash or a power cut would (also the
// calling process itself, given Plat_Pid()).
void Plat_Kill(int64_t pid);
// Makes a new folder below the system's temporary folder; its path, with no
// separator at the end, goes to out.
int32_t Plat_MakeTempDir(const char* prefix, char* out, size_t size);
