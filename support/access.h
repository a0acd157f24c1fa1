// What the account a program runs as may do, asked without doing it: for the
// preflight of velmarkon-status, which must tell whether a run could write a
// file or a folder while it changes nothing, and for telling a running run
// from one that is gone. Nothing here opens, makes or changes a file.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether this process may write the file at path (folder false) or make and
// remove files in the folder at path (folder true), judged by the system with
// the process's effective user and groups (POSIX: faccessat with
// AT_EACCESS, so access control lists and read-only file systems count; on
// Windows: the file's security descriptor checked against the process's
// token, and the read-only attribute of a file). Returns 0, or the system's
// error (POSIX: EACCES, EROFS, ENOENT ...; Windows: 5 access denied, 2 ...).
int32_t Acc_MayWrite(const char* path, bool folder);

// The name of the account this process runs as (POSIX: of its effective
// user; its number when the user has no name), into out.
void Acc_Account(char* out, size_t size);

// Whether the file or folder at path belongs to another account than this
// process's effective user; its owner's name (or number) into owner. False
// also when that cannot be told (and on Windows, where a file's owner does
// not decide what others may do with it).
bool Acc_OwnedByOther(const char* path, char* owner, size_t size);

// Whether a process with this id is running now (also one of another
// account, which this process may not signal).
bool Acc_ProcessAlive(long pid);
