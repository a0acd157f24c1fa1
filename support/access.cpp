// What the account may do, asked without doing it (see access.h).
#include "support/access.h"

#include <cstdio>

#if defined(_WIN32)

#include <vector>

#include "support/windows_headers.h"

namespace {

bool Wide(const char* path, std::vector<wchar_t>* out) {
  const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_ACP, 0, path, -1, out->data(), n) == n;
}

}  // namespace

// Each step returns the system's error at once. Only a file's read-only attribute refuses writing;
// a folder's does not. The security descriptor is checked against a duplicate of the process token
// at impersonation level.
int32_t Acc_MayWrite(const char* path, bool folder) {
  std::vector<wchar_t> w;
  if (!Wide(path, &w)) return static_cast<int32_t>(GetLastError());
  const DWORD attrs = GetFileAttributesW(w.data());
  if (attrs == INVALID_FILE_ATTRIBUTES) return static_cast<int32_t>(GetLastError());
  if (!folder && (attrs & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  const SECURITY_INFORMATION what =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD need = 0;
  // This call, with no buffer, only reports the size the descriptor needs, so a need of 0 means
  // the query itself failed.
  GetFileSecurityW(w.data(), what, nullptr, 0, &need);
  if (need == 0) return static_cast<int32_t>(GetLastError());
  std::vector<unsigned char> sd(need);
  if (!GetFileSecurityW(w.data(), what, sd.data(), need, &need))
    return static_cast<int32_t>(GetLastError());
  HANDLE token = nullptr, as_caller = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token))
    return static_cast<int32_t>(GetLastError());
  const BOOL duplicated = DuplicateToken(token, SecurityImpersonation, &as_caller);
  // The error is read before CloseHandle, which could replace it.
  const DWORD dup_err = GetLastError();
  CloseHandle(token);
  if (!duplicated) return static_cast<int32_t>(dup_err);
  GENERIC_MAPPING map = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                         FILE_ALL_ACCESS};
  // For a folder, the right to add a file in it; for a file, the rights to write and append.
  DWORD want = folder ? FILE_ADD_FILE : FILE_WRITE_DATA | FILE_APPEND_DATA;
  MapGenericMask(&want, &map);
  PRIVILEGE_SET privileges;
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const BOOL checked = AccessCheck(sd.data(), as_caller, want, &map, &privileges, &privileges_size,
                                   &granted, &allowed);
  const DWORD check_err = GetLastError();
  CloseHandle(as_caller);
  if (!checked) return static_cast<int32_t>(check_err);
  return allowed ? 0 : ERROR_ACCESS_DENIED;
}

void Acc_Account(char* out, size_t size) {
  char name[257];
  DWORD n = sizeof name;
  // A failed lookup leaves the name empty, and "(unknown)" is written instead.
  if (!GetUserNameA(name, &n)) name[0] = '\0';
  snprintf(out, size, "%s", name[0] ? name : "(unknown)");
}

bool Acc_OwnedByOther(const char*, char* owner, size_t size) {
  if (size > 0) owner[0] = '\0';
  return false;
}

bool Acc_ProcessAlive(long pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
  DWORD code = 0;
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

#else

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// An account without a name, or with an empty one, is written as its number, for example "1001".
void UserName(uid_t uid, char* out, size_t size) {
  const struct passwd* pw = getpwuid(uid);
  if (pw && pw->pw_name && pw->pw_name[0])
    snprintf(out, size, "%s", pw->pw_name);
  else
    snprintf(out, size, "%lu", static_cast<unsigned long>(uid));
}

}  // namespace

int32_t Acc_MayWrite(const char* path, bool folder) {
  // A folder: make and remove names in it (write), reach them (search).
  const int mode = folder ? W_OK | X_OK : W_OK;
  // AT_EACCESS checks the effective user and groups, not the real ones.
  return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0 ? 0 : errno;
}

void Acc_Account(char* out, size_t size) { UserName(geteuid(), out, size); }

bool Acc_OwnedByOther(const char* path, char* owner, size_t size) {
  if (size > 0) owner[0] = '\0';
  struct stat sb;
  // A path that cannot be read, or that this user owns, gives false with owner left empty.
  if (stat(path, &sb) != 0 || sb.st_uid == geteuid()) return false;
  UserName(sb.st_uid, owner, size);
  return true;
}

bool Acc_ProcessAlive(long pid) {
  // An id that pid_t cannot hold is refused before any signal. Signal 0 only asks whether the
  // process exists, and EPERM means it exists under another account.
  if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

#endif
