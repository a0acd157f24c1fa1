// The state file of the program's last run (see last_run.h).
#include "run/last_run.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/download_main.h"
#include "run/run_history.h"
#include "support/datetime.h"
#include "support/file_replace.h"
#include "support/msg.h"
#include "support/platform.h"
#include "support/say.h"
#include "support/text.h"

namespace {

char g_cause[256];  // why this run could not work, for the state file

// One line "yyyymmddHHMMSS STATUS"; false for anything else.
bool ParseLine(const char* line, char end[15], int32_t* status) {
  for (int i = 0; i < 14; ++i)
    if (!isdigit(static_cast<unsigned char>(line[i]))) return false;
  if (line[14] != ' ') return false;
  const char* p = line + 15;
  char* stop = nullptr;
  long v = strtol(p, &stop, 10);
  if (stop == p || v < -2147483647L || v > 2147483647L) return false;
  while (*stop == '\r' || *stop == '\n') ++stop;
  if (*stop != '\0') return false;
  memcpy(end, line, 14);
  end[14] = '\0';
  *status = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int32_t LastRun_Read(const char* path, LastRun* out) {
  memset(out, 0, sizeof *out);
  // A few lines: anything larger, or anything but a regular file (a pipe
  // there must not make the reader wait), is not one of ours.
  char data[1024];
  size_t len = 0;
  int32_t err = Plat_ReadSmallFile(path, data, sizeof data, &len);
  if (Plat_IsMissing(err)) return 1403;
  if (err != 0) return -1;
  int32_t rc = 0;
  int n = 0;
  for (size_t at = 0; rc == 0 && at < len; ++n) {
    const char* nl = static_cast<const char*>(memchr(data + at, '\n', len - at));
    const size_t end = nl != nullptr ? static_cast<size_t>(nl - data) + 1 : len;
    char line[320];
    char stamp[15];
    int32_t status = 0;
    if (end - at >= sizeof line || memchr(data + at, '\0', end - at) != nullptr) {
      rc = -1;
      break;
    }
    memcpy(line, data + at, end - at);
    line[end - at] = '\0';
    at = end;
    if (n > 0 && strncmp(line, "cause ", 6) == 0) {  // why the last run could not work
      line[strcspn(line, "\r\n")] = '\0';
      CopyText(out->cause, line + 6);
      --n;
      continue;
    }
    if (!ParseLine(line, stamp, &status) || n >= 2) {
      rc = -1;
    } else if (n == 0) {
      CopyText(out->end, stamp);
      out->status = status;
      if (status == 0) CopyText(out->clean_end, stamp);
    } else if (status == 0 && out->status != 0) {
      CopyText(out->clean_end, stamp);
    } else {
      rc = -1;
    }
  }
  if (n == 0) rc = -1;
  if (rc != 0) memset(out, 0, sizeof *out);
  return rc;
}

int32_t LastRun_Write(const char* path, int exit_status) {
  char now[40], unused[9];
  Get_DateTime(now, unused, 4);
  LastRun before;
  const bool known = LastRun_Read(path, &before) == 0;

  char text[400];
  int len;
  if (exit_status != 0 && known && before.clean_end[0] != '\0')
    len = snprintf(text, sizeof text, "%.14s %d\n%.14s 0\n", now, exit_status, before.clean_end);
  else
    len = snprintf(text, sizeof text, "%.14s %d\n", now, exit_status);
  if (len > 0 && exit_status != 0 && g_cause[0] != '\0')
    len += snprintf(text + len, sizeof text - static_cast<size_t>(len), "cause %.250s\n", g_cause);
  if (len < 0 || static_cast<size_t>(len) >= sizeof text) return -1;

  return File_Replace(path, text, static_cast<size_t>(len), nullptr, 0, true);
}

void LastRun_SetCause(const char* cause) { CopyText(g_cause, cause ? cause : ""); }
const char* LastRun_Cause() { return g_cause; }

int LastRun_Record(int exit_status) {
  int status = exit_status;
  const int32_t err = LastRun_Write(LAST_RUN_FILE_PATH, exit_status);
  char text[160];
  if (err != 0) {
    Say("cannot write %s: %s", LAST_RUN_FILE_PATH, Plat_ErrorText(err, text, sizeof text));
    Msg_Report("Download_Main", "Velmarkon.run nicht geschrieben", err);
    if (status == 0) status = EXIT_FAILURES_LOGGED;
  }
  // The history is the operators' longer memory: a run it misses is said,
  // and fails nothing.
  const int32_t hist = RunHist_Write(RUN_HIST_FILE_PATH, status);
  if (hist != 0)
    Say("cannot write %s: %s; the run history misses this run", RUN_HIST_FILE_PATH,
        Plat_ErrorText(hist, text, sizeof text));
  return status;
}
