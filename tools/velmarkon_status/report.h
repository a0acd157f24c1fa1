// velmarkon-status: the report an operator's question is answered from. The
// report is read once (send buffers, log, last run, run history, database)
// and then printed in one of its forms: text for a person (text.cpp), one
// JSON document of a fixed shape (json.cpp), one Nagios plugin line or the
// Prometheus text exposition (monitor.cpp). How each table download stands
// is judged from the run history (downloads.cpp). The preflight check of a
// site's set-up is a report of its own (check.cpp). Every database call is
// bounded, and --nagios as a whole (bound.cpp).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "db/status.h"
#include "db/upd.h"
#include "run/last_run.h"
#include "run/run_history.h"
#include "sendbuf/snd_scan.h"
#include "support/log_reader.h"

// What needs a person: the bits of the exit status.
enum : int {
  ATT_STALE = 4,     // rows marked longer than --stale HOURS
  ATT_SENDBUF = 8,   // a torn send-buffer file, or the folder cannot be read
  ATT_LOG = 16,      // log entries newer than the last clean run
  ATT_DB = 32,       // the database could not be reached or read
  ATT_RUN_AGE = 64,  // the last run ended longer ago than --max-run-age
  // A table download failed and no later one of that table and marker
  // succeeded (a run that ended without a record counts as failed), or rows
  // are marked that no run can send.
  ATT_DOWNLOAD = 128,
};

// The version of the shape of every JSON document of the tool (the report,
// --check, --history): counts the changes that take a key away or change its
// meaning.
constexpr int kJsonFormatVersion = 3;

enum class Form { kText, kJson, kNagios, kPrometheus };

struct Options {
  Form form = Form::kText;
  long stale_hours = -1;  // -1: no age check of the rows
  long max_run_age = -1;  // minutes; -1: no age check of the last run
  int log_n = 10;
  bool check = false;           // the preflight instead of the report
  bool history = false;         // the run history instead of the report
  bool update_request = false;  // the site runs update-request runs (--check)
  long timeout = 10;            // --nagios: seconds for the whole answer
  int32_t db_seconds = 120;     // the bound of one database call (VELMARKON_DB_TIMEOUT)
};

// How text reaches the terminal: the program's Windows-1252 converted to
// what the locale says the terminal shows.
enum Encoding { ENC_UTF8, ENC_CP1252, ENC_ASCII };
Encoding TerminalEncoding();
// Windows-1252 text in the given encoding, control characters as '?'.
std::string Show(const char* cp1252, Encoding enc);
// UTF-8 text with every character beyond ASCII as '?'.
std::string Ascii(const char* utf8);

// A name (a marker, an action code, a table or file name) as printable
// UTF-8 that keeps distinct names distinct: a backslash as "\\", a control
// character and a byte Windows-1252 has no character for (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) as "\xNN"; in a name that arrived from the database with a
// character Windows-1252 lacks (exact false), every '?' as "\?".
std::string Name(const char* cp1252, bool exact = true);

// JSON values: a string of bytes meant as UTF-8 (a byte that is not part of
// UTF-8 as the text "\xNN"), of Windows-1252 text, of a name (Name); an
// error code as a number (a code that is not one stays a string).
std::string JsonUtf8(const std::string& utf8);
std::string Json(const char* cp1252);
std::string JsonName(const char* cp1252, bool exact = true);
std::string JsonCode(const char* code);

// yyyymmddHHMMSS (local time) as "yyyy-mm-dd HH:MM:SS" ("" when it does not
// read; the digits as they stand, with "(no such date)", when it names no
// real date and time); its time (-1 when it does not read or names no real
// date and time); as RFC 3339 with the local offset
// ("2026-12-13T10:00:02+01:00"), "" when it has no time.
std::string When(const char* stamp);
time_t TimeOf(const char* stamp);
std::string Rfc3339(const char* stamp);
// The clock now, as the report reads it.
time_t NowT();

// The "table" the update request's own part of an update-request run is
// shown under: no table field of the history can be named so.
extern const char kRequestTable[];

struct WaitingRows {
  WaitingGroup g;
  bool stale;
};

struct TableReport {
  const char* name;
  int32_t rc = 0;     // 0, or the statement result that stopped the reading
  bool read = false;  // its reading came to an end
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

// A workplace group marked for download that no run can send.
struct UnfetchedGroup {
  char group[11];
  char marker[9];
};

// The run lock's holder file: the run under way, or one that ended without
// letting the lock go.
struct Holder {
  bool present = false;  // the file names a process
  long pid = 0;
  char since[15] = "";    // yyyymmddHHMMSS
  bool has_args = false;  // the file names the run's arguments
  std::string args;       // Windows-1252
  bool alive = false;     // that process is running
  bool recorded = false;  // gone, but the history has its run
};

// One table (or the update request, kRequestTable) under one download
// marker: how its downloads in the run history went, and what waits.
struct Download {
  std::string table;   // Windows-1252
  std::string marker;  // its first 8 characters, trailing blanks left off
  bool marker_exact = true;
  bool named = true;  // false: a table keyword the program does not know
  int runs = 0, failed_runs = 0;
  long long rows_sent = 0, failures = 0;  // written and failures, summed
  char last_end[15] = "";
  char last_success[15] = "";          // the end of its last run that succeeded
  char since[15] = "";                 // the start of its first failed run since then
  bool failed = false;                 // it needs a person
  std::string cause;                   // of its last failed run
  bool running = false;                // the run under way is one of it
  long rows_waiting = -1;              // -1: not known (the database not read)
  long unfetched = -1;                 // Kvs530Apg: groups no run can send; -1: not counted
  int seen_run = -1, failed_run = -1;  // while judging
};

// Something that needs a person.
struct Attention {
  int bit;
  bool critical;     // Nagios: CRITICAL rather than WARNING
  const char* kind;  // "database", "stale", "send_buffer", "log", "run_age",
                     // "download", "unrecorded_run", "unfetched"
  bool about_table = false;
  std::string table, marker;  // Windows-1252, when about_table
  bool marker_exact = true;
  char since[15] = "";
  std::string cause;  // Windows-1252
  std::string text;   // the whole line, Windows-1252
};

// Everything the report shows; texts from the database and the log stay in
// Windows-1252 until they are printed.
struct Report {
  char now[40];  // yyyymmddHHMMSS
  time_t now_t = 0;
  std::string folder;  // in the file system's own encoding
  int32_t connect_rc = 0;
  std::string connect_cause;  // Windows-1252
  TableReport tables[STATUS_TABLES];
  int32_t unfetched_rc = 0;
  std::vector<UnfetchedGroup> unfetched;
  int32_t upd_rc = 0;
  UpdateRequest req = {};
  int32_t stamp_rc = 0;
  char upd_at[15] = "", upd_by[9] = "";
  bool db_stalled = false;  // a call did not answer within db_seconds
  std::string stalled_at;   // the statement it was
  int32_t buf_rc = 0;       // number of files, or -1
  std::vector<SndFileInfo> bufs;
  int32_t log_rc = 0;
  LogSummary log = {};
  std::vector<LogEntryText> last;
  int32_t run_rc = 0;
  LastRun run = {};
  int32_t hist_rc = 0;  // 0, 1403 no history, -1 unreadable
  int hist_runs = 0;
  RunHistEntry last_hist = {};  // the newest run of the history (when hist_runs > 0)
  Holder holder;
  std::vector<Download> downloads;
  std::vector<Attention> attention;
  int status = 0;
};

// Reads the whole report.
void Report_Read(Report* r, const Options& o);
// The database did not answer within the bound at what: the parts not read
// say so, and the report is judged with what was read.
void Report_Stalled(Report* r, const Options& o, const char* what);
// Seconds from stamp to the report's time; -1 when the stamp has no time.
long Report_Age(const Report& r, const char* stamp);
// The catalogue's hint for a logged entry (UTF-8), or nullptr.
const char* Report_Hint(const LogEntryText& e);

// The run history judged: per table and marker, oldest run first (runs[0 ..
// n-1]); the holder's run counts as one that failed (gone without a record)
// or is under way.
void Downloads_Judge(const RunHistEntry* runs, int n, const Holder& holder,
                     std::vector<Download>* out);
// The download of table under marker (Windows-1252), made when missing.
Download* Downloads_Get(std::vector<Download>* all, const std::string& table,
                        const std::string& marker, bool marker_exact);
// Its order for printing: by marker, then the tables in the order of a
// run, the update request last.
void Downloads_Sort(std::vector<Download>* all);
// A download marker as the run uses it: its first 8 characters, trailing
// blanks left off.
std::string Downloads_Marker(const char* text);
// The download marker of a run with these arguments (as the history has
// them): its first argument, as the run uses it.
std::string Downloads_RunMarker(const char* args);
// The holder file of the run lock, read without taking the lock.
void Holder_Read(Holder* h, const RunHistEntry* runs, int n);

void PrintText(const Report& r, const Options& o, Encoding enc);
void PrintJson(const Report& r, const Options& o);
// Nagios: one line; returns the plugin's exit status (0 OK, 1 WARNING,
// 2 CRITICAL, 3 UNKNOWN).
int PrintNagios(const Report& r);
void PrintPrometheus(const Report& r);

// The preflight: one line per check (or JSON); returns 0 when every check
// passes, 1 otherwise. bound_fits: VELMARKON_DB_TIMEOUT is one the program
// takes. Check_Stalled: a database call did not answer within the bound
// (on the watcher's thread): the checks that need no database, the answer,
// its exit status.
int RunCheck(const Options& o, Encoding enc, bool bound_fits);
int Check_Stalled(const char* what);

// The run history, newest first: 0, or 1 when it cannot be read or the
// report not written.
int PrintHistoryText(Encoding enc);
int PrintHistoryJson();

// The bounds. Every database call within o.db_seconds (support/watch.h):
// stalled is called, on another thread, with the statement that did not
// answer, and must end the process. --nagios as a whole within seconds:
// then "UNKNOWN" and exit status 3.
void Bound_Start(int32_t db_seconds, void (*stalled)(const char* what));
void Bound_Whole(long seconds);
// The answer is written now: a bound that runs out from here on waits for
// the end of the process. Called by whoever writes it, once.
void Bound_Answer();
// What the program is doing, for the line a whole bound that ran out gives.
void Bound_Doing(const char* what);
void Bound_Stop();
