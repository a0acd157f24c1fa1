// velmarkon-status: the report for monitoring systems, read without glue:
// one Nagios plugin line (status text and performance data, the plugin's
// exit status) and the Prometheus text exposition format (for the node
// exporter's textfile collector).
#include <cstdio>
#include <string>

#include "run/download_main.h"
#include "run/run_history.h"
#include "tools/velmarkon_status/report.h"

namespace {

long RowsWaiting(const Report& r, long* oldest_age) {
  long rows = 0;
  *oldest_age = -1;
  for (const TableReport& t : r.tables) {
    for (const WaitingRows& g : t.groups) {
      rows += g.g.rows;
      const long age = Report_Age(r, g.g.oldest);
      if (age > *oldest_age) *oldest_age = age;
    }
  }
  return rows;
}

// A Prometheus label value: UTF-8 with backslash, quote and line feed escaped.
std::string Label(const char* cp1252) {
  const std::string utf8 = Show(cp1252, ENC_UTF8);
  std::string out;
  for (char c : utf8) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// One metric family: its help and type lines, then its samples.
void Family(const char* name, const char* help) {
  printf("# HELP velmarkon_%s %s\n# TYPE velmarkon_%s gauge\n", name, help, name);
}

}  // namespace

int PrintNagios(const Report& r) {
  const int critical = ATT_DB | ATT_SENDBUF | ATT_RUN_AGE;
  const int state = (r.status & critical) ? 2 : r.status != 0 ? 1 : 0;
  static const char* const kState[] = {"OK", "WARNING", "CRITICAL"};
  long oldest = -1;
  const long rows = RowsWaiting(r, &oldest);
  int torn = 0;
  for (const SndFileInfo& f : r.bufs) torn += f.tail != 0 || f.rc != 0;
  const long run_age = r.run_rc == 0 ? Report_Age(r, r.run.end) : -1;
  std::string first =
      r.attention.empty() ? "nothing needs attention" : Show(r.attention.front().c_str(), ENC_UTF8);
  if (r.attention.size() > 1) first += " (+" + std::to_string(r.attention.size() - 1) + " more)";
  printf("VELMARKON %s - %s; %ld row(s) waiting", kState[state], first.c_str(), rows);
  printf(" | rows_waiting=%ld oldest_waiting_age=%lds log_entries_since_clean_run=%d torn_files=%d",
         rows, oldest < 0 ? 0 : oldest, r.log.newer, torn);
  if (run_age >= 0) printf(" last_run_age=%lds last_run_exit_status=%d", run_age, r.run.status);
  printf("\n");
  return state;
}

void PrintPrometheus(const Report& r) {
  Family("database_up", "1 when the database could be reached and read");
  printf("velmarkon_database_up %d\n", r.connect_rc == 0 ? 1 : 0);
  Family("rows_waiting", "Rows carrying a download marker, by table, marker and action code");
  for (const TableReport& t : r.tables)
    for (const WaitingRows& g : t.groups)
      printf("velmarkon_rows_waiting{table=\"%s\",marker=\"%s\",action=\"%s\"} %d\n", t.name,
             Label(g.g.marker).c_str(), Label(g.g.action).c_str(), g.g.rows);
  Family("rows_waiting_oldest_age_seconds",
         "Age of the oldest change among the rows waiting, by table, marker and action code");
  for (const TableReport& t : r.tables)
    for (const WaitingRows& g : t.groups) {
      const long age = Report_Age(r, g.g.oldest);
      if (age >= 0)
        printf(
            "velmarkon_rows_waiting_oldest_age_seconds{table=\"%s\",marker=\"%s\",action=\"%s\"}"
            " %ld\n",
            t.name, Label(g.g.marker).c_str(), Label(g.g.action).c_str(), age);
    }
  Family("update_request_present", "1 when the update request row UPD exists");
  printf("velmarkon_update_request_present %d\n", r.upd_rc == 0 ? 1 : 0);
  Family("send_buffer_bytes", "Size of a send-buffer file");
  for (const SndFileInfo& f : r.bufs)
    printf("velmarkon_send_buffer_bytes{file=\"%s\"} %lld\n", Label(f.name).c_str(),
           static_cast<long long>(f.size));
  Family("send_buffer_records", "Whole records in a send-buffer file");
  for (const SndFileInfo& f : r.bufs)
    printf("velmarkon_send_buffer_records{file=\"%s\"} %lld\n", Label(f.name).c_str(),
           static_cast<long long>(f.records));
  Family("send_buffer_torn",
         "1 when a send-buffer file ends in part of a record or cannot be read");
  for (const SndFileInfo& f : r.bufs)
    printf("velmarkon_send_buffer_torn{file=\"%s\"} %d\n", Label(f.name).c_str(),
           f.tail != 0 || f.rc != 0 ? 1 : 0);
  Family("log_entries", "Entries in the message log");
  printf("velmarkon_log_entries %d\n", r.log.entries);
  Family("log_entries_since_clean_run",
         "Log entries newer than the last run that ended with status 0");
  printf("velmarkon_log_entries_since_clean_run %d\n", r.log.newer);
  if (r.run_rc == 0) {
    Family("last_run_end_timestamp_seconds", "When the last run ended (Unix time)");
    printf("velmarkon_last_run_end_timestamp_seconds %lld\n",
           static_cast<long long>(TimeOf(r.run.end)));
    Family("last_run_exit_status", "The exit status of the last run");
    printf("velmarkon_last_run_exit_status %d\n", r.run.status);
    if (r.run.clean_end[0]) {
      Family("last_clean_run_end_timestamp_seconds",
             "When the last run that ended with status 0 ended (Unix time)");
      printf("velmarkon_last_clean_run_end_timestamp_seconds %lld\n",
             static_cast<long long>(TimeOf(r.run.clean_end)));
    }
  }
  // The last run's duration and numbers, from the run history.
  static RunHistEntry runs[RUN_HIST_RUNS];
  int n = 0;
  if (RunHist_Read(RUN_HIST_FILE_PATH, runs, RUN_HIST_RUNS, &n) == 0 && n > 0) {
    const RunHistEntry& e = runs[n - 1];
    Family("last_run_duration_seconds", "How long the last run took");
    printf("velmarkon_last_run_duration_seconds %lld.%03lld\n", static_cast<long long>(e.ms / 1000),
           static_cast<long long>(e.ms % 1000));
    Family("last_run_rows", "Rows of the last run, by table and what became of them");
    for (int t = 0; t < e.tables; ++t) {
      const RunHistTable& x = e.table[t];
      const struct {
        const char* kind;
        int32_t rows;
      } kinds[] = {{"fetched", x.fetched},
                   {"written", x.written},
                   {"released", x.released},
                   {"left_marked", x.left},
                   {"failures", x.failures}};
      for (const auto& k : kinds)
        printf("velmarkon_last_run_rows{table=\"%s\",kind=\"%s\"} %d\n", Label(x.table).c_str(),
               k.kind, k.rows);
    }
  }
  Family("attention", "The status tool's exit status: the sum of what needs a person");
  printf("velmarkon_attention %d\n", r.status);
}
