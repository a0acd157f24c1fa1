// Reading the message log back (see log_reader.h). One pass over the file,
// a piece at a time, with a ring of the last entries; nothing else is held
// in memory.
#include "support/log_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "support/datetime.h"
#include "support/platform.h"
#include "support/text.h"

namespace {

// Strips the line end (CR LF, LF).
void Chop(char* s) {
  size_t n = strlen(s);
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = '\0';
}

bool Digits2(const char* s, char out[2]) {
  if (!isdigit(static_cast<unsigned char>(s[0])) || !isdigit(static_cast<unsigned char>(s[1])))
    return false;
  out[0] = s[0];
  out[1] = s[1];
  return true;
}

// "DD.MM.YY" and "HH:MM:SS" as "20YYMMDDHHMMSS"; none for a date or a time
// the calendar does not have ("31.02.26", "25:61:61").
void Stamp(LogEntryText* e) {
  e->stamp[0] = '\0';
  const char* d = e->date;
  const char* t = e->time;
  if (strlen(d) != 8 || strlen(t) != 8 || d[2] != '.' || d[5] != '.' || t[2] != ':' || t[5] != ':')
    return;
  char s[15] = "20";
  if (!Digits2(d + 6, s + 2) || !Digits2(d + 3, s + 4) || !Digits2(d, s + 6) ||
      !Digits2(t, s + 8) || !Digits2(t + 3, s + 10) || !Digits2(t + 6, s + 12))
    return;
  s[14] = '\0';
  if (Dt_StampValid(s)) CopyText(e->stamp, s);
}

// Copies the value after a field's label into dst.
bool Field(const char* line, const char* label, char* dst, size_t size) {
  const size_t n = strlen(label);
  if (strncmp(line, label, n) != 0) return false;
  Txt_Copy(dst, size, line + n);
  return true;
}

struct Reader {
  const char* since;
  LogEntryText* ring;
  int32_t keep;
  LogSummary* sum;
  LogEntryText cur;
  bool open = false;

  void Finish() {
    if (!open) return;
    open = false;
    size_t n = strlen(cur.kind);
    while (n > 0 && cur.kind[n - 1] == ' ') cur.kind[--n] = '\0';
    Stamp(&cur);
    if (since[0] == '\0' || cur.stamp[0] == '\0' || strcmp(cur.stamp, since) > 0) ++sum->newer;
    if (keep > 0) ring[sum->entries % keep] = cur;
    ++sum->entries;
  }

  void Line(const char* line) {
    if (strcmp(line, "\xFE") == 0) {
      Finish();
      memset(&cur, 0, sizeof cur);
      open = true;
      return;
    }
    if (!open) return;
    Field(line, "System-Date: ", cur.date, sizeof cur.date) ||
        Field(line, "System-Time: ", cur.time, sizeof cur.time) ||
        Field(line, "MsgArt_____: ", cur.kind, sizeof cur.kind) ||
        Field(line, "Message____: ", cur.message, sizeof cur.message) ||
        Field(line, "Funktion___: ", cur.function, sizeof cur.function) ||
        Field(line, "ErrorCode__: ", cur.code, sizeof cur.code);
  }
};

// Puts the ring in order, oldest first.
void Unroll(LogEntryText* ring, int32_t keep, LogSummary* sum) {
  if (keep <= 0) return;
  sum->kept = sum->entries < keep ? sum->entries : keep;
  if (sum->entries > keep) std::rotate(ring, ring + sum->entries % keep, ring + keep);
}

}  // namespace

int32_t LogRead(const char* path, const char* since, LogEntryText* last, int32_t keep,
                LogSummary* sum) {
  memset(sum, 0, sizeof *sum);
  // Only a regular file is read: a pipe at the log's name must not make the
  // reader wait.
  PlatFile f;
  int32_t err = Plat_Open(path, PLAT_READ | PLAT_REGULAR_ONLY, &f);
  if (err != 0) return Plat_IsMissing(err) ? 1403 : -1;
  Reader r{since ? since : "", last, keep, sum, {}, false};
  char chunk[4096];
  char line[1024];
  size_t used = 0;  // of line; the rest of a longer line is dropped
  bool failed = false;
  for (;;) {
    size_t got = 0;
    if (Plat_Read(f, chunk, sizeof chunk, &got) != 0) failed = true;
    for (size_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        line[used] = '\0';
        Chop(line);
        r.Line(line);
        used = 0;
      } else if (used + 1 < sizeof line) {
        line[used++] = chunk[i];
      }
    }
    if (failed || got < sizeof chunk) break;
  }
  if (used > 0) {  // the last line without its line end
    line[used] = '\0';
    Chop(line);
    r.Line(line);
  }
  Plat_Close(f);
  r.Finish();
  Unroll(last, keep, sum);
  return failed ? -1 : 0;
}
