// The table download frame's shared part: message helpers, the groups in
// which rows become durable and are released, and the run summary.
#include "download/frame.h"

#include "download/release.h"
#include "download/remark.h"
#include "sendbuf/ip.h"
#include "support/platform.h"
#include "support/say.h"

void Dnl_Begin(DownloadMessage* msg, const char* date, const char* time, const char* marker,
               int32_t seq) {
  memset(msg, 0, sizeof *msg);
  CopyText(msg->date, date);
  CopyText(msg->time, time);
  CopyText(msg->marker, marker);
  msg->seq = seq;
}

namespace {

template <size_t N>
void Field(char (&dst)[N], const char* src) {
  if (src) {
    CopyText(dst, src);
  } else {
    memset(dst, ' ', N - 1);
    dst[N - 1] = '\0';
  }
}

// Rows per group and the longest a group stays open; see the benchmark for
// how they were chosen.
int32_t g_group_rows = 256;
int32_t g_group_ms = 1000;
FILE* g_summary = nullptr;
int64_t (*g_clock)() = Plat_MonotonicMs;
int32_t g_progress_ms = 10000;   // a progress line per this much of a download
DnlTotals g_totals[DNL_TOTALS];  // the run's table downloads so far
int g_ntotals = 0;

// The keys of the open group's pending releases (one group at a time).
char (*g_keys)[DNL_KEY_SIZE] = nullptr;
int32_t g_keys_size = 0;

// The keys a download released lately, where its cursor may deliver a row
// again (its copies come close together: the cursor orders by production
// area, and a row's copies share its area): a fixed table, one key per slot
// by the key's hash, a later key taking an earlier one's place. Its room
// does not grow with the rows; a copy whose key was pushed out is taken for
// a row another program released (one log entry too many, nothing lost).
constexpr size_t kReleasedSlots = 16384;
char (*g_released)[DNL_KEY_SIZE] = nullptr;
bool g_keep_keys = false;
bool g_released_before = false;  // the release under way: its row's key is known

char* Slot(const char* key) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char* p = key; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
  return g_released[h % kReleasedSlots];
}

// A progress line when one is due; the clock is read once per call, at a
// group's end, so never more than once per row.
void Progress(DnlRun* run) {
  const int64_t ran = Dnl_NowMs() - run->begun_ms;
  if (ran < run->say_at_ms) return;
  run->say_at_ms = ran + g_progress_ms;
  const long long per_s = static_cast<long long>(run->fetched) * 1000 / (ran > 0 ? ran : 1);
  Say("%s: %d rows so far in %lld s (%lld rows/s)", run->table, static_cast<int>(run->fetched),
      static_cast<long long>(ran / 1000), per_s);
}

}  // namespace

void Dnl_Head(DownloadMessage* msg, const char* kind, const char* action, const char* table,
              const char* field8, const char* key, const char* field5, const char* field10) {
  CopyText(msg->kind, kind);
  CopyText(msg->bde, "BDE  ");
  CopyText(msg->action, action);
  CopyText(msg->table, table);
  Field(msg->field8, field8);
  Field(msg->key, key);
  Field(msg->field5, field5);
  Field(msg->field10, field10);
  memset(msg->field15, 0, sizeof msg->field15);
}

void Dnl_Body(DownloadMessage* msg, const char area[256]) {
  memset(msg->body, ' ', sizeof msg->body);
  memcpy(msg->body, area, 256);
}

const char* Dnl_Kind(const char* marker) { return strcmp(marker, "InfToGen") == 0 ? "WDH" : "NEU"; }

int32_t Dnl_GroupRows() { return g_group_rows; }
int32_t Dnl_GroupMs() { return g_group_ms; }

bool Dnl_GroupDone(int32_t rows, int64_t started_ms) {
  return rows >= g_group_rows || Dnl_NowMs() - started_ms >= g_group_ms;
}

void Dnl_SetGroup(int32_t rows, int32_t ms) {
  g_group_rows = rows > 0 ? rows : 1;
  g_group_ms = ms > 0 ? ms : 1;
}

void Dnl_SetSummary(FILE* out) { g_summary = out; }

void Dnl_ForgetTotals() { g_ntotals = 0; }
const DnlTotals* Dnl_Totals(int i) { return i >= 0 && i < g_ntotals ? &g_totals[i] : nullptr; }

int32_t Dnl_ProgressMs() { return g_progress_ms; }
void Dnl_SetProgress(int32_t ms) { g_progress_ms = ms > 0 ? ms : 0; }

int64_t Dnl_NowMs() { return g_clock(); }
void Dnl_SetClock(int64_t (*now)()) { g_clock = now ? now : Plat_MonotonicMs; }

void Dnl_Start(DnlRun* run, const char* name, const char* table, bool releases) {
  run->name = name;
  run->table = table;
  run->releases = releases;
  run->reported_before = Msg_Reported();
  run->begun_ms = Dnl_NowMs();
  run->say_at_ms = g_progress_ms;
  if (g_keys_size < g_group_rows) {  // once per process, and when the groups grow
    delete[] g_keys;
    g_keys = new char[g_group_rows][DNL_KEY_SIZE];
    g_keys_size = g_group_rows;
  }
  run->keys = g_keys;
  SndDnl_ResetCounts();
  IP_Forget();  // the terminal configuration as it is now
}

bool Dnl_EndsDownload(int32_t rc) {
  switch (rc) {
    case SQL_RESOURCE_BUSY:
    case SQL_READ_ONLY:
    case SQL_NO_PRIVILEGE:
    case SQL_EOF_COMMUNICATION:
    case SQL_NOT_CONNECTED:
    case SQL_RECEIVE_TIMEOUT:
      return true;
    default:
      return false;
  }
}

const char* Dnl_RefusalText(int32_t rc) {
  switch (rc) {
    case SQL_READ_ONLY:
      return MSG_TEXT("Datenbank schreibgeschuetzt");
    case SQL_NO_PRIVILEGE:
      return MSG_TEXT("keine Schreibberechtigung");
    case SQL_EOF_COMMUNICATION:
    case SQL_NOT_CONNECTED:
      return MSG_TEXT("Verbindung zur Datenbank verloren");
    case SQL_RECEIVE_TIMEOUT:
      return MSG_TEXT("Datenbank antwortet nicht");
    default:
      return MSG_TEXT("Datenbank gesperrt");
  }
}

const char* Dnl_RefusalSaid(int32_t rc) {
  switch (rc) {
    case SQL_READ_ONLY:
      return "the database is read-only";
    case SQL_NO_PRIVILEGE:
      return "the login may not change the table";
    case SQL_EOF_COMMUNICATION:
    case SQL_NOT_CONNECTED:
      return "the connection to the database is lost";
    case SQL_RECEIVE_TIMEOUT:
      return "the database does not answer";
    case SQL_RESOURCE_BUSY:
      return "another writer holds the database or the row";
    default:
      return "the database refuses to go on";
  }
}

void Dnl_TakeCause(char (&out)[SAY_TEXT], const char* message, int32_t code) {
  char fallback[SAY_TEXT];
  snprintf(fallback, sizeof fallback, "%s (%s, %d)", message, Sql_CodeText(code),
           static_cast<int>(code));
  Say_TakeCause(out, fallback);
}

void Dnl_SayEnd(const char* table, const char* key, int32_t code) {
  char why[SAY_TEXT];
  Say("%s: stopped at row %s, %s: %s; the rows after it are left as they were (marked rows "
      "stay marked)",
      table, key, Dnl_RefusalSaid(code), Sql_Explain(code, why, sizeof why));
}

int32_t Dnl_GroupOpen(DnlRun* run) {
  if (run->open) return 0;
  if (run->releases) {
    int32_t rc = Sql_Begin();
    if (rc != 0) {
      Msg_Report(run->name, Dnl_RefusalText(rc), rc);
      char why[SAY_TEXT];
      Say("%s: the download ended, %s: %s; the rest of the table stays marked", run->table,
          Dnl_RefusalSaid(rc), Sql_Explain(rc, why, sizeof why));
      return rc;
    }
  }
  run->open = true;
  run->started_ms = Dnl_NowMs();
  run->rows = 0;
  run->pending = 0;
  return 0;
}

void Dnl_KeysBegin(bool keep) {
  g_keep_keys = keep;
  g_released_before = false;
  if (!keep) return;
  if (!g_released) g_released = new char[kReleasedSlots][DNL_KEY_SIZE];  // once per process
  for (size_t i = 0; i < kReleasedSlots; ++i) g_released[i][0] = '\0';
}

void Dnl_ReleaseOf(const char* key) {
  g_released_before = g_keep_keys && strcmp(Slot(key), key) == 0;
}

bool Dnl_ReleasedBefore() { return g_released_before; }

void Dnl_GroupRow(DnlRun* run, const char* key, bool released) {
  if (released && g_keep_keys) Txt_Copy(Slot(key), DNL_KEY_SIZE, key);
  ++run->rows;
  if (released && run->pending < g_keys_size) CopyText(run->keys[run->pending++], key);
}

void Dnl_GroupCheck(DnlRun* run) {
  if (!run->open) return;
  if (Dnl_GroupDone(run->rows, run->started_ms)) Dnl_GroupEnd(run);
}

void Dnl_GroupEnd(DnlRun* run) {
  Progress(run);
  if (!run->open) return;
  run->open = false;
  // Every record of the group on the disk first, then the releases.
  int32_t rc = SndDnl_Sync();
  if (!run->releases) return SndDnl_GroupDone();  // the writer has reported a failed sync
  const bool synced = rc == 0;
  if (!synced) {
    Sql_End(false);
  } else {
    rc = Sql_End(true);
  }
  SndDnl_GroupDone();  // only now may the communication program take the files
  if (rc == 0) {
    run->released += run->pending;
    return;
  }
  // Nothing of the group is released: every row stays marked and is sent
  // again by the next run.
  char why[SAY_TEXT];
  if (synced) {
    char db[SAY_TEXT];
    snprintf(why, sizeof why, "the releases of its group could not be committed: %s",
             Sql_Explain(rc, db, sizeof db));
  } else {
    Say_TakeCause(why, "the records of its group could not be made durable");
  }
  for (int32_t i = 0; i < run->pending; ++i) Say_Row("sent, not released", run->keys[i], why);
  if (rc == SND_REPLACED) return;  // one entry of the writer says so for all
  char text[96];
  for (int32_t i = 0; i < run->pending; ++i) {
    snprintf(text, sizeof text, MSG_TEXT("nicht gesichert %s"), run->keys[i]);
    Msg_Report(run->name, text, rc);
  }
}

void Dnl_Finish(DnlRun* run) {
  Say_Rows(run->table);
  if (!run->releases) run->released = 0;
  // Rows this run fetched or found marked at its start, less those released
  // by it or by another program: what still carries the marker.
  const int32_t known = run->marked > run->fetched ? run->marked : run->fetched;
  run->left = run->releases ? known - run->released - run->elsewhere : 0;
  if (run->left < 0) run->left = 0;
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
  }
  if (!g_summary) return;
  fprintf(g_summary, "velmarkon: %s fetched=%d written=%d (", run->table, run->fetched, written);
  for (int i = 0; SndDnl_Count(i, &file, &n); ++i)
    fprintf(g_summary, "%sSndDnl%d.buf=%d", i ? " " : "", file, n);
  fprintf(g_summary, ") released=%d left-marked=%d failures=%d seconds=%lld.%lld\n", run->released,
          run->left, failures, static_cast<long long>(ms / 1000),
          static_cast<long long>(ms % 1000 / 100));
  fflush(g_summary);
}

void Dnl_RemarkCommit(const char* name, const char* failure) {
  if (!Sql_InUnit()) return;
  int32_t rc = Sql_End(true);
  if (rc == 0) return;
  Msg_Report(name, failure, rc);
  char why[SAY_TEXT];
  Say("%s: the rows marked again could not be committed: %s", name,
      Sql_Explain(rc, why, sizeof why));
}

int32_t Dnl_AsSent(const char* fn, const char* now_dwn, const char* now_dna, const char* sent_dwn,
                   const char* sent_dna) {
  if (strcmp(now_dwn, sent_dwn) == 0 && strcmp(now_dna, sent_dna) == 0) return -1;
  if (now_dwn[0] == '\0') {
    // Another program emptied its marks after it was fetched (or this
    // download did, for an earlier copy of the row): its record went all
    // the same, but this release released nothing.
    if (!g_released_before) Msg_Report(fn, "Zeile bereits freigegeben", SQL_NOTFOUND);
    return DNL_RELEASED_ELSEWHERE;
  }
  return Dnl_LeftMarked(fn, 0);
}

void Dnl_ReleaseRefused(const char* fn, const char* message, int32_t code) {
  Msg_Report(fn, message, code);
  char why[200];
  Say_Cause("its release failed (%s): %s", message, Sql_Explain(code, why, sizeof why));
}

int32_t Dnl_LeftMarked(const char* fn, int32_t code) {
  // Marked again since it was sent: its newer content goes with the next run.
  Msg_Report(fn, "Zeile geaendert, bleibt markiert", code);
  return DNL_LEFT_MARKED;
}
