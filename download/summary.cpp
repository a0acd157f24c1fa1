// What one table download did (see summary.h).
#include "download/summary.h"

#include "db/status.h"
#include "download/test_seams.h"
#include "sendbuf/ip.h"
#include "sendbuf/snddnl.h"
#include "support/msg.h"
#include "support/platform.h"
#include "support/say.h"
#include "support/text.h"

namespace {

FILE* g_summary = nullptr;
int64_t (*g_clock)() = Plat_MonotonicMs;
int32_t g_progress_ms = 10000;   // a progress line per this much of a download
DnlTotals g_totals[DNL_TOTALS];  // the run's table downloads so far
int g_ntotals = 0;

}  // namespace

void Dnl_Start(DnlRun* run, const char* name, const char* table, bool releases) {
  Say_ForgetFirst();
  Msg_Hold(true);  // written with each group, before its releases are committed
  run->name = name;
  run->table = table;
  run->releases = releases;
  run->reported_before = Msg_Reported();
  run->begun_ms = Dnl_NowMs();
  run->say_at_ms = g_progress_ms;
  SndDnl_ResetCounts();
  IP_Forget();  // the terminal configuration as it is now
}

void Dnl_Progress(DnlRun* run) {
  const int64_t ran = Dnl_NowMs() - run->begun_ms;
  if (ran < run->say_at_ms) return;
  run->say_at_ms = ran + g_progress_ms;
  // Of the rows marked when it began (or fetched, where more were marked
  // since), with the log entries so far and the time the rest would take.
  const long long done = run->fetched, total = run->marked > done ? run->marked : done;
  const long long per_s = done * 1000 / (ran > 0 ? ran : 1);
  Say("%s: %lld of %lld rows done in %lld s (%lld rows/s, %d failures), about %lld s left",
      run->table, done, total, static_cast<long long>(ran / 1000), per_s,
      static_cast<int>(Msg_Reported() - run->reported_before),
      per_s > 0 ? (total - done) / per_s : 0);
}

void Dnl_Finish(DnlRun* run) {
  Msg_Hold(false);
  Say_Rows(run->table);
  if (!run->releases) run->released = 0;
  // Rows this run fetched (a row the cursor repeated once) or found marked
  // at its start, less those released by it or by another program: what
  // still carries the marker.
  const int32_t rows = run->fetched - run->repeats;
  // Not counted at the start (a lock held the table): counted now, or -1,
  // not known.
  if (run->releases && run->marked < 0 &&
      Status_CountMarked(run->table, run->marker, &run->marked) != 0)
    run->marked = -1;
  const int32_t known = run->marked > rows ? run->marked : rows;
  run->left = run->releases ? known - run->released - run->elsewhere : 0;
  if (run->left < 0) run->left = 0;
  if (run->releases && run->marked < 0) run->left = -1;
  int32_t written = 0, file = 0, n = 0;
  for (int i = 0; SndDnl_Count(i, &file, &n); ++i) written += n;
  const int64_t ran = Dnl_NowMs() - run->begun_ms;
  const int64_t ms = ran > 0 ? ran : 0;  // a test's clock may go back
  const int32_t failures = Msg_Reported() - run->reported_before;
  if (g_ntotals < DNL_TOTALS) {
    DnlTotals& t = g_totals[g_ntotals++];
    CopyText(t.table, run->table);
    t.fetched = run->fetched;
    t.written = written;
    t.released = run->released;
    t.left = run->left;
    t.failures = failures;
    t.ms = ms;
    t.unfetched = run->unfetched;
    CopyText(t.cause, Say_FirstText());
  }
  if (!g_summary) return;
  fprintf(g_summary, "velmarkon: %s fetched=%d written=%d (", run->table, run->fetched, written);
  for (int i = 0; SndDnl_Count(i, &file, &n); ++i)
    fprintf(g_summary, "%sSndDnl%d.buf=%d", i ? " " : "", file, n);
  fprintf(g_summary, ") released=%d left-marked=%d failures=%d", run->released, run->left,
          failures);
  if (run->unfetched) fprintf(g_summary, " unfetched=%d", run->unfetched);
  fprintf(g_summary, " seconds=%lld.%lld\n", static_cast<long long>(ms / 1000),
          static_cast<long long>(ms % 1000 / 100));
  fflush(g_summary);
}

void Dnl_SetSummary(FILE* out) { g_summary = out; }

void Dnl_ForgetTotals() { g_ntotals = 0; }
const DnlTotals* Dnl_Totals(int i) { return i >= 0 && i < g_ntotals ? &g_totals[i] : nullptr; }

int64_t Dnl_NowMs() { return g_clock(); }
void Dnl_SetClock(int64_t (*now)()) { g_clock = now ? now : Plat_MonotonicMs; }
int32_t Dnl_ProgressMs() { return g_progress_ms; }
void Dnl_SetProgress(int32_t ms) { g_progress_ms = ms > 0 ? ms : 0; }
