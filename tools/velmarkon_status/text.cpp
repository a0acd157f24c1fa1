// velmarkon-status: the report as text for a person.
#include <cstdio>
#include <string>

#include "run/about.h"
#include "run/download_main.h"
#include "sendbuf/snddnl.h"
#include "tools/velmarkon_status/report.h"

namespace {

const char* RangeText(const RangePair& p, Encoding enc, std::string* buf) {
  *buf = std::string(p.from_col) + "/" + p.to_col + "  " + p.what + ": \"" + Show(p.from, enc) +
         "\" .. \"" + Show(p.to, enc) + "\"";
  return buf->c_str();
}

}  // namespace

void PrintText(const Report& r, const Options& o, Encoding enc) {
  std::string buf;
  printf("velmarkon-status %s\n", About_Version());
  printf("working folder %s, %s\n", r.folder.c_str(), When(r.now).c_str());

  printf("\nRows waiting for download");
  if (o.stale_hours >= 0) printf(" (stale: marked longer than %ld hours)", o.stale_hours);
  printf("\n");
  if (r.connect_rc != 0) {
    printf("  database not reached (result %d): %s\n", r.connect_rc,
           Show(r.connect_cause.c_str(), enc).c_str());
  } else {
    for (const TableReport& t : r.tables) {
      if (t.rc != 0) {
        printf("  %-10s cannot be read (result %d)\n", t.name, t.rc);
      } else if (t.groups.empty()) {
        printf("  %-10s none\n", t.name);
      }
      for (const WaitingRows& g : t.groups) {
        printf("  %-10s marker %-8s  action %-3s  %6d row(s)  oldest change %s%s\n", t.name,
               Show(g.g.marker, enc).c_str(), Show(g.g.action, enc).c_str(), g.g.rows,
               g.g.oldest[0] ? When(g.g.oldest).c_str() : "(none)", g.stale ? "  STALE" : "");
      }
    }
  }

  printf("\nUpdate request (Kvs543Upd, key UPD)\n");
  if (r.connect_rc != 0) {
    printf("  database not reached\n");
  } else if (r.upd_rc == 1403) {
    printf("  not present\n");
  } else if (r.upd_rc != 0) {
    printf("  cannot be read (result %d)\n", r.upd_rc);
  } else {
    printf("  present, last changed %s by %s\n", r.upd_at[0] ? When(r.upd_at).c_str() : "(unknown)",
           r.upd_by[0] ? Show(r.upd_by, enc).c_str() : "(unknown)");
    std::vector<RangePair> ranges = Ranges(r.req);
    if (ranges.empty()) printf("  no range requested\n");
    for (const RangePair& p : ranges) printf("  %s\n", RangeText(p, enc, &buf));
  }

  printf("\nSend buffers (%s)\n", SND_DIR);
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
    if (f.tail != 0) printf("  TORN: %d byte(s) after the last whole record", f.tail);
    printf("\n");
  }

  printf("\nLog (%s)\n", MSG_FILE_PATH);
  if (r.log_rc == 1403) printf("  no log file\n");
  if (r.log_rc == -1) printf("  cannot be read\n");
  if (r.log_rc == 0) printf("  %d entr%s\n", r.log.entries, r.log.entries == 1 ? "y" : "ies");
  if (r.run_rc == 0) {
    printf("  last run ended %s, exit status %d\n", When(r.run.end).c_str(), r.run.status);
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
    printf("\nNeeds attention (exit status %d):\n", r.status);
    for (const std::string& a : r.attention) printf("  - %s\n", Show(a.c_str(), enc).c_str());
  }
}
