// velmarkon-status: the report for monitoring systems, read without glue:
// one Nagios plugin line (status text and performance data, the plugin's
// exit status) and the Prometheus text exposition format (for the node
// exporter's textfile collector).
//
// Label values are names (Name): distinct markers, action codes and tables
// stay distinct series, and a series is printed once: groups whose names
// read alike (two characters without a Windows-1252 form in the same place)
// are counted together.
#include <cstdio>
#include <map>
#include <string>

#include "run/download_main.h"
#include "tools/velmarkon_status/report.h"

namespace {

// Adds up the rows of every waiting group of every table and puts the largest age among them in
// *oldest_age. When no group's oldest change can be read, *oldest_age stays -1. For example,
// groups of 3 rows aged 120 s and 5 rows without a readable time give 8 and 120.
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

// A label value: the name, its backslashes, quotes and line feeds escaped
// as the exposition format asks.
std::string Label(const std::string& name_utf8) {
  // A backslash or quote gets a backslash put before it, and a line feed becomes the two
  // characters \n: a"b becomes a\"b.
  std::string out;
  for (char c : name_utf8) {
    if (c == '\\' || c == '"') out += '\\';
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}
// Converts through Name first. Name already doubles a backslash and writes control bytes as \xNN,
// and Label doubles those backslashes again. So a single backslash in the name ends as four in the
// label, and no raw line feed reaches the other overload from here.
std::string Label(const char* cp1252, bool exact = true) { return Label(Name(cp1252, exact)); }

// One metric family: its help and type lines.
void Family(const char* name, const char* help, const char* type = "gauge") {
  // Prints the two comment lines the exposition format expects before a family's samples. Callers
  // print Family first, then the samples; type defaults to gauge.
  printf("# HELP velmarkon_%s %s\n# TYPE velmarkon_%s %s\n", name, help, name, type);
}

// Samples of one family, each label set once (values of sets that read
// alike added up, or the larger taken).
struct Samples {
  // Keyed by the whole label text, so sets that escape to the same text share one entry; Print
  // writes them in the map's sorted order.
  std::map<std::string, long long> values;
  // Sums the values: two groups whose labels come out alike, with 4 and 6 rows, print one sample
  // of 10.
  void Add(const std::string& labels, long long v) { values[labels] += v; }
  // Keeps the largest value seen for the label set. It is used for flags, ages and timestamps,
  // where a sum would mean nothing.
  void Max(const std::string& labels, long long v) {
    auto it = values.find(labels);
    if (it == values.end() || it->second < v) values[labels] = v;
  }
  // An empty map prints nothing, leaving the family with only its HELP and TYPE lines.
  void Print(const char* name) const {
    for (const auto& [labels, v] : values)
      printf("velmarkon_%s{%s} %lld\n", name, labels.c_str(), v);
  }
};

// Gives the table and marker labels of a download, in the same form for every per-download family
// below.
std::string TableMarker(const Download& d) {
  return "table=\"" + Label(d.table.c_str()) + "\",marker=\"" +
         Label(d.marker.c_str(), d.marker_exact) + "\"";
}

// The Nagios text: one line, and no '|' (it starts the performance data).
std::string NagiosText(const std::string& utf8) {
  // Writes each '|' as the four characters \x7C, since a Nagios plugin's output takes everything
  // after '|' as performance data.
  std::string out;
  for (char c : utf8) out += c == '|' ? std::string("\\x7C") : std::string(1, c);
  return out;
}

}  // namespace

// Prints one plugin line and returns 0, 1 or 2 (the plugin states OK, WARNING and CRITICAL) for
// use as the exit status.
int PrintNagios(const Report& r) {
  bool critical = false;
  const Attention* first = nullptr;
  // first is the first attention item, unless a critical item follows a non-critical first one.
  // For log (non-critical), send_buffer (critical), download (critical), it ends as the
  // send_buffer item.
  for (const Attention& a : r.attention) {
    critical = critical || a.critical;
    if (!first || (a.critical && !first->critical)) first = &a;
  }
  // The state is CRITICAL when any item is critical, WARNING when the status has bits but no item
  // is critical, and OK otherwise.
  const int state = critical ? 2 : r.status != 0 ? 1 : 0;
  static const char* const kState[] = {"OK", "WARNING", "CRITICAL"};
  long oldest = -1;
  const long rows = RowsWaiting(r, &oldest);
  int torn = 0, failed = 0, unfetched = static_cast<int>(r.unfetched.size()), running = 0;
  // A file counts when it is torn or unreadable, as in the Prometheus send_buffer_torn family.
  for (const SndFileInfo& f : r.bufs) torn += f.tail != 0 || f.rc != 0;
  for (const Download& d : r.downloads) failed += d.failed;
  running = r.holder.present && r.holder.alive;
  // run_age is -1 when the last-run record is missing or its end cannot be read; the last-run
  // figures are then left out below.
  const long run_age = r.run_rc == 0 ? Report_Age(r, r.run.end) : -1;
  // Show turns the Windows-1252 text into UTF-8 with control bytes as '?', which keeps the output
  // to one line.
  std::string text = first ? Show(first->text.c_str(), ENC_UTF8) : "nothing needs attention";
  // With three items, the text reads as the chosen one followed by (+2 more).
  if (r.attention.size() > 1) text += " (+" + std::to_string(r.attention.size() - 1) + " more)";
  printf("VELMARKON %s - %s; %ld row(s) waiting", kState[state], NagiosText(text).c_str(), rows);
  if (running) printf("; a run is under way (process %ld)", r.holder.pid);
  // In the performance data, an unknown oldest age prints as 0s.
  printf(
      " | rows_waiting=%ld oldest_waiting_age=%lds log_entries_since_clean_run=%d torn_files=%d "
      "failed_downloads=%d unfetched_groups=%d run_in_progress=%d",
      rows, oldest < 0 ? 0 : oldest, r.log.newer, torn, failed, unfetched, running);
  if (run_age >= 0) printf(" last_run_age=%lds last_run_exit_status=%d", run_age, r.run.status);
  printf("\n");
  return state;
}

// Prints each family's HELP and TYPE lines before its samples. The last-run and last-run-duration
// families appear only when their data exists.
void PrintPrometheus(const Report& r) {
  Family("database_up", "1 when the database could be reached and read");
  // Prints 0 when the connect failed, or when the database stopped answering even though the
  // connect had succeeded.
  printf("velmarkon_database_up %d\n", r.connect_rc == 0 && !r.db_stalled ? 1 : 0);

  Samples rows, ages;
  for (const TableReport& t : r.tables)
    for (const WaitingRows& g : t.groups) {
      // Makes one series per table, marker and action code; groups whose three labels come out
      // alike add their rows together.
      const std::string labels = "table=\"" + Label(t.name) + "\",marker=\"" +
                                 Label(g.g.marker, g.g.marker_exact) + "\",action=\"" +
                                 Label(g.g.action, g.g.action_exact) + "\"";
      rows.Add(labels, g.g.rows);
      const long age = Report_Age(r, g.g.oldest);
      // Only readable ages count, and of the groups sharing a label set the oldest is kept.
      if (age >= 0) ages.Max(labels, age);
    }
  Family("rows_waiting", "Rows carrying a download marker, by table, marker and action code");
  rows.Print("rows_waiting");
  Family("rows_waiting_oldest_age_seconds",
         "Age of the oldest change among the rows waiting, by table, marker and action code");
  ages.Print("rows_waiting_oldest_age_seconds");

  Family("update_request_present", "1 when the update request row UPD exists");
  printf("velmarkon_update_request_present %d\n", r.upd_rc == 0 ? 1 : 0);
  Family("send_buffer_bytes", "Size of a send-buffer file");
  // File labels go through Name as exact names.
  for (const SndFileInfo& f : r.bufs)
    printf("velmarkon_send_buffer_bytes{file=\"%s\"} %lld\n", Label(f.name).c_str(),
           static_cast<long long>(f.size));
  Family("send_buffer_records", "Whole records in a send-buffer file");
  for (const SndFileInfo& f : r.bufs)
    printf("velmarkon_send_buffer_records{file=\"%s\"} %lld\n", Label(f.name).c_str(),
           static_cast<long long>(f.records));
  Family("send_buffer_torn",
         "1 when a send-buffer file ends in part of a record or cannot be read");
  // Prints 1 for a file that ends in part of a record or whose read failed.
  for (const SndFileInfo& f : r.bufs)
    printf("velmarkon_send_buffer_torn{file=\"%s\"} %d\n", Label(f.name).c_str(),
           f.tail != 0 || f.rc != 0 ? 1 : 0);
  Family("log_entries", "Entries in the message log");
  printf("velmarkon_log_entries %d\n", r.log.entries);
  Family("log_entries_since_clean_run",
         "Log entries newer than the last run that ended with status 0");
  printf("velmarkon_log_entries_since_clean_run %d\n", r.log.newer);
  // These families need a last-run record whose end can be read. The clean run's family also needs
  // a readable clean end of its own.
  if (r.run_rc == 0 && TimeOf(r.run.end) != -1) {
    Family("last_run_end_timestamp_seconds", "When the last run ended (Unix time)");
    printf("velmarkon_last_run_end_timestamp_seconds %lld\n",
           static_cast<long long>(TimeOf(r.run.end)));
    Family("last_run_exit_status", "The exit status of the last run");
    printf("velmarkon_last_run_exit_status %d\n", r.run.status);
    if (TimeOf(r.run.clean_end) != -1) {
      Family("last_clean_run_end_timestamp_seconds",
             "When the last run that ended with status 0 ended (Unix time)");
      printf("velmarkon_last_clean_run_end_timestamp_seconds %lld\n",
             static_cast<long long>(TimeOf(r.run.clean_end)));
    }
  }

  // The last run's duration and numbers, from the run history (a table the
  // line names twice counted once, its numbers added up).
  if (r.hist_runs > 0) {
    const RunHistEntry& e = r.last_hist;
    Family("last_run_duration_seconds", "How long the last run took");
    // Milliseconds are written as seconds with three decimals: 12345 ms prints 12.345 and 7 ms
    // prints 0.007.
    printf("velmarkon_last_run_duration_seconds %lld.%03lld\n", static_cast<long long>(e.ms / 1000),
           static_cast<long long>(e.ms % 1000));
    Samples kinds;
    // Adds six samples per table of the last run, one per kind. A table the entry names twice adds
    // its numbers into the same series.
    for (int t = 0; t < e.tables; ++t) {
      const RunHistTable& x = e.table[t];
      const std::string table = "table=\"" + Label(x.table) + "\",kind=\"";
      kinds.Add(table + "fetched\"", x.fetched);
      kinds.Add(table + "written\"", x.written);
      kinds.Add(table + "released\"", x.released);
      kinds.Add(table + "left_marked\"", x.left);
      kinds.Add(table + "failures\"", x.failures);
      kinds.Add(table + "unfetched\"", x.unfetched);
    }
    Family("last_run_rows", "Rows of the last run, by table and what became of them");
    kinds.Print("last_run_rows");
  }

  // The run under way.
  const bool running = r.holder.present && r.holder.alive;
  Family("run_in_progress", "1 while a run holds the run lock of the working folder");
  printf("velmarkon_run_in_progress %d\n", running ? 1 : 0);

  // Per table and marker, from the run history and the database.
  Samples failed, in_run, success, waiting, unfetched, sent, failures, failed_runs;
  for (const Download& d : r.downloads) {
    const std::string labels = TableMarker(d);
    // Flags and the last-success time use Max. So among downloads whose labels come out alike, one
    // failure or run sets the flag and the latest success counts. A download without a readable
    // success gives 0.
    failed.Max(labels, d.failed ? 1 : 0);
    in_run.Max(labels, d.running ? 1 : 0);
    const time_t t = TimeOf(d.last_success);
    success.Max(labels, t == -1 ? 0 : static_cast<long long>(t));
    // Unknown (negative) counts are left out, so a download of a table that could not be read has
    // no sample rather than a 0.
    if (d.rows_waiting >= 0) waiting.Add(labels, d.rows_waiting);
    if (d.unfetched >= 0) unfetched.Add(labels, d.unfetched);
    // Counters from the run history are summed across downloads that share a label set.
    sent.Add(labels, d.rows_sent);
    failures.Add(labels, d.failures);
    failed_runs.Add(labels, d.failed_runs);
  }
  Family("download_failed",
         "1 when the table's download under the marker failed and no later run of it succeeded");
  failed.Print("download_failed");
  Family("download_running", "1 while a run of the table under the marker is under way");
  in_run.Print("download_running");
  Family("download_last_success_timestamp_seconds",
         "When the last run of the table under the marker that succeeded ended (Unix time; 0: "
         "none in the run history)");
  success.Print("download_last_success_timestamp_seconds");
  Family("download_rows_waiting", "Rows of the table carrying the marker");
  waiting.Print("download_rows_waiting");
  Family("download_unfetched_groups",
         "Workplace groups carrying the marker that no run can send (no cost centre valid today)");
  unfetched.Print("download_unfetched_groups");
  Family("download_rows_sent_total",
         "Records written by the runs of the table under the marker the run history holds",
         "counter");
  sent.Print("download_rows_sent_total");
  Family("download_failures_total",
         "Rows that failed in the runs of the table under the marker the run history holds",
         "counter");
  failures.Print("download_failures_total");
  Family("download_failed_runs_total",
         "Runs of the table under the marker that failed, of those the run history holds",
         "counter");
  failed_runs.Print("download_failed_runs_total");

  Family("attention", "The status tool's exit status: the sum of what needs a person");
  // This is the same value the tool exits with: the OR of the attention bits.
  printf("velmarkon_attention %d\n", r.status);
}
