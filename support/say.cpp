// The operator's lines on standard error (see say.h).
#include "support/say.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/args.h"
#include "support/platform.h"
#include "support/test_seams.h"
#include "support/text.h"

namespace {

constexpr size_t kText = SAY_TEXT;  // a line, in Windows-1252
constexpr int kCauses = 16;         // distinct causes kept per table download

FILE* g_out = nullptr;
char g_first[kText];  // the first failure said since Say_ForgetFirst

// One line of Say_Rows: the rows that failed alike (same what and same cause), their count, and
// the first and last key handed over.
struct Sum {
  char what[32];
  char cause[kText];
  long rows;
  char first[40], last[40];
};
Sum g_sums[kCauses + 1];  // the last one: "other causes"
int g_used = 0;

void Write(const char* cp1252) {
  // Three bytes of room per input character plus a margin, so the conversion to the caller's
  // character set has space to widen the text.
  char out[3 * kText + 64];
  Args_FromCp1252(cp1252, out, sizeof out);
  FILE* f = g_out ? g_out : stderr;
  fprintf(f, "velmarkon: %s\n", out);
  fflush(f);
}

// A slot matches only when both what and cause are equal; a pair not seen yet takes the next free
// slot, and once all sixteen are used every new pair is summed into the last slot, whose labels
// are written only while it still counts no rows.
Sum* Find(const char* what, const char* cause) {
  for (int i = 0; i < g_used; ++i)
    if (strcmp(g_sums[i].what, what) == 0 && strcmp(g_sums[i].cause, cause) == 0) return &g_sums[i];
  if (g_used < kCauses) {
    Sum* s = &g_sums[g_used++];
    memset(s, 0, sizeof *s);
    CopyText(s->what, what);
    CopyText(s->cause, cause);
    return s;
  }
  Sum* other = &g_sums[kCauses];
  if (other->rows == 0) {
    CopyText(other->what, "failed");
    CopyText(other->cause, "other causes (see the log)");
  }
  return other;
}

}  // namespace

void Say(const char* fmt, ...) {
  char text[kText];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (!g_first[0]) CopyText(g_first, text);
  Write(text);
}

const char* Say_FileError(int32_t err, char* buf, size_t size) {
  if (size == 0) return buf;
  Plat_ErrorText(err, buf, size);
  const char* hint = "";
  if (err == PLAT_LINKED)
    hint =
        " (a hard link: the file has another name as well; remove this name, the file stays "
        "under the other, and a run makes a file of its own)";
  else if (Plat_IsLink(err))
    hint = " (a symbolic link: remove it, and a run makes a file of its own)";
  const size_t len = strlen(buf);
  // snprintf writes only into what is left of buf, so a hint that does not fit is cut and never
  // runs past size.
  snprintf(buf + len, size - len, "%s", hint);
  return buf;
}

void Say_Row(const char* what, const char* key, const char* cause) {
  if (!g_first[0]) snprintf(g_first, sizeof g_first, "%s: %s; key %s", what, cause, key);
  Sum* s = Find(what, cause);
  // The post-increment tests the count before this row: only the first row of a cause sets first,
  // and every row overwrites last.
  if (s->rows++ == 0) CopyText(s->first, key);
  CopyText(s->last, key);
}

void Say_Rows(const char* table) {
  Sum* end = g_sums + kCauses;
  for (Sum* s = g_sums; s <= end; ++s) {
    // Unused slots are skipped by jumping straight to the other-causes slot; when all sixteen are
    // used the loop reaches that slot by itself.
    if (s == g_sums + g_used && s != end) s = end;  // the used ones, then "other"
    if (s->rows == 0) continue;
    if (s->rows == 1)
      Say("%s: 1 row %s: %s; key %s", table, s->what, s->cause, s->first);
    else
      Say("%s: %ld rows %s: %s; keys %s \x85 %s", table, s->rows, s->what, s->cause, s->first,
          s->last);
  }
  memset(g_sums, 0, sizeof g_sums);
  g_used = 0;
}

void Say_ForgetFirst() { g_first[0] = '\0'; }

const char* Say_FirstText() { return g_first; }

void Say_SetStream(FILE* out) { g_out = out; }
