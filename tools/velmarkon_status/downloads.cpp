// velmarkon-status: how each table download stands, judged from the run
// history (run/run_history.h), per table and download marker, so that a
// table that failed stays in view whatever ran after it:
//
// - A run's marker is its first argument (its first 8 characters, as the
//   run uses it); its table the second, when that is not "ALL"; a run with
//   one argument, or "ALL", is an update-request run.
// - A table failed in a run when its field counts failures, or when the run
//   named it and ended with a status other than 0 (also a run that never
//   got to the table: refused, database out of reach, working folder busy,
//   ended without a record).
// - It succeeded in a run when its field counts no failure and the run
//   ended with 0; in an update-request run also with 3, the failures being
//   another table's.
// - The update request itself (shown as the table "update request") failed
//   in an update-request run that ended with a status other than 0, 3 and
//   that of "no update request row" (123; on Windows 1403), or with 3 when
//   no table's field counts the failure.
// - A table (and marker) needs a person from a failed run until a later run
//   of it succeeds. A run that named a table keyword the program does not
//   know, or no marker, needs one until any later run of its marker
//   succeeds.
// - The run lock's holder file names the run under way; when its process is
//   gone and the history has no run of it, that run ended without a record
//   (killed) and counts as failed.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/sql.h"
#include "run/download_main.h"
#include "run/run_lock.h"
#include "support/access.h"
#include "support/platform.h"
#include "support/text.h"
#include "tools/velmarkon_status/report.h"

namespace {

// The tables in the order of a run.
const char* const kRunOrder[] = {"Kvs501Apk", "Kvs504App", "Kvs530Apg", "Kvs531Apl",
                                 "Kvs521Ubg", "Kvs510Prv", "Kvs537Ksg"};
constexpr int kKnown = static_cast<int>(sizeof kRunOrder / sizeof kRunOrder[0]);

int Rank(const std::string& table) {
  for (int i = 0; i < kKnown; ++i)
    if (table == kRunOrder[i]) return i;
  return table == kRequestTable ? kKnown + 1 : kKnown;
}

struct RunArgs {
  std::string marker, keyword;
  bool request = false;
};

// The arguments as the history joined them with blanks. A marker may hold
// blanks itself: a known keyword (or "ALL") at the end names the table.
RunArgs Parse(const char* args) {
  RunArgs a;
  const std::string s = args;
  const size_t last = s.rfind(' ');
  if (last == std::string::npos) {
    a.marker = s;
    a.request = true;
  } else {
    a.keyword = s.substr(last + 1);
    a.marker = s.substr(0, last);
    if (a.keyword == "ALL") {
      a.request = true;
      a.keyword.clear();
    } else if (Rank(a.keyword) >= kKnown) {
      a.marker = s.substr(0, s.find(' '));  // more than two arguments: a refused run
    }
  }
  a.marker = Downloads_Marker(a.marker.c_str());
  return a;
}

std::string StatusText(int status) {
  char text[200];
  const char* what = nullptr;
  if (status == EXIT_FAILURES_LOGGED)
    what = "a failure was logged (see the log)";
  else if (status == EXIT_RUN_LOCKED)
    what = "the working folder was busy: another run held its run lock for 10 minutes";
  else if (status == ExitStatus(-1))
    what = "refused (wrong arguments, or a VELMARKON_* value out of range), or failed";
  else if (status == ExitStatus(SQL_NO_SUCH_DATABASE))
    what = "the database is unknown or cannot be reached";
  else if (status == ExitStatus(SQL_RECEIVE_TIMEOUT))
    what = "the database did not answer within VELMARKON_DB_TIMEOUT";
  else if (status == ExitStatus(SQL_NOTFOUND))
    what = "no update request row (Kvs543Upd, key UPD)";
  snprintf(text, sizeof text, "exit status %d%s%s", status, what ? ": " : " (see the log)",
           what ? what : "");
  return text;
}

std::string RunCause(const RunHistEntry& e) { return e.cause[0] ? e.cause : StatusText(e.status); }

std::string FieldCause(const RunHistTable& t, const RunHistEntry& e) {
  if (t.cause[0]) return t.cause;
  if (t.failures > 0)
    return std::to_string(t.failures) + " row(s) not sent, " + StatusText(e.status);
  return RunCause(e);
}

void Count(Download* d, int run, const RunHistTable* f) {
  if (d->seen_run != run) {
    d->seen_run = run;
    ++d->runs;
  }
  if (f) {
    d->rows_sent += f->written;
    d->failures += f->failures;
  }
}

void Fail(Download* d, int run, const RunHistEntry& e, const std::string& cause) {
  if (!d->failed) CopyText(d->since, e.start);
  d->failed = true;
  d->cause = cause;
  CopyText(d->last_end, e.end);
  if (d->failed_run != run) {
    d->failed_run = run;
    ++d->failed_runs;
  }
}

void Succeed(Download* d, const RunHistEntry& e) {
  d->failed = false;
  d->since[0] = '\0';
  d->cause.clear();
  CopyText(d->last_end, e.end);
  CopyText(d->last_success, e.end);
}

// A run of the marker succeeded: the runs that named no table or marker the
// program knows are set right.
void Forget(std::vector<Download>* all, const std::string& marker) {
  for (Download& d : *all)
    if (!d.named && d.failed && (d.marker == marker || d.marker.empty())) {
      d.failed = false;
      d.since[0] = '\0';
      d.cause.clear();
    }
}

void JudgeRun(std::vector<Download>* all, const RunHistEntry& e, int run) {
  const RunArgs a = Parse(e.args);
  auto get = [&](const std::string& table) { return Downloads_Get(all, table, a.marker, true); };
  bool succeeded = false;
  if (a.request) {
    bool field_failed = false;
    for (int i = 0; i < e.tables; ++i) {
      const RunHistTable& f = e.table[i];
      Download* d = get(f.table);
      Count(d, run, &f);
      if (f.failures > 0) {
        Fail(d, run, e, FieldCause(f, e));
        field_failed = true;
      } else if (e.status == 0 || e.status == EXIT_FAILURES_LOGGED) {
        Succeed(d, e);
        succeeded = true;
      }
    }
    Download* q = get(kRequestTable);
    q->named = !a.marker.empty();
    Count(q, run, nullptr);
    if (e.status == 0 || e.status == ExitStatus(SQL_NOTFOUND) ||
        (e.status == EXIT_FAILURES_LOGGED && field_failed)) {
      Succeed(q, e);
      succeeded = true;
    } else {
      Fail(q, run, e, RunCause(e));
    }
  } else {
    bool named_seen = false;
    for (int i = 0; i < e.tables; ++i) {
      const RunHistTable& f = e.table[i];
      const bool named = a.keyword == f.table;
      named_seen = named_seen || named;
      Download* d = get(f.table);
      Count(d, run, &f);
      if (f.failures > 0 || (named && e.status != 0)) {
        Fail(d, run, e, FieldCause(f, e));
      } else if (e.status == 0 || (!named && e.status == EXIT_FAILURES_LOGGED)) {
        Succeed(d, e);
        succeeded = true;
      }
    }
    if (!named_seen) {
      Download* d = get(a.keyword);
      d->named = Rank(a.keyword) < kKnown && !a.marker.empty();
      Count(d, run, nullptr);
      if (e.status != 0) {
        Fail(d, run, e, RunCause(e));
      } else {
        Succeed(d, e);
        succeeded = true;
      }
    }
  }
  if (succeeded) Forget(all, a.marker);
}

}  // namespace

std::string Downloads_Marker(const char* text) {
  std::string m(text, strnlen(text, 8));
  while (!m.empty() && m.back() == ' ') m.pop_back();
  return m;
}

std::string Downloads_RunMarker(const char* args) { return Parse(args).marker; }

Download* Downloads_Get(std::vector<Download>* all, const std::string& table,
                        const std::string& marker, bool marker_exact) {
  for (Download& d : *all)
    if (d.table == table && d.marker == marker && d.marker_exact == marker_exact) return &d;
  Download d;
  d.table = table;
  d.marker = marker;
  d.marker_exact = marker_exact;
  all->push_back(d);
  return &all->back();
}

void Downloads_Sort(std::vector<Download>* all) {
  std::stable_sort(all->begin(), all->end(), [](const Download& a, const Download& b) {
    if (a.marker != b.marker) return a.marker < b.marker;
    if (a.marker_exact != b.marker_exact) return a.marker_exact;
    if (Rank(a.table) != Rank(b.table)) return Rank(a.table) < Rank(b.table);
    return a.table < b.table;
  });
}

void Downloads_Judge(const RunHistEntry* runs, int n, const Holder& holder,
                     std::vector<Download>* out) {
  out->clear();
  for (int i = 0; i < n; ++i) JudgeRun(out, runs[i], i);
  if (!holder.present || !holder.has_args) return;
  if (holder.alive) {
    const RunArgs a = Parse(holder.args.c_str());
    Downloads_Get(out, a.request ? kRequestTable : a.keyword, a.marker, true)->running = true;
  } else if (!holder.recorded) {
    static RunHistEntry gone;  // as the next run will record it
    memset(&gone, 0, sizeof gone);
    CopyText(gone.start, holder.since);
    gone.status = RUN_HIST_NO_RECORD;
    Txt_Copy(gone.args, sizeof gone.args, holder.args.c_str());
    snprintf(gone.cause, sizeof gone.cause, "ended without a record (process %ld)", holder.pid);
    JudgeRun(out, gone, n);
  }
}

void Holder_Read(Holder* h, const RunHistEntry* runs, int n) {
  *h = Holder();
  char text[400];
  size_t len = 0;
  if (Plat_ReadSmallFile(RUN_LOCK_HOLDER_FILE, text, sizeof text - 1, &len) != 0) return;
  text[len] = '\0';
  int used = 0;
  char since[15] = "";
  if (sscanf(text, "%ld %14[0-9]%n", &h->pid, since, &used) != 2 || strlen(since) != 14 ||
      h->pid <= 0)
    return;
  h->present = true;
  CopyText(h->since, since);
  const char* args = text + used;
  if (*args == ' ') {
    ++args;
    h->args.assign(args, strcspn(args, "\r\n"));
    h->has_args = !h->args.empty();
  }
  h->alive = Acc_ProcessAlive(h->pid);
  // Gone after its run was recorded, or recorded by a later run as one
  // that ended without a record.
  for (int i = 0; !h->alive && i < n; ++i)
    if (strcmp(runs[i].start, h->since) <= 0 && strcmp(h->since, runs[i].end) <= 0)
      h->recorded = true;
}
