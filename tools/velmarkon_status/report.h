// velmarkon-status: the report an operator's question is answered from. The
// report is read once (database, send buffers, log, last run) and then
// printed in one of its forms: text for a person (text.cpp), one JSON
// document of a fixed shape (json.cpp), one Nagios plugin line or the
// Prometheus text exposition (monitor.cpp). The preflight check of a site's
// set-up is a report of its own (check.cpp).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "db/status.h"
#include "db/upd.h"
#include "run/last_run.h"
#include "sendbuf/snd_scan.h"
#include "support/log_reader.h"

// What needs a person: the bits of the exit status.
enum : int {
  ATT_STALE = 4,     // rows marked longer than --stale HOURS
  ATT_SENDBUF = 8,   // a torn send-buffer file, or the folder cannot be read
  ATT_LOG = 16,      // log entries newer than the last clean run
  ATT_DB = 32,       // the database could not be reached or read
  ATT_RUN_AGE = 64,  // the last run ended longer ago than --max-run-age
};

enum class Form { kText, kJson, kNagios, kPrometheus };

struct Options {
  Form form = Form::kText;
  long stale_hours = -1;  // -1: no age check of the rows
  long max_run_age = -1;  // minutes; -1: no age check of the last run
  int log_n = 10;
  bool check = false;           // the preflight instead of the report
  bool history = false;  // the run history instead of the report
  bool update_request = false;  // the site runs update-request runs (--check)
};

// How text reaches the terminal: the program's Windows-1252 converted to
// what the locale says the terminal shows.
enum Encoding { ENC_UTF8, ENC_CP1252, ENC_ASCII };
Encoding TerminalEncoding();
// Windows-1252 text in the given encoding, control characters as '?'.
std::string Show(const char* cp1252, Encoding enc);
// UTF-8 text with every character beyond ASCII as '?'.
std::string Ascii(const char* utf8);

// JSON values: a string of UTF-8 text, of Windows-1252 text; an error code
// as a number (a code that is not one stays a string).
std::string JsonUtf8(const std::string& utf8);
std::string Json(const char* cp1252);
std::string JsonCode(const char* code);

// yyyymmddHHMMSS (local time) as "yyyy-mm-dd HH:MM:SS"; its time (-1 when it
// does not read); as RFC 3339 with the local offset ("2026-12-13T10:00:02+01:00"),
// "" when it does not read.
std::string When(const char* stamp);
time_t TimeOf(const char* stamp);
std::string Rfc3339(const char* stamp);

struct WaitingRows {
  WaitingGroup g;
  bool stale;
};

struct TableReport {
  const char* name;
  int32_t rc = 0;  // 0, or the statement result that stopped the reading
  std::vector<WaitingRows> groups;
};

struct RangePair {
  const char* from_col;
  const char* to_col;
  const char* what;
  const char* from;
  const char* to;
};
std::vector<RangePair> Ranges(const UpdateRequest& q);

// Everything the report shows; texts from the database and the log stay in
// Windows-1252 until they are printed.
struct Report {
  char now[40];  // yyyymmddHHMMSS
  time_t now_t = 0;
  std::string folder;  // in the file system's own encoding
  int32_t connect_rc = 0;
  std::string connect_cause;  // Windows-1252
  TableReport tables[STATUS_TABLES];
  int32_t upd_rc = 0;
  UpdateRequest req = {};
  int32_t stamp_rc = 0;
  char upd_at[15] = "", upd_by[9] = "";
  int32_t buf_rc = 0;  // number of files, or -1
  std::vector<SndFileInfo> bufs;
  int32_t log_rc = 0;
  LogSummary log = {};
  std::vector<LogEntryText> last;
  int32_t run_rc = 0;
  LastRun run = {};
  std::vector<std::string> attention;  // Windows-1252
  int status = 0;
};

// Reads the whole report.
void Report_Read(Report* r, const Options& o);
// Seconds from stamp to the report's time; -1 when the stamp does not read.
long Report_Age(const Report& r, const char* stamp);
// The catalogue's hint for a logged entry (UTF-8), or nullptr.
const char* Report_Hint(const LogEntryText& e);

void PrintText(const Report& r, const Options& o, Encoding enc);
void PrintJson(const Report& r, const Options& o);
// Nagios: one line; returns the plugin's exit status (0 OK, 1 WARNING,
// 2 CRITICAL, 3 UNKNOWN).
int PrintNagios(const Report& r);
void PrintPrometheus(const Report& r);

// The preflight: one line per check (or JSON); returns 0 when every check
// passes, 1 otherwise.
int RunCheck(const Options& o, Encoding enc);

// The run history, newest first: 0, or 1 when it cannot be read or the
// report not written.
int PrintHistoryText(Encoding enc);
int PrintHistoryJson();
