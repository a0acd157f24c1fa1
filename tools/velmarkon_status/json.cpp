// velmarkon-status: the report as one JSON document for monitoring. Its shape
// is the same whatever could be read: a part that could not be read keeps
// its keys, with its result and empty lists or null values. Times are
// RFC 3339 with the local offset, each with its age in seconds beside it.
// format_version counts changes of the shape that take a key away or change
// its meaning.
#include <cstdio>
#include <string>

#include "run/about.h"
#include "run/download_main.h"
#include "sendbuf/snddnl.h"
#include "tools/velmarkon_status/report.h"

namespace {

constexpr int kFormatVersion = 2;

std::string Str(const std::string& s) { return JsonUtf8(s); }
std::string Num(long long v) { return std::to_string(v); }
std::string Bool(bool b) { return b ? "true" : "false"; }

// "name": time, "name_age_seconds": age (both null for no time).
std::string Time(const Report& r, const char* name, const char* stamp) {
  const std::string t = stamp[0] ? Rfc3339(stamp) : "";
  const long age = t.empty() ? -1 : Report_Age(r, stamp);
  std::string s = "\"";
  s.append(name).append("\": ").append(t.empty() ? "null" : Str(t)).append(", \"");
  s.append(name).append("_age_seconds\": ").append(age < 0 ? "null" : Num(age));
  return s;
}

// A list of items, each already a JSON value, indented by pad.
std::string List(const std::vector<std::string>& items, const char* pad) {
  if (items.empty()) return "[]";
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ",\n" : "\n") + std::string(pad) + items[i];
  return s + "\n" + std::string(pad).substr(2) + "]";
}

}  // namespace

void PrintJson(const Report& r, const Options& o) {
  std::string s = "{\n";
  s += "  \"program\": \"velmarkon-status\",\n";
  s += "  \"format_version\": " + Num(kFormatVersion) + ",\n";
  s += "  \"version\": " + Json(About_Version()) + ",\n";
  s += "  " + Time(r, "time", r.now) + ",\n";
  s += "  \"working_folder\": " + Str(r.folder) + ",\n";
  s += "  \"stale_hours\": " + (o.stale_hours >= 0 ? Num(o.stale_hours) : "null") +
       ", \"max_run_age_minutes\": " + (o.max_run_age >= 0 ? Num(o.max_run_age) : "null") + ",\n";
  s += "  \"database\": {\"connected\": " + Bool(r.connect_rc == 0) +
       ", \"connect_result\": " + Num(r.connect_rc) +
       ", \"error\": " + (r.connect_rc == 0 ? "null" : Json(r.connect_cause.c_str())) + "},\n";

  std::vector<std::string> tables;
  for (const TableReport& t : r.tables) {
    std::vector<std::string> groups;
    for (const WaitingRows& g : t.groups)
      groups.push_back("{\"marker\": " + Json(g.g.marker) + ", \"action\": " + Json(g.g.action) +
                       ", \"rows\": " + Num(g.g.rows) + ", " +
                       Time(r, "oldest_change", g.g.oldest) + ", \"stale\": " + Bool(g.stale) +
                       "}");
    tables.push_back("{\"table\": \"" + std::string(t.name) + "\", \"result\": " + Num(t.rc) +
                     ", \"waiting\": " + List(groups, "        ") + "}");
  }
  s += "  \"tables\": " + List(tables, "    ") + ",\n";

  std::vector<std::string> ranges;
  if (r.upd_rc == 0)
    for (const RangePair& p : Ranges(r.req))
      ranges.push_back("{\"from_column\": \"" + std::string(p.from_col) + "\", \"to_column\": \"" +
                       p.to_col + "\", \"what\": " + Json(p.what) + ", \"from\": " + Json(p.from) +
                       ", \"to\": " + Json(p.to) + "}");
  const bool known = r.upd_rc == 0 || r.upd_rc == 1403;
  s += "  \"update_request\": {\"result\": " + Num(r.upd_rc) +
       ", \"present\": " + (known ? Bool(r.upd_rc == 0) : "null") + ", " +
       Time(r, "changed_at", r.upd_rc == 0 ? r.upd_at : "") +
       ", \"changed_by\": " + (r.upd_rc == 0 && r.upd_by[0] ? Json(r.upd_by) : "null") +
       ", \"ranges\": " + List(ranges, "    ") + "},\n";

  std::vector<std::string> files;
  for (const SndFileInfo& f : r.bufs)
    files.push_back("{\"file\": " + Json(f.name) + ", \"readable\": " + Bool(f.rc == 0) +
                    ", \"size\": " + Num(f.size) + ", \"records\": " + Num(f.records) +
                    ", \"torn\": " + Bool(f.tail != 0) + ", \"tail_bytes\": " + Num(f.tail) + ", " +
                    Time(r, "newest", f.newest) + "}");
  s += "  \"send_buffers\": {\"folder\": " + Json(SND_DIR) +
       ", \"readable\": " + Bool(r.buf_rc >= 0) + ", \"files\": " + List(files, "    ") + "},\n";

  std::vector<std::string> last;
  for (const LogEntryText& e : r.last) {
    const char* hint = Report_Hint(e);
    last.push_back("{\"date\": " + Json(e.date) + ", \"time\": " + Json(e.time) + ", " +
                   Time(r, "when", e.stamp) + ", \"kind\": " + Json(e.kind) +
                   ", \"function\": " + Json(e.function) + ", \"message\": " + Json(e.message) +
                   ", \"error_code\": " + JsonCode(e.code) +
                   ", \"hint\": " + (hint ? Str(hint) : "null") + "}");
  }
  const bool ran = r.run_rc == 0;
  s += "  \"log\": {\"file\": " + Json(MSG_FILE_PATH) + ", \"present\": " + Bool(r.log_rc != 1403) +
       ", \"readable\": " + Bool(r.log_rc != -1) + ", \"entries\": " + Num(r.log.entries) +
       ", \"entries_since_clean_run\": " + Num(r.log.newer) + ",\n";
  s += "    \"last_run\": {" + Time(r, "end", ran ? r.run.end : "") +
       ", \"exit_status\": " + (ran ? Num(r.run.status) : "null") +
       ", \"cause\": " + (ran && r.run.cause[0] ? Json(r.run.cause) : "null") + "},\n";
  s += "    \"last_clean_run\": {" + Time(r, "end", ran ? r.run.clean_end : "") + "},\n";
  s += "    \"last\": " + List(last, "      ") + "},\n";

  std::vector<std::string> attention;
  for (const std::string& a : r.attention) attention.push_back(Json(a.c_str()));
  s += "  \"attention\": " + List(attention, "    ") + ",\n";
  s += "  \"exit_status\": " + Num(r.status) + "\n}\n";
  fputs(s.c_str(), stdout);
}
