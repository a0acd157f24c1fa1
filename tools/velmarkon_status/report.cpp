// velmarkon-status: reading the report (see report.h).
#include "tools/velmarkon_status/report.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "db/session.h"
#include "db/sql.h"
#include "run/download_main.h"
#include "sendbuf/snddnl.h"
#include "support/cp1252.h"
#include "support/datetime.h"
#include "support/messages.h"
#include "support/platform.h"
#include "tools/utf8.h"

// Picks the encoding for shown text from the first non-empty of LC_ALL, LC_CTYPE and LANG, or else
// from the locale setlocale reports for the environment. The name is lower-cased and searched:
// de_DE.UTF-8 gives ENC_UTF8, a name containing 1252 gives ENC_CP1252, and C or POSIX gives
// ENC_ASCII.
Encoding TerminalEncoding() {
  // The locale the environment names, in the order of precedence, even one
  // that is not installed; without one, the system's (on Windows
  // "Language_Country.1252").
  std::string name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(var);
    if (name.empty() && v && *v) name = v;
  }
  if (name.empty()) {
    const char* set = setlocale(LC_CTYPE, "");
    name = set ? set : "";
    // Leaves LC_CTYPE at C afterwards, whatever it was before the call.
    setlocale(LC_CTYPE, "C");
  }
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos)
    return ENC_UTF8;
  if (name.find("1252") != std::string::npos) return ENC_CP1252;
  return ENC_ASCII;
}

// Control bytes always become '?', and for ASCII every byte from 0x80 up does too. Only UTF-8
// output is converted; CP1252 text is returned as cleaned.
std::string Show(const char* cp1252, Encoding enc) {
  std::string clean;
  for (const char* s = cp1252; *s; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    const bool control = c < 0x20 || c == 0x7F;
    clean += control || (enc == ENC_ASCII && c >= 0x80) ? '?' : *s;
  }
  if (enc != ENC_UTF8) return clean;
  // Reserves three bytes per character plus a terminator, since no Windows-1252 character takes
  // more than three bytes in UTF-8 (0x80, the euro sign, takes three). The string is then cut to
  // the length Cp1252_ToUtf8 returns.
  std::string utf8(3 * clean.size() + 1, '\0');
  utf8.resize(Cp1252_ToUtf8(clean.c_str(), utf8.data(), utf8.size()));
  return utf8;
}

// Keeps ASCII bytes, writes '?' for each lead byte from 0xC0 up and drops continuation bytes, so
// each multi-byte character becomes one '?': Müller becomes M?ller.
std::string Ascii(const char* utf8) {
  std::string out;
  for (const char* p = utf8; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) out += *p;
    if (c >= 0xC0) out += '?';  // a character's first byte; its others are left off
  }
  return out;
}

namespace {

// Appends a backslash, x and two upper-case hex digits; five bytes hold the four characters and
// the terminator.
void Hex(std::string* out, unsigned char c) {
  char esc[5];
  snprintf(esc, sizeof esc, "\\x%02X", c);
  *out += esc;
}

}  // namespace

// Turns a Windows-1252 name into UTF-8 text in which distinct names stay distinct. A backslash is
// doubled, so the text \x81 in a name (written \\x81) never matches the escaped byte 0x81 (\x81).
// Control bytes and the five bytes Windows-1252 leaves unassigned become \xNN. A '?' in a name not
// marked exact becomes \?, keeping it apart from a literal '?' in an exact name.
std::string Name(const char* cp1252, bool exact) {
  std::string out;
  for (const char* p = cp1252; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool unassigned = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || unassigned) {
      Hex(&out, c);
    } else if (c == '?' && !exact) {
      out += "\\?";
    } else if (c < 0x80) {
      out += *p;
    } else {
      // Each other byte is converted alone; it yields at most three UTF-8 bytes, so four bytes of
      // buffer are enough.
      const char one[2] = {*p, '\0'};
      char utf8[4];
      out.append(utf8, Cp1252_ToUtf8(one, utf8, sizeof utf8));
    }
  }
  return out;
}

std::string JsonUtf8(const std::string& utf8) {
  std::string out = "\"";
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else if (const size_t len = Utf8Length(s + i, n - i)) {
      out.append(utf8, i, len);
      i += len;
    } else {
      out += '\\';  // a byte that is not part of UTF-8: the text \xNN
      Hex(&out, c);
      ++i;
    }
  }
  return out + "\"";
}

// Takes Windows-1252 in and gives quoted JSON out; the buffer is sized as in Show.
std::string Json(const char* cp1252) {
  std::string utf8(3 * strlen(cp1252) + 1, '\0');
  utf8.resize(Cp1252_ToUtf8(cp1252, utf8.data(), utf8.size()));
  return JsonUtf8(utf8);
}

std::string JsonName(const char* cp1252, bool exact) { return JsonUtf8(Name(cp1252, exact)); }

// A code that strtol reads to its end becomes a JSON number; anything else becomes a string. So
// -12 prints -12, 12a prints "12a", and an empty code prints "" since nothing was read. strtol
// skips leading spaces, so " 12" prints 12.
std::string JsonCode(const char* code) {
  char* end = nullptr;
  const long v = strtol(code, &end, 10);
  return end != code && *end == '\0' ? std::to_string(v) : Json(code);
}

// Shows a 14-character stamp YYYYMMDDhhmmss as YYYY-MM-DD hh:mm:ss, adding (no such date) when
// Dt_StampValid rejects it. A stamp of any other length gives an empty string.
std::string When(const char* stamp) {
  if (strlen(stamp) != 14) return "";
  char out[40];
  snprintf(out, sizeof out, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s%s", stamp, stamp + 4, stamp + 6,
           stamp + 8, stamp + 10, stamp + 12, Dt_StampValid(stamp) ? "" : " (no such date)");
  return out;
}

// Reads a stamp as local time. Returns -1 when Dt_StampValid rejects the stamp or the six fields
// do not all scan.
time_t TimeOf(const char* stamp) {
  int v[6];
  if (!Dt_StampValid(stamp) ||
      sscanf(stamp, "%4d%2d%2d%2d%2d%2d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return -1;
  struct tm tm = {};
  tm.tm_year = v[0] - 1900;
  tm.tm_mon = v[1] - 1;
  tm.tm_mday = v[2];
  tm.tm_hour = v[3];
  tm.tm_min = v[4];
  tm.tm_sec = v[5];
  // A tm_isdst of -1 lets mktime decide whether summer time applies at that moment.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Reads the clock through Get_DateTime in the same form Report_Read uses for r.now, then converts
// it with TimeOf; the result is -1 if that text does not read.
time_t NowT() {
  char now[40], unused[9];
  Get_DateTime(now, unused, 4);
  return TimeOf(now);
}

namespace {

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counts years from March, so a leap day ends its year and January and February belong to the
  // year before. Traced for 1970-01-01: y is 1969, era 4, yoe 369, doy 306, doe 135080, and 4 ×
  // 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  // Rounds the era down for negative years; an era is 400 years, or 146097 days.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Gives the day of the March-based year: March 1 is 0 and January 1 is 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

// Formats a stamp as RFC 3339 local time with its offset, or returns an empty string when TimeOf
// cannot read the stamp.
std::string Rfc3339(const char* stamp) {
  const time_t t = TimeOf(stamp);
  if (t == -1) return "";
  struct tm lt;
  Plat_LocalTime(t, &lt);
  // The local time read as if it were UTC, less the time: the offset. The
  // local time is the one the clock shows at t (a time the clock skips, at
  // the change to summer time, is shown as the time it stands for).
  const long long local = DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1),
                                        static_cast<unsigned>(lt.tm_mday)) *
                              86400 +
                          lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
  // A local clock one hour ahead of UTC gives 3600 and +01:00; one five and a half hours behind
  // gives −19800 and -05:30.
  const long long offset = local - static_cast<long long>(t);
  const long long a = offset < 0 ? -offset : offset;
  char out[64];
  snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld", lt.tm_year + 1900,
           lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, offset < 0 ? '-' : '+',
           a / 3600, a % 3600 / 60);
  return out;
}

const char kRequestTable[] = "update request";

namespace {

// Returns true for an empty string and for a string of spaces only.
bool Blank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

// Sets the item's bit in the status, so several items of one kind set it only once, and stores the
// item at the end of r->attention. The returned reference is to the stored copy, for the caller to
// fill in. It stays valid only until the next push_back, so each caller finishes with it before
// the next Add.
Attention& Add(Report* r, int bit, bool critical, const char* kind, const std::string& text) {
  r->status |= bit;
  Attention a;
  a.bit = bit;
  a.critical = critical;
  a.kind = kind;
  a.text = text;
  r->attention.push_back(a);
  return r->attention.back();
}

// Reports a table's read failure as a critical database item. The text is cut to 95 characters and
// also serves as the cause.
void ReadFailed(Report* r, const char* table, int32_t rc) {
  char text[96];
  snprintf(text, sizeof text, "%s: cannot be read (result %d)", table, rc);
  Add(r, ATT_DB, true, "database", text).cause = text;
}

// Opens one session, reads every status table's waiting groups, the unfetched groups and the
// update request, then disconnects. Bound_Doing names each stage before it starts.
void ReadDatabase(Report* r, const Options& o) {
  Bound_Doing("connecting to the database");
  r->connect_rc = dbConnect();
  // On a failed connect, every database part takes the connect's result and no table is marked
  // read.
  if (r->connect_rc != 0) {
    r->connect_cause = Db_ConnectCause();
    // Every part keeps its place, with the connect's result.
    for (TableReport& t : r->tables) t.rc = r->connect_rc;
    r->upd_rc = r->unfetched_rc = r->connect_rc;
    return;
  }
  Bound_Doing("reading the database");
  // For each table: open, then fetch until a non-zero result. SQL_NOTFOUND marks the end and is
  // replaced by the close's result. Any other non-zero result empties the list, so a table shows
  // either all its groups or none.
  for (int t = 0; t < STATUS_TABLES; ++t) {
    TableReport& tr = r->tables[t];
    tr.rc = Status_OpenWaiting(t);
    WaitingRows g = {};
    while (tr.rc == 0 && (tr.rc = Status_FetchWaiting(t, &g.g)) == 0) {
      const long age = Report_Age(*r, g.g.oldest);
      // A group is stale only when the check is on and its age is known. With 24 hours, 86401
      // seconds is stale and 86400 is not; an unreadable oldest time gives -1 and is never stale.
      g.stale = o.stale_hours >= 0 && age > o.stale_hours * 3600LL;
      tr.groups.push_back(g);
    }
    if (tr.rc == SQL_NOTFOUND) tr.rc = Status_CloseWaiting(t);
    if (tr.rc != 0) tr.groups.clear();
    // read marks the table as done whatever its result, so Report_Stalled leaves that result
    // alone.
    tr.read = true;
  }
  UnfetchedGroup u = {};
  r->unfetched_rc = Status_OpenUnfetched("");
  // Follows the same pattern as the tables, so the unfetched list is also all or nothing.
  while (r->unfetched_rc == 0 && (r->unfetched_rc = Status_FetchUnfetched(u.group, u.marker)) == 0)
    r->unfetched.push_back(u);
  if (r->unfetched_rc == SQL_NOTFOUND) r->unfetched_rc = Status_CloseUnfetched();
  if (r->unfetched_rc != 0) r->unfetched.clear();
  r->upd_rc = Upd_PKeyReadk(&r->req);
  // The request's change stamp is read only when its row was read.
  if (r->upd_rc == 0) r->stamp_rc = Status_ReadRequestStamp(r->upd_at, r->upd_by);
  dbDisconnect();  // read only: the session ends without a change
  Bound_Doing("writing the answer");
}

// The first scan, without an array, counts the files; the second fills an array of that size.
// Fewer files on the second scan shrink the array, and a negative result from either scan clears
// it.
void ReadSendBuffers(Report* r) {
  r->buf_rc = Snd_Scan(SND_DIR, nullptr, 0);
  if (r->buf_rc > 0) {
    r->bufs.resize(static_cast<size_t>(r->buf_rc));
    r->buf_rc = Snd_Scan(SND_DIR, r->bufs.data(), r->buf_rc);
    if (r->buf_rc >= 0 && static_cast<size_t>(r->buf_rc) < r->bufs.size())
      r->bufs.resize(static_cast<size_t>(r->buf_rc));  // a file went away in between
  }
  if (r->buf_rc < 0) r->bufs.clear();
}

// The last-run record comes first because LogRead counts the entries newer than its clean end.
// last is sized to log_n for LogRead to fill, then cut to the number it kept.
void ReadLog(Report* r, const Options& o) {
  r->run_rc = LastRun_Read(LAST_RUN_FILE_PATH, &r->run);
  r->last.resize(static_cast<size_t>(o.log_n));
  r->log_rc = LogRead(MSG_FILE_PATH, r->run.clean_end, r->last.data(), o.log_n, &r->log);
  r->last.resize(static_cast<size_t>(r->log.kept));
}

// Shared by ReadHistory, which fills it, and Downloads_Judge in Report_Read. Its first hist_runs
// entries are valid, and the last of them is taken as the last run.
RunHistEntry g_runs[RUN_HIST_RUNS];

void ReadHistory(Report* r) {
  r->hist_rc = RunHist_Read(RUN_HIST_FILE_PATH, g_runs, RUN_HIST_RUNS, &r->hist_runs);
  if (r->hist_runs > 0) r->last_hist = g_runs[r->hist_runs - 1];
  Holder_Read(&r->holder, g_runs, r->hist_runs);
}

// What waits in the database, per table and marker, beside the history.
void AddWaiting(Report* r) {
  // Only tables that were read are counted, and their downloads are set to 0 first. So a marker
  // with no waiting rows reads 0, and running this again (as Report_Stalled does) replaces the
  // counts rather than adding to them.
  for (const TableReport& t : r->tables) {
    if (t.rc != 0) continue;
    for (Download& d : r->downloads)
      if (d.table == t.name) d.rows_waiting = 0;
    for (const WaitingRows& g : t.groups) {
      // A group's rows go to its table and marker's download; Downloads_Get makes that download
      // when the history had none.
      Download* d =
          Downloads_Get(&r->downloads, t.name, Downloads_Marker(g.g.marker), g.g.marker_exact);
      // A negative count, meaning unknown, starts from 0: groups of 4 and 6 rows under one marker
      // but with different action codes give 10.
      d->rows_waiting = std::max(d->rows_waiting, 0L) + g.g.rows;
    }
  }
  // Unfetched groups count only when that query was read. Each adds 1 to the download of its
  // marker in kStatusTables[2] and turns that download's unknown waiting count into 0.
  if (r->unfetched_rc != 0) return;
  const char* apg = kStatusTables[2];
  for (Download& d : r->downloads)
    if (d.table == apg) d.unfetched = 0;
  for (const UnfetchedGroup& u : r->unfetched) {
    Download* d = Downloads_Get(&r->downloads, apg, Downloads_Marker(u.marker), true);
    d->unfetched = std::max(d->unfetched, 0L) + 1;
    if (d->rows_waiting < 0) d->rows_waiting = 0;
  }
}

// Gives marker "X" for an exact marker and marker "X" (as it arrived) for one that is not.
std::string Quoted(const std::string& marker, bool exact) {
  return "marker \"" + marker + (exact ? "" : "\" (as it arrived)") + (exact ? "\"" : "");
}

// What needs a person, in the order it is listed.
void Judge(Report* r, const Options& o) {
  // Rebuilds the attention list and status from scratch, so Judge can run again after
  // Report_Stalled. The items come in this order: database, send buffers, log, run age, failed
  // downloads, unrecorded run, unfetched groups, stale rows.
  r->attention.clear();
  r->status = 0;
  char text[600];
  // The database.
  if (r->db_stalled) {
    snprintf(text, sizeof text, "database: no answer within %d s (VELMARKON_DB_TIMEOUT) at: %.80s",
             o.db_seconds, r->stalled_at.c_str());
    Add(r, ATT_DB, true, "database", text).cause = text;
  } else if (r->connect_rc != 0) {
    snprintf(text, sizeof text, "database: cannot connect (result %d): %s", r->connect_rc,
             r->connect_cause.c_str());
    Add(r, ATT_DB, true, "database", text).cause = r->connect_cause;
  }
  if (r->connect_rc == 0 && !r->db_stalled) {
    for (const TableReport& t : r->tables)
      if (t.rc != 0) ReadFailed(r, t.name, t.rc);
    if (r->unfetched_rc != 0) ReadFailed(r, "Kvs530Apg/Kvs537Ksg", r->unfetched_rc);
    // A missing request row (SQL_NOTFOUND) is not counted as a failure.
    if (r->upd_rc != 0 && r->upd_rc != SQL_NOTFOUND) ReadFailed(r, "Kvs543Upd", r->upd_rc);
  }
  // The send buffers.
  if (r->buf_rc < 0) Add(r, ATT_SENDBUF, true, "send_buffer", SND_DIR ": cannot be read");
  for (const SndFileInfo& f : r->bufs) {
    // An unreadable file is reported as such; torn is judged only for files that were read.
    if (f.rc != 0) {
      snprintf(text, sizeof text, "%s: cannot be read", f.name);
      Add(r, ATT_SENDBUF, true, "send_buffer", text);
    } else if (f.tail != 0) {
      snprintf(text, sizeof text, "%s: torn, %d byte(s) after the last whole record", f.name,
               f.tail);
      Add(r, ATT_SENDBUF, true, "send_buffer", text);
    }
  }
  // The log and the last run.
  if (r->log_rc == -1) {
    Add(r, ATT_LOG, false, "log", MSG_FILE_PATH ": cannot be read");
  } else if (r->log.newer > 0) {
    // One entry reads "1 log entry", and three read "3 log entries".
    snprintf(text, sizeof text, "%d log entr%s %s", r->log.newer, r->log.newer == 1 ? "y" : "ies",
             r->run.clean_end[0] ? "after the last clean run" : "and no clean run on record");
    Add(r, ATT_LOG, false, "log", text);
  }
  // A negative --max-run-age turns the check off. An age of -1 (no record, or an end that cannot
  // be read) reports no run. With 60 minutes, a run that ended 3601 seconds ago exceeds 3600 and
  // reads "ended 60 minutes ago, more than 60".
  if (o.max_run_age >= 0) {
    const long age = r->run_rc == 0 ? Report_Age(*r, r->run.end) : -1;
    text[0] = '\0';
    if (age < 0)
      snprintf(text, sizeof text, "no run on record (--max-run-age %ld minutes)", o.max_run_age);
    else if (age > o.max_run_age * 60LL)
      snprintf(text, sizeof text, "the last run ended %ld minutes ago, more than %ld", age / 60,
               o.max_run_age);
    if (text[0]) Add(r, ATT_RUN_AGE, true, "run_age", text);
  }
  // The table downloads, as the history has them.
  for (const Download& d : r->downloads) {
    // Adds one critical item per failed download, carrying its table, marker, failure time and
    // cause for the JSON and the metrics.
    if (!d.failed) continue;
    const std::string who = d.table + " (" + Quoted(d.marker, d.marker_exact) + ")";
    snprintf(text, sizeof text, "%s: failed since %s, no later run of it succeeded: %s",
             who.c_str(), d.since[0] ? When(d.since).c_str() : "(unknown)", d.cause.c_str());
    Attention& a = Add(r, ATT_DOWNLOAD, true, "download", text);
    a.about_table = true;
    a.table = d.table;
    a.marker = d.marker;
    a.marker_exact = d.marker_exact;
    memcpy(a.since, d.since, sizeof a.since);
    a.cause = d.cause;
  }
  const Holder& h = r->holder;
  // A holder that is gone, not in the history and without arguments is critical. JSON's
  // ended_without_record lists such a holder whether or not it has arguments.
  if (h.present && !h.alive && !h.recorded && !h.has_args) {
    snprintf(text, sizeof text,
             "process %ld, which held the run lock since %s, ended without a record: the next "
             "run adds it to the history",
             h.pid, When(h.since).c_str());
    Attention& a = Add(r, ATT_DOWNLOAD, true, "unrecorded_run", text);
    memcpy(a.since, h.since, sizeof a.since);
    a.cause = text;
  }
  // Rows no run can send, per marker.
  for (size_t i = 0; i < r->unfetched.size();) {
    size_t j = i;
    std::string groups;
    for (; j < r->unfetched.size() && strcmp(r->unfetched[j].marker, r->unfetched[i].marker) == 0;
         ++j)
      if (j - i < 8) groups += std::string(j > i ? ", " : "") + r->unfetched[j].group;
    if (j - i > 8) groups += ", and " + std::to_string(j - i - 8) + " more";
    const std::string marker = Downloads_Marker(r->unfetched[i].marker);
    const std::string cause =
        std::to_string(j - i) +
        " workplace group(s) marked for download have no cost-centre assignment valid today, "
        "so no run can send them: " +
        groups +
        "; give each an assignment in Kvs537Ksg (KsgApg the group, KsgGvo today or earlier, "
        "KsgGbi empty or today or later)";
    Attention& a = Add(r, ATT_DOWNLOAD, false, "unfetched",
                       std::string(kStatusTables[2]) + " (" + Quoted(marker, true) + "): " + cause);
    a.about_table = true;
    a.table = kStatusTables[2];
    a.marker = marker;
    a.cause = cause;
    i = j;
  }
  // Rows marked too long, per table and marker.
  for (const TableReport& t : r->tables) {
    // Adjacent groups with the same marker after Downloads_Marker and the same exactness form one
    // item. Of their stale groups, the oldest stamp is kept, compared as text, which orders
    // 14-digit stamps by time. A run with no stale group adds nothing.
    for (size_t i = 0; i < t.groups.size();) {
      const std::string marker = Downloads_Marker(t.groups[i].g.marker);
      const bool exact = t.groups[i].g.marker_exact;
      // Holds 14 stamp digits and the terminator.
      char oldest[15] = "";
      size_t j = i;
      for (; j < t.groups.size() && Downloads_Marker(t.groups[j].g.marker) == marker &&
             t.groups[j].g.marker_exact == exact;
           ++j)
        if (t.groups[j].stale && (!oldest[0] || strcmp(t.groups[j].g.oldest, oldest) < 0))
          memcpy(oldest, t.groups[j].g.oldest, sizeof oldest);
      i = j;
      if (!oldest[0]) continue;
      snprintf(text, sizeof text, "rows marked longer than %ld hours, the oldest since %s",
               o.stale_hours, When(oldest).c_str());
      Attention& a = Add(r, ATT_STALE, false, "stale",
                         std::string(t.name) + " (" + Quoted(marker, exact) + "): " + text);
      a.about_table = true;
      a.table = t.name;
      a.marker = marker;
      a.marker_exact = exact;
      memcpy(a.since, oldest, sizeof a.since);
      a.cause = text;
    }
  }
}

}  // namespace

// Lists the nine from/to column pairs of the request row, each with what it covers. A pair is kept
// when either end holds anything but spaces.
std::vector<RangePair> Ranges(const UpdateRequest& q) {
  const RangePair all[] = {
      {"UpdAkv", "UpdAkb", "order headers", q.UpdAkv, q.UpdAkb},
      {"UpdAav", "UpdAab", "order operations (order)", q.UpdAav, q.UpdAab},
      {"UpdApv", "UpdApb", "order operations (operation)", q.UpdApv, q.UpdApb},
      {"UpdAgv", "UpdAgb", "workplace groups", q.UpdAgv, q.UpdAgb},
      {"UpdAlv", "UpdAlb", "workplaces", q.UpdAlv, q.UpdAlb},
      {"UpdUgv", "UpdUgb", "interruption reasons", q.UpdUgv, q.UpdUgb},
      {"UpdAuv", "UpdAub", "(not used by a run)", q.UpdAuv, q.UpdAub},
      {"UpdPvv", "UpdPvb", "personnel", q.UpdPvv, q.UpdPvb},
      {"UpdKsv", "UpdKsb", "cost centres", q.UpdKsv, q.UpdKsb},
  };
  std::vector<RangePair> out;
  for (const RangePair& p : all)
    if (!Blank(p.from) || !Blank(p.to)) out.push_back(p);
  return out;
}

// Returns the seconds from the stamp to when the reading began, or -1 when the stamp cannot be
// read; a stamp later than that gives a negative age.
long Report_Age(const Report& r, const char* stamp) {
  const time_t t = TimeOf(stamp);
  return t == -1 ? -1 : static_cast<long>(difftime(r.now_t, t));
}

// Looks the message up in the catalogue in its UTF-8 form, returning null when it is not there.
const char* Report_Hint(const LogEntryText& e) {
  const MsgCatalogueEntry* c = Msg_CatalogueEntry(Show(e.message, ENC_UTF8).c_str());
  return c ? c->hint : nullptr;
}

void Report_Read(Report* r, const Options& o) {
  // Names are set first, so every table has one even if it is never read.
  for (int t = 0; t < STATUS_TABLES; ++t) r->tables[t].name = kStatusTables[t];
  char unused[9];
  Get_DateTime(r->now, unused, 4);
  r->now_t = TimeOf(r->now);
  std::error_code ec;
  // With the error_code form, a failure gives an empty path instead of an exception, so folder is
  // then empty.
  r->folder = std::filesystem::current_path(ec).string();
  // The files first, the database last: a database that does not answer
  // leaves the rest of the report to be shown.
  Bound_Doing("reading the files");
  ReadSendBuffers(r);
  ReadLog(r, o);
  ReadHistory(r);
  // The history and the holder must be read before Downloads_Judge uses them. AddWaiting follows
  // the database, the sort follows AddWaiting because AddWaiting may add downloads, and Judge
  // comes last.
  Downloads_Judge(g_runs, r->hist_runs, r->holder, &r->downloads);
  ReadDatabase(r, o);
  AddWaiting(r);
  Downloads_Sort(&r->downloads);
  Judge(r, o);
}

// Marks the database as stalled at the stage what names. Tables not yet marked read take the
// timeout result and lose their groups, while tables read before the stall keep theirs. The
// waiting counts, order and attention are then rebuilt from what is left.
void Report_Stalled(Report* r, const Options& o, const char* what) {
  r->db_stalled = true;
  r->stalled_at = what;
  for (TableReport& t : r->tables)
    if (!t.read) {
      t.rc = SQL_RECEIVE_TIMEOUT;
      t.groups.clear();
    }
  if (r->connect_rc == 0) r->connect_rc = SQL_RECEIVE_TIMEOUT;  // not connected, or cut off
  r->connect_cause = "no answer within " + std::to_string(o.db_seconds) + " s";
  // The unfetched groups and the request are treated as unread, so AddWaiting skips the unfetched
  // counts and the JSON shows the request's present as null.
  r->unfetched_rc = r->upd_rc = SQL_RECEIVE_TIMEOUT;
  r->unfetched.clear();
  AddWaiting(r);
  Downloads_Sort(&r->downloads);
  Judge(r, o);
}
