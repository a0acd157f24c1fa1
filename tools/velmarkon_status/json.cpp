// velmarkon-status: the report as one JSON document for monitoring. Its shape
// is the same whatever could be read: a part that could not be read keeps
// its keys, with its result and empty lists or null values. Times are
// RFC 3339 with the local offset, each with its age in seconds beside it:
// the seconds from that time to the moment the document is written ("time",
// when the reading began, thus has the seconds the reading took). Every
// string is UTF-8 (a byte of the working folder's path that is not UTF-8
// as the text \xNN); names (markers, action codes, tables) are escaped so
// that distinct names stay distinct (see Name). format_version counts
// changes of the shape that take a key away or change its meaning.
#include <cstdio>
#include <string>

#include "run/about.h"
#include "run/download_main.h"
#include "run/run_history.h"
#include "sendbuf/snddnl.h"
#include "tools/velmarkon_status/report.h"

namespace {

// Quotes text that is already UTF-8 (the working folder, RFC 3339 times, catalogue hints). Text in
// Windows-1252 goes through Json, and names go through JsonName.
std::string Str(const std::string& s) { return JsonUtf8(s); }
// Negative values print with their sign, so a caller that means "unknown" by a negative number
// prints null itself.
std::string Num(long long v) { return std::to_string(v); }
std::string Bool(bool b) { return b ? "true" : "false"; }

// PrintJson sets this before its first Time call. Every age in the document is a difference from
// it, so all ages count to one instant.
time_t g_written;  // when the document is written: the ages count to it

// "name": time, "name_age_seconds": age (both null for no time).
std::string Time(const char* name, const char* stamp) {
  // An empty stamp, or one TimeOf cannot read (Rfc3339 then returns an empty string), gives no
  // time, and both keys print null.
  const std::string t = stamp[0] ? Rfc3339(stamp) : "";
  const time_t at = t.empty() ? -1 : TimeOf(stamp);
  // A time after g_written gives a negative difference, which prints as 0: a stamp 90 seconds
  // before the writing shows 90, and one 5 seconds after it shows 0.
  const long age = at == -1 ? -1 : static_cast<long>(difftime(g_written, at));
  // Produces two members without braces or a trailing comma; the caller puts them inside an object
  // and writes the separators around them.
  std::string s = "\"";
  s.append(name).append("\": ").append(t.empty() ? "null" : Str(t)).append(", \"");
  s.append(name).append("_age_seconds\": ").append(t.empty() ? "null" : Num(age < 0 ? 0 : age));
  return s;
}

// A list of items, each already a JSON value, indented by pad.
std::string List(const std::vector<std::string>& items, const char* pad) {
  // An empty list stays on the key's line, so a part that could not be read still has its key,
  // with [].
  if (items.empty()) return "[]";
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ",\n" : "\n") + std::string(pad) + items[i];
  // The closing bracket sits two spaces left of the items: with pad "    " the items start at
  // column 4 and "]" at column 2. pad must hold at least two characters; the callers pass four,
  // six or eight spaces.
  return s + "\n" + std::string(pad).substr(2) + "]";
}

// Describes the run history file and the process that holds the run lock, as r.holder has it.
std::string Runs(const Report& r) {
  const Holder& h = r.holder;
  std::string running = "null", gone = "null";
  // The holder's description is built once and lands in at most one of the two keys, as alive
  // decides; arguments are null when the holder's arguments were not read.
  const std::string who = "{\"pid\": " + Num(h.pid) + ", " + Time("since", h.since) +
                          ", \"arguments\": " + (h.has_args ? Json(h.args.c_str()) : "null") + "}";
  if (h.present && h.alive) running = who;
  // A holder that is gone but recorded in the history, or no holder at all, leaves both keys null.
  if (h.present && !h.alive && !h.recorded) gone = who;
  // present is false only for result 1403, and readable is false only for -1. So 1403 reads as
  // absent but readable, -1 as present but unreadable, and any other result as present and
  // readable.
  return "  \"runs\": {\"file\": " + Json(RUN_HIST_FILE_PATH) +
         ", \"present\": " + Bool(r.hist_rc != 1403) + ", \"readable\": " + Bool(r.hist_rc != -1) +
         ", \"runs\": " + Num(r.hist_runs) + ",\n    \"running\": " + running +
         ",\n    \"ended_without_record\": " + gone + "},\n";
}

// Writes one object per entry of r.downloads, in the order Report_Read sorted them into.
std::string Downloads(const Report& r) {
  std::vector<std::string> items;
  // In outcome a failure wins over a recorded success, and neither gives null. A negative
  // rows_waiting or unfetched_groups prints null: AddWaiting brings these to zero or more only
  // where the database part was read.
  for (const Download& d : r.downloads)
    items.push_back(
        "{\"table\": " + JsonName(d.table.c_str()) +
        ", \"marker\": " + JsonName(d.marker.c_str(), d.marker_exact) + ", \"outcome\": " +
        (d.failed            ? "\"failed\""
         : d.last_success[0] ? "\"succeeded\""
                             : "null") +
        ", \"running\": " + Bool(d.running) + ", " + Time("last_success", d.last_success) + ", " +
        Time("failed_since", d.since) +
        ", \"cause\": " + (d.failed ? Json(d.cause.c_str()) : "null") +
        ", \"runs\": " + Num(d.runs) + ", \"failed_runs\": " + Num(d.failed_runs) +
        ", \"rows_sent\": " + Num(d.rows_sent) + ", \"failures\": " + Num(d.failures) +
        ", \"rows_waiting\": " + (d.rows_waiting < 0 ? "null" : Num(d.rows_waiting)) +
        ", \"unfetched_groups\": " + (d.unfetched < 0 ? "null" : Num(d.unfetched)) + "}");
  // Ends with a comma and newline because another key always follows in PrintJson.
  return "  \"downloads\": " + List(items, "    ") + ",\n";
}

}  // namespace

// Writes the report as one JSON object to standard output, with the keys always in this order. The
// whole text is built in memory and written by a single fputs at the end.
void PrintJson(const Report& r, const Options& o) {
  // Must come before the first Time call below, since Time measures every age against it.
  g_written = NowT();
  std::string s = "{\n";
  s += "  \"program\": \"velmarkon-status\",\n";
  s += "  \"format_version\": " + Num(kJsonFormatVersion) + ",\n";
  s += "  \"version\": " + Json(About_Version()) + ",\n";
  // time is when Report_Read began, so its age is how long the reading took up to this writing.
  s += "  " + Time("time", r.now) + ",\n";
  // The working folder is passed as the bytes the path gave. JsonUtf8 copies valid UTF-8 and
  // writes any other byte as the text \xNN.
  s += "  \"working_folder\": " + Str(r.folder) + ",\n";
  // A negative option means the check is off, and it prints null.
  s += "  \"stale_hours\": " + (o.stale_hours >= 0 ? Num(o.stale_hours) : "null") +
       ", \"max_run_age_minutes\": " + (o.max_run_age >= 0 ? Num(o.max_run_age) : "null") + ",\n";
  // connected is true only for result 0. Any other result, including the timeout Report_Stalled
  // sets, also fills error from connect_cause.
  s += "  \"database\": {\"connected\": " + Bool(r.connect_rc == 0) +
       ", \"connect_result\": " + Num(r.connect_rc) +
       ", \"error\": " + (r.connect_rc == 0 ? "null" : Json(r.connect_cause.c_str())) + "},\n";

  // Every entry of r.tables gives an object, read or not. A table that failed keeps its result
  // with an empty waiting list, since ReadDatabase clears the groups on any non-zero result.
  std::vector<std::string> tables;
  for (const TableReport& t : r.tables) {
    std::vector<std::string> groups;
    for (const WaitingRows& g : t.groups)
      groups.push_back("{\"marker\": " + JsonName(g.g.marker, g.g.marker_exact) +
                       ", \"action\": " + JsonName(g.g.action, g.g.action_exact) +
                       ", \"rows\": " + Num(g.g.rows) + ", " + Time("oldest_change", g.g.oldest) +
                       ", \"stale\": " + Bool(g.stale) + "}");
    // The table name is written between quotes as it stands, without JsonName. The groups' list is
    // padded eight spaces and closes at six.
    tables.push_back("{\"table\": \"" + std::string(t.name) + "\", \"result\": " + Num(t.rc) +
                     ", \"waiting\": " + List(groups, "        ") + "}");
  }
  s += "  \"tables\": " + List(tables, "    ") + ",\n";

  // The table is written as a fixed name. Each marker goes through Downloads_Marker before it is
  // escaped, as AddWaiting does when it counts the same groups.
  std::vector<std::string> unfetched;
  for (const UnfetchedGroup& u : r.unfetched)
    unfetched.push_back("{\"table\": \"Kvs530Apg\", \"group\": " + JsonName(u.group) +
                        ", \"marker\": " + JsonName(Downloads_Marker(u.marker).c_str()) + "}");
  s += "  \"unfetched\": {\"result\": " + Num(r.unfetched_rc) +
       ", \"groups\": " + List(unfetched, "    ") + "},\n";

  // Ranges are listed only when the request row was read; Ranges itself leaves out pairs whose two
  // ends are blank.
  std::vector<std::string> ranges;
  if (r.upd_rc == 0)
    for (const RangePair& p : Ranges(r.req))
      ranges.push_back("{\"from_column\": \"" + std::string(p.from_col) + "\", \"to_column\": \"" +
                       p.to_col + "\", \"what\": " + Json(p.what) + ", \"from\": " + Json(p.from) +
                       ", \"to\": " + Json(p.to) + "}");
  // present is true for result 0, false for 1403, and null for any other result, where the row may
  // or may not exist.
  const bool known = r.upd_rc == 0 || r.upd_rc == 1403;
  // changed_at gets an empty stamp unless the row was read, so both of its keys then print null;
  // changed_by is null when it is empty.
  s += "  \"update_request\": {\"result\": " + Num(r.upd_rc) +
       ", \"present\": " + (known ? Bool(r.upd_rc == 0) : "null") + ", " +
       Time("changed_at", r.upd_rc == 0 ? r.upd_at : "") +
       ", \"changed_by\": " + (r.upd_rc == 0 && r.upd_by[0] ? Json(r.upd_by) : "null") +
       ", \"ranges\": " + List(ranges, "    ") + "},\n";

  // torn states the same fact as a non-zero tail_bytes. An unreadable file keeps its entry, with
  // readable false.
  std::vector<std::string> files;
  for (const SndFileInfo& f : r.bufs)
    files.push_back("{\"file\": " + JsonName(f.name) + ", \"readable\": " + Bool(f.rc == 0) +
                    ", \"size\": " + Num(f.size) + ", \"records\": " + Num(f.records) +
                    ", \"torn\": " + Bool(f.tail != 0) + ", \"tail_bytes\": " + Num(f.tail) + ", " +
                    Time("newest", f.newest) + "}");
  // A negative scan result leaves files empty (ReadSendBuffers clears them) and readable false.
  s += "  \"send_buffers\": {\"folder\": " + Json(SND_DIR) +
       ", \"readable\": " + Bool(r.buf_rc >= 0) + ", \"files\": " + List(files, "    ") + "},\n";

  std::vector<std::string> last;
  // Each entry keeps the log's date and time as written, with the parsed time beside them.
  // error_code is a JSON number only when the whole code is a decimal integer.
  for (const LogEntryText& e : r.last) {
    // The hint is null when the message is not in the message catalogue.
    const char* hint = Report_Hint(e);
    last.push_back("{\"date\": " + Json(e.date) + ", \"time\": " + Json(e.time) + ", " +
                   Time("when", e.stamp) + ", \"kind\": " + Json(e.kind) +
                   ", \"function\": " + Json(e.function) + ", \"message\": " + Json(e.message) +
                   ", \"error_code\": " + JsonCode(e.code) +
                   ", \"hint\": " + (hint ? Str(hint) : "null") + "}");
  }
  // Without the last-run record, end, exit_status and cause print null, and so does the clean
  // run's end.
  const bool ran = r.run_rc == 0;
  // entries_since_clean_run counts the entries newer than the last clean run's end, which ReadLog
  // passed to LogRead.
  s += "  \"log\": {\"file\": " + Json(MSG_FILE_PATH) + ", \"present\": " + Bool(r.log_rc != 1403) +
       ", \"readable\": " + Bool(r.log_rc != -1) + ", \"entries\": " + Num(r.log.entries) +
       ", \"entries_since_clean_run\": " + Num(r.log.newer) + ",\n";
  s += "    \"last_run\": {" + Time("end", ran ? r.run.end : "") +
       ", \"exit_status\": " + (ran ? Num(r.run.status) : "null") +
       ", \"cause\": " + (ran && r.run.cause[0] ? Json(r.run.cause) : "null") + "},\n";
  s += "    \"last_clean_run\": {" + Time("end", ran ? r.run.clean_end : "") + "},\n";
  s += "    \"last\": " + List(last, "      ") + "},\n";
  // Runs and Downloads each end with a comma and a newline, keeping the object's layout.
  s += Runs(r);
  s += Downloads(r);

  // Lists the attention items in the order Judge added them.
  std::vector<std::string> attention;
  // table and marker are filled only for items about a table download; the others print null for
  // both.
  for (const Attention& a : r.attention)
    attention.push_back(
        "{\"kind\": \"" + std::string(a.kind) + "\", \"critical\": " + Bool(a.critical) +
        ", \"table\": " + (a.about_table ? JsonName(a.table.c_str()) : "null") +
        ", \"marker\": " + (a.about_table ? JsonName(a.marker.c_str(), a.marker_exact) : "null") +
        ", " + Time("since", a.since) +
        ", \"cause\": " + (a.cause.empty() ? "null" : Json(a.cause.c_str())) +
        ", \"text\": " + Json(a.text.c_str()) + "}");
  s += "  \"attention\": " + List(attention, "    ") + ",\n";
  // This is the last key, so it has no trailing comma. It holds the status tool's exit status, the
  // OR of the attention bits.
  s += "  \"exit_status\": " + Num(r.status) + "\n}\n";
  fputs(s.c_str(), stdout);
}
