// The run history (see run_history.h).
#include "run/run_history.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "run/last_run.h"
#include "support/args.h"
#include "support/datetime.h"
#include "support/file_replace.h"
#include "support/text.h"

namespace {

char g_start[15];      // the run's start; "" before RunHist_Begin
int64_t g_begun_ms;    // the same on the monotonic clock
char g_args[128];      // its arguments, Windows-1252
RunHistEntry g_entry;  // a line being read
// The file, read whole: at most RUN_HIST_RUNS lines of RUN_HIST_LINE_MAX
// (and room for the LF a last line may lack).
constexpr size_t kFileMax = RUN_HIST_RUNS * RUN_HIST_LINE_MAX;
char g_file[kFileMax + 1];

void Now(char (&out)[15]) {
  char date[40], unused[9];
  Get_DateTime(date, unused, 4);
  CopyText(out, date);
}

// Text for one field: a TAB, CR, LF or other control character as '?'.
void Clean(char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7F) *s = '?';
}

bool Stamp(const char* s) {
  for (int i = 0; i < 14; ++i)
    if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
  return s[14] == '\0';
}

// "12.3" as milliseconds (tenths of a second).
bool Seconds(const char* s, int64_t* ms) {
  if (!isdigit(static_cast<unsigned char>(s[0]))) return false;
  char* end = nullptr;
  const long long whole = strtoll(s, &end, 10);
  if (end[0] != '.' || !isdigit(static_cast<unsigned char>(end[1])) || end[2] != '\0' ||
      whole > 1000000000LL)
    return false;
  *ms = whole * 1000 + (end[1] - '0') * 100;
  return true;
}

bool Table(const char* field, RunHistTable* t) {
  char seconds[24];
  int used = -1;
  if (sscanf(field,
             "%9s fetched=%d written=%d released=%d left-marked=%d failures=%d seconds=%23s%n",
             t->table, &t->fetched, &t->written, &t->released, &t->left, &t->failures, seconds,
             &used) != 7 ||
      !Seconds(seconds, &t->ms))
    return false;
  const char* rest = field + used;
  int more = -1;
  if (sscanf(rest, " unfetched=%d%n", &t->unfetched, &more) == 1) rest += more;
  if (strncmp(rest, " cause=", 7) == 0) {
    rest += 7;
    if (strlen(rest) >= sizeof t->cause) return false;
    CopyText(t->cause, rest);
    rest += strlen(rest);
  }
  return *rest == '\0';
}

// A table's field: the summary line's words, then its unfetched rows and
// its first cause where it has them. False when it does not fit.
bool AddTable(char (&line)[RUN_HIST_LINE_MAX], int* len, const DnlTotals& t);

// Keeps, in place, the lines of buf that read (each ending with LF), the
// last keep of them. Returns their length.
size_t KeepLines(char* buf, size_t len, int keep) {
  size_t to = 0;
  int lines = 0;
  for (size_t at = 0; at < len;) {
    const char* nl = static_cast<const char*>(memchr(buf + at, '\n', len - at));
    const size_t end = nl ? static_cast<size_t>(nl - buf) : len;
    size_t n = end - at;
    if (n > 0 && buf[at + n - 1] == '\r') --n;
    if (RunHist_Parse(buf + at, n, &g_entry)) {
      memmove(buf + to, buf + at, n);
      to += n;
      buf[to++] = '\n';
      ++lines;
    }
    at = end + 1;
  }
  size_t from = 0;  // the oldest beyond keep go
  for (; lines > keep; --lines)
    from =
        static_cast<size_t>(static_cast<const char*>(memchr(buf + from, '\n', to - from)) - buf) +
        1;
  memmove(buf, buf + from, to - from);
  return to - from;
}

// Appends printf-style text to line at *len; false when it does not fit.
bool Add(char (&line)[RUN_HIST_LINE_MAX], int* len, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
bool Add(char (&line)[RUN_HIST_LINE_MAX], int* len, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(line + *len, sizeof line - static_cast<size_t>(*len), fmt, ap);
  va_end(ap);
  if (n < 0 || static_cast<size_t>(*len + n) >= sizeof line) return false;
  *len += n;
  return true;
}

bool AddTable(char (&line)[RUN_HIST_LINE_MAX], int* len, const DnlTotals& t) {
  char cause[DNL_CAUSE_TEXT];
  CopyText(cause, t.cause);
  Clean(cause);
  return Add(line, len,
             "\t%s fetched=%d written=%d released=%d left-marked=%d failures=%d seconds=%lld.%lld",
             t.table, t.fetched, t.written, t.released, t.left, t.failures,
             static_cast<long long>(t.ms / 1000), static_cast<long long>(t.ms % 1000 / 100)) &&
         (t.unfetched == 0 || Add(line, len, " unfetched=%d", t.unfetched)) &&
         (!cause[0] || Add(line, len, " cause=%s", cause));
}

// A stamp's calendar time (local).
time_t TimeOf(const char* stamp) {
  struct tm tm = {};
  if (sscanf(stamp, "%4d%2d%2d%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
             &tm.tm_min, &tm.tm_sec) != 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Adds line (len bytes, its LF included) to the history at path: the runs
// so far that read, the oldest beyond the bound left out; a file that cannot
// be read (too large, not ours) is started anew.
int32_t Append(const char* path, const char* line, int len) {
  size_t old = 0;
  if (Plat_ReadSmallFile(path, g_file, kFileMax, &old) != 0) old = 0;
  old = KeepLines(g_file, old, RUN_HIST_RUNS - 1);
  return File_Replace(path, g_file, old, line, static_cast<size_t>(len), true);
}

}  // namespace

void RunHist_Begin(int argc, const char* const* argv) {
  Now(g_start);
  g_begun_ms = Plat_MonotonicMs();
  Dnl_ForgetTotals();
  g_args[0] = '\0';
  for (int i = 1; i < argc; ++i) {
    char arg[41];
    if (Args_ToCp1252(argv[i], arg, sizeof arg) != 0) {
      size_t k = 0;  // no Windows-1252 form: its plain ASCII
      for (const char* p = argv[i]; *p && k < sizeof arg - 1; ++p)
        arg[k++] = static_cast<unsigned char>(*p) < 0x80 ? *p : '?';
      arg[k] = '\0';
    }
    const size_t at = strlen(g_args);
    snprintf(g_args + at, sizeof g_args - at, "%s%s", i > 1 ? " " : "", arg);
  }
  Clean(g_args);
}

const char* RunHist_Args() { return g_args; }

int32_t RunHist_Write(const char* path, int exit_status) {
  char end[15];
  Now(end);
  const int64_t ms = g_start[0] ? Plat_MonotonicMs() - g_begun_ms : 0;
  char cause[256];
  CopyText(cause, LastRun_Cause());
  Clean(cause);
  char line[RUN_HIST_LINE_MAX];
  int len = 0;
  bool fits = Add(line, &len, "%s\t%s\t%lld.%lld\t%d\t%s\t%s", g_start[0] ? g_start : end, end,
                  static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000 / 100),
                  exit_status, g_args, exit_status != 0 ? cause : "");
  for (int i = 0; fits && Dnl_Totals(i); ++i) fits = AddTable(line, &len, *Dnl_Totals(i));
  if (!fits || !Add(line, &len, "\n")) return -1;
  return Append(path, line, len);
}

int32_t RunHist_WriteUnrecorded(const char* path, long pid, const char* start, const char* args) {
  char end[15], begun[15], text[128];
  Now(end);
  CopyText(begun, Stamp(start) ? start : end);
  CopyText(text, args);
  Clean(text);
  const long long seconds = static_cast<long long>(TimeOf(end) - TimeOf(begun));
  char line[RUN_HIST_LINE_MAX];
  int len = 0;
  if (!Add(line, &len, "%s\t%s\t%lld.0\t%d\t%s\tended without a record (process %ld)\n", begun, end,
           seconds > 0 ? seconds : 0, static_cast<int>(RUN_HIST_NO_RECORD), text, pid))
    return -1;
  return Append(path, line, len);
}

bool RunHist_Parse(const char* text, size_t len, RunHistEntry* out) {
  char line[RUN_HIST_LINE_MAX];
  if (len >= sizeof line || memchr(text, '\0', len) != nullptr) return false;
  memcpy(line, text, len);
  line[len] = '\0';
  memset(out, 0, sizeof *out);
  char* field[6 + DNL_TOTALS];
  int n = 0;
  for (char* p = line;;) {
    if (n == 6 + DNL_TOTALS) return false;  // more tables than a run has
    field[n++] = p;
    p = strchr(p, '\t');
    if (!p) break;
    *p++ = '\0';
  }
  if (n < 6 || !Stamp(field[0]) || !Stamp(field[1]) || !Seconds(field[2], &out->ms)) return false;
  char* stop = nullptr;
  const long status = strtol(field[3], &stop, 10);
  if (stop == field[3] || *stop != '\0' || status < -2147483647L || status > 2147483647L ||
      strlen(field[4]) >= sizeof out->args || strlen(field[5]) >= sizeof out->cause)
    return false;
  CopyText(out->start, field[0]);
  CopyText(out->end, field[1]);
  out->status = static_cast<int32_t>(status);
  CopyText(out->args, field[4]);
  CopyText(out->cause, field[5]);
  for (int i = 6; i < n; ++i)
    if (!Table(field[i], &out->table[out->tables++])) return false;
  return true;
}

int32_t RunHist_Read(const char* path, RunHistEntry* out, int max, int* n) {
  *n = 0;
  size_t len = 0;
  const int32_t err = Plat_ReadSmallFile(path, g_file, kFileMax, &len);
  if (Plat_IsMissing(err)) return 1403;
  if (err != 0) return -1;
  len = KeepLines(g_file, len, max);
  for (size_t at = 0; at < len && *n < max;) {
    const char* nl = static_cast<const char*>(memchr(g_file + at, '\n', len - at));
    const size_t end = static_cast<size_t>(nl - g_file);
    if (RunHist_Parse(g_file + at, end - at, &out[*n])) ++*n;  // each one read before
    at = end + 1;
  }
  return 0;
}
