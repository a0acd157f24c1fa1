// velmarkon-status: the report as text for a person.
#include <cstdio>
#include <string>

#include "run/about.h"
#include "run/download_main.h"
#include "run/run_history.h"
#include "sendbuf/snddnl.h"
#include "support/cp1252.h"
#include "tools/velmarkon_status/report.h"

namespace {

// A name as the terminal shows it: distinct names stay distinct (Name),
// then in the terminal's encoding.
std::string Shown(const char* cp1252, bool exact, Encoding enc) {
  // Name runs first so that escapes keep distinct names distinct; only then is the result fitted
  // to the terminal. For a Windows-1252 terminal the UTF-8 is converted back.
  const std::string utf8 = Name(cp1252, exact);
  if (enc == ENC_ASCII) return Ascii(utf8.c_str());
  if (enc == ENC_UTF8) return utf8;
  // This leaves room for one output byte per UTF-8 byte plus one. The count that Cp1252_FromUtf8
  // returns then trims the string to what was written.
  std::string out(utf8.size() + 1, '\0');
  out.resize(Cp1252_FromUtf8(utf8.data(), utf8.size(), out.data(), out.size()));
  return out;
}

const char* RangeText(const RangePair& p, Encoding enc, std::string* buf) {
  *buf = std::string(p.from_col) + "/" + p.to_col + "  " + p.what + ": \"" + Show(p.from, enc) +
         "\" .. \"" + Show(p.to, enc) + "\"";
  return buf->c_str();
}

}  // namespace

// The sections always come in one fixed order: rows waiting, downloads, update request, send
// buffers, log, then the attention list with the exit status.
void PrintText(const Report& r, const Options& o, Encoding enc) {
  std::string buf;
  printf("velmarkon-status %s\n", About_Version());
  printf("working folder %s, %s\n", r.folder.c_str(), When(r.now).c_str());

  printf("\nRows waiting for download");
  if (o.stale_hours >= 0) printf(" (stale: marked longer than %ld hours)", o.stale_hours);
  printf("\n");
  // When the connection failed, one line stands for every table and no per-table line follows.
  if (r.connect_rc != 0) {
    printf("  database not reached (result %d): %s\n", r.connect_rc,
           Show(r.connect_cause.c_str(), enc).c_str());
  } else {
    for (const TableReport& t : r.tables) {
      // A table whose reading stopped still has the groups read before the stop printed below it.
      // The loop over groups runs whatever rc is.
      if (t.rc != 0) {
        printf("  %-10s cannot be read (result %d)\n", t.name, t.rc);
      } else if (t.groups.empty()) {
        printf("  %-10s none\n", t.name);
      }
      for (const WaitingRows& g : t.groups) {
        printf("  %-10s marker %-8s  action %-3s  %6d row(s)  oldest change %s%s\n", t.name,
               Shown(g.g.marker, g.g.marker_exact, enc).c_str(),
               Shown(g.g.action, g.g.action_exact, enc).c_str(), g.g.rows,
               g.g.oldest[0] ? When(g.g.oldest).c_str() : "(none)", g.stale ? "  STALE" : "");
      }
    }
    // Unfetched groups are listed under kStatusTables[2]. Their marker is trimmed to the run's
    // form first, so it matches the markers in the download lines.
    for (const UnfetchedGroup& u : r.unfetched)
      printf(
          "  %-10s marker %-8s  workplace group %s: no cost centre valid today, no run sends it\n",
          kStatusTables[2], Shown(Downloads_Marker(u.marker).c_str(), true, enc).c_str(),
          Show(u.group, enc).c_str());
  }

  printf("\nDownloads by table and marker (%s", RUN_HIST_FILE_PATH);
  // Exactly one of these two lines closes the parenthesis: 1403 means no history, and any other
  // nonzero result means unreadable.
  if (r.hist_rc == 0) printf(", %d run%s)\n", r.hist_runs, r.hist_runs == 1 ? "" : "s");
  if (r.hist_rc != 0) printf(": %s)\n", r.hist_rc == 1403 ? "no run on record" : "cannot be read");
  const Holder& h = r.holder;
  // A dead holder whose run the history has recorded prints nothing here, because its run already
  // appears among the downloads.
  if (h.present && h.alive)
    printf("  a run is under way: process %ld since %s%s%s\n", h.pid, When(h.since).c_str(),
           h.has_args ? ", arguments " : "", h.has_args ? Show(h.args.c_str(), enc).c_str() : "");
  if (h.present && !h.alive && !h.recorded)
    printf("  process %ld, a run since %s%s%s, ended without a record\n", h.pid,
           When(h.since).c_str(), h.has_args ? ", arguments " : "",
           h.has_args ? Show(h.args.c_str(), enc).c_str() : "");
  if (r.downloads.empty()) printf("  none\n");
  for (const Download& d : r.downloads) {
    // A failure takes precedence. Otherwise the state is "ok" once any run succeeded, or "no run"
    // when none did. ", RUNNING" is added to any of the three.
    std::string state = d.failed ? "FAILED since " + When(d.since) : "";
    if (!d.failed && d.last_success[0]) state = "ok";
    if (!d.failed && !d.last_success[0]) state = "no run";
    if (d.running) state += ", RUNNING";
    printf("  %-14s marker %-8s  %s", Shown(d.table.c_str(), true, enc).c_str(),
           Shown(d.marker.c_str(), d.marker_exact, enc).c_str(), state.c_str());
    if (d.last_success[0]) printf(", last success %s", When(d.last_success).c_str());
    // A rows_waiting of -1 means the database was not read, so the count is omitted rather than
    // shown as zero.
    if (d.rows_waiting >= 0) printf(", %ld row(s) waiting", d.rows_waiting);
    printf("\n");
    if (d.failed) printf("      cause: %s\n", Show(d.cause.c_str(), enc).c_str());
  }

  printf("\nUpdate request (Kvs543Upd, key UPD)\n");
  // The connection failure is tested first, so upd_rc is not reported when the database was never
  // reached.
  if (r.connect_rc != 0) {
    printf("  database not reached\n");
  } else if (r.upd_rc == 1403) {
    printf("  not present\n");
  } else if (r.upd_rc != 0) {
    printf("  cannot be read (result %d)\n", r.upd_rc);
  } else {
    // An empty stamp or user is shown as "(unknown)", not as an empty field.
    printf("  present, last changed %s by %s\n", r.upd_at[0] ? When(r.upd_at).c_str() : "(unknown)",
           r.upd_by[0] ? Show(r.upd_by, enc).c_str() : "(unknown)");
    std::vector<RangePair> ranges = Ranges(r.req);
    if (ranges.empty()) printf("  no range requested\n");
    for (const RangePair& p : ranges) printf("  %s\n", RangeText(p, enc, &buf));
  }

  printf("\nSend buffers (%s)\n", SND_DIR);
  // A negative buf_rc means the folder could not be read, and zero means no files. A positive
  // value is the number of files, and each gets a line below.
  if (r.buf_rc < 0) printf("  the folder cannot be read\n");
  if (r.buf_rc == 0) printf("  no send-buffer file\n");
  for (const SndFileInfo& f : r.bufs) {
    if (f.rc != 0) {
      printf("  %-12s cannot be read\n", f.name);
      continue;
    }
    printf("  %-12s %10lld bytes  %8lld record(s)  newest %s", f.name,
           static_cast<long long>(f.size), static_cast<long long>(f.records),
           f.newest[0] ? When(f.newest).c_str() : "(none)");
    // A nonzero tail means trailing bytes that do not form a whole record, so the file is flagged
    // TORN.
    if (f.tail != 0) printf("  TORN: %d byte(s) after the last whole record", f.tail);
    printf("\n");
  }

  printf("\nLog (%s)\n", MSG_FILE_PATH);
  // At most one of these three lines prints: 1403 means no file, -1 means unreadable, and 0 means
  // the log was read.
  if (r.log_rc == 1403) printf("  no log file\n");
  if (r.log_rc == -1) printf("  cannot be read\n");
  if (r.log_rc == 0) printf("  %d entr%s\n", r.log.entries, r.log.entries == 1 ? "y" : "ies");
  if (r.run_rc == 0) {
    printf("  last run ended %s, exit status %d\n", When(r.run.end).c_str(), r.run.status);
    // An empty clean_end means no run has ended cleanly. In that case r.log.newer has no reference
    // point and is not shown.
    if (r.run.clean_end[0])
      printf("  last clean run ended %s; %d entr%s since\n", When(r.run.clean_end).c_str(),
             r.log.newer, r.log.newer == 1 ? "y" : "ies");
    else
      printf("  no clean run on record\n");
  } else {
    printf("  no run on record (%s)\n", r.run_rc == 1403 ? "no " LAST_RUN_FILE_PATH : "unreadable");
  }
  if (!r.last.empty())
    printf("  last %zu entr%s:\n", r.last.size(), r.last.size() == 1 ? "y" : "ies");
  for (const LogEntryText& e : r.last) {
    printf("    %s %s  %s  %s: %s  (ErrorCode %s)\n", Show(e.date, enc).c_str(),
           Show(e.time, enc).c_str(), Show(e.kind, enc).c_str(), Show(e.function, enc).c_str(),
           Show(e.message, enc).c_str(), Show(e.code, enc).c_str());
    // The catalogue's hint (docs/messages.md), in its UTF-8 as it stands.
    if (const char* hint = Report_Hint(e))
      printf("      hint: %s\n", enc == ENC_UTF8 ? hint : Ascii(hint).c_str());
  }

  if (r.attention.empty()) {
    printf("\nNothing needs attention.\n");
  } else {
    // r.status is the sum of the ATT_* bits of the listed items, the same value the process exits
    // with.
    printf("\nNeeds attention (exit status %d):\n", r.status);
    for (const Attention& a : r.attention) printf("  - %s\n", Show(a.text.c_str(), enc).c_str());
  }
}
