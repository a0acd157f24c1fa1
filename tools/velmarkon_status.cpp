// velmarkon-status: what an operator asks of the download program, answered in
// its working folder: which rows wait for download and since when, what the
// update request holds, how the send-buffer files stand, what the log says
// and how the last run ended; or, with --check, whether a run can work at
// all. Text for a person, one JSON document, a Nagios line or Prometheus
// metrics for monitoring; the exit status says whether something needs a
// person. The report and its forms live in tools/velmarkon_status/.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/connect.h"
#include "run/about.h"
#include "run/download_main.h"
#include "run/last_run.h"
#include "run/run_history.h"
#include "sendbuf/snddnl.h"
#include "support/ini.h"
#include "support/platform.h"
#include "tools/velmarkon_status/report.h"

namespace {

const char kUsage[] =
    "usage: velmarkon-status [--json | --nagios [-t SECONDS] | --prometheus] [--stale HOURS]\n"
    "                        [--max-run-age MINUTES] [--log N]\n"
    "       velmarkon-status --check [--json] [--update-request]\n"
    "       velmarkon-status --history [--json]\n"
    "       velmarkon-status --help | --version\n";

// The exit statuses 4 to 128 are powers of two, so their sum names each cause: stale rows and a
// torn send buffer give 12.
const char kHelp[] =
    "\n"
    "Run in the download program's working folder. Shows, with the program's\n"
    "configuration file (" INI_FILE_PATH
    ") and database:\n"
    "  - per table the rows waiting for download (download marker set), by marker\n"
    "    and action code, with the oldest change time among them;\n"
    "  - the update request (Kvs543Upd, key UPD) and the ranges it holds;\n"
    "  - the send-buffer files " SND_DIR PLAT_SEP
    "SndDnl*.buf: size, records, a torn\n"
    "    tail (size not a whole number of 552-byte records), the newest record's\n"
    "    time stamp;\n"
    "  - the log " MSG_FILE_PATH
    ": number of entries, the last N with the hint of\n"
    "    docs/messages.md, and the last run and last clean run (" LAST_RUN_FILE_PATH
    ");\n"
    "  - per table and marker how its downloads went (" RUN_HIST_FILE_PATH
    "): a table\n"
    "    that failed needs a person until a later run of it succeeds; the run\n"
    "    under way; workplace groups marked that no run can send.\n"
    "It reads only; it changes nothing and writes no log entry. Every database\n"
    "call has the bound of the program's (VELMARKON_DB_TIMEOUT, default 120 s).\n"
    "\n"
    "  --json         print the same as one JSON document (UTF-8) of a fixed shape\n"
    "  --nagios       one status line with performance data; exit status 0 OK,\n"
    "                 1 WARNING, 2 CRITICAL, 3 UNKNOWN (wrong usage, out of time)\n"
    "  -t, --timeout SECONDS  with --nagios: the answer within SECONDS (default 10)\n"
    "  --prometheus   the text exposition format, for the node exporter's textfile\n"
    "                 collector (exit status 0 when written)\n"
    "  --stale HOURS  rows marked longer than HOURS (by their change time) need a person\n"
    "  --max-run-age MINUTES  a last run that ended longer ago (or none) needs a person\n"
    "  --log N        show the last N log entries (default 10, at most 1000)\n"
    "  --check        the preflight, as the account that runs the job: whether a run\n"
    "                 can work (configuration, database, tables, update request,\n"
    "                 terminal groups, cost centres, workplace groups no run can send,\n"
    "                 the markers waiting, the database file, the folders and files a\n"
    "                 run writes, free space, run lock); each problem with its path and\n"
    "                 what to do; exit status 0 only when all pass, else 1\n"
    "  --update-request  with --check: the site runs update-request runs\n"
    "  --history      the last 100 runs, newest first (" RUN_HIST_FILE_PATH
    "): start,\n"
    "                 duration, status, arguments, per table the counts and rows/s\n"
    "\n"
    "Exit status: 0 nothing needs a person; 1 the report could not be written;\n"
    "2 wrong usage; otherwise the sum of\n"
    "  4  rows marked longer than --stale HOURS\n"
    "  8  a torn send-buffer file, or the send-buffer folder cannot be read\n"
    " 16  log entries newer than the last clean run (every entry when no clean\n"
    "     run is known)\n"
    " 32  the database could not be reached or read\n"
    " 64  the last run ended longer ago than --max-run-age MINUTES\n"
    "128  a table download failed and no later run of it succeeded, or workplace\n"
    "     groups are marked that no run can send\n";

// With --nagios a status line goes to stdout first, since the plugin's answer is read there, and
// the status is 3 (UNKNOWN) instead of 2.
int Usage(bool nagios) {
  if (nagios) printf("VELMARKON UNKNOWN - wrong usage (velmarkon-status --help)\n");
  fputs(kUsage, stderr);
  return nagios ? 3 : 2;
}

// A whole decimal number from lo to hi; false otherwise.
bool Number(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  // strtol's overflow value LONG_MAX lies above every hi and is refused; trailing text ("12h"), an
  // empty string and an explicit sign are refused too, so "-0" or "+5" never pass.
  if (end == s || *end != '\0' || v < lo || v > hi || s[0] == '-' || s[0] == '+') return false;
  *out = v;
  return true;
}

// Globals so the stall handlers, which run on the watcher's thread, print with the same options
// and whatever the report had read so far.
Options g_options;
Report g_report;

// Text and JSON exit with the report's summed status, Nagios with the plugin status PrintNagios
// gives, Prometheus with 0.
int Print(const Report& r, const Options& o, Encoding enc) {
  switch (o.form) {
    case Form::kText:
      PrintText(r, o, enc);
      break;
    case Form::kJson:
      PrintJson(r, o);
      break;
    case Form::kNagios:
      return PrintNagios(r);
    case Form::kPrometheus:
      PrintPrometheus(r);
      return 0;
  }
  return r.status;
}

// Only text follows the terminal's encoding; JSON, Nagios and Prometheus output is always UTF-8.
Encoding Enc(const Options& o) { return o.form == Form::kText ? TerminalEncoding() : ENC_UTF8; }

// A database call did not answer within the bound (on the watcher's thread,
// while the main thread waits in the call): the report with what was read,
// and the end.
void ReportStalled(const char* what) {
  // Claims the output first, so the whole bound's try_lock fails and no second answer is printed;
  // if the whole bound already holds it, that thread ends the process with 3 and this call never
  // returns.
  Bound_Answer();
  Report_Stalled(&g_report, g_options, what);
  const int status = Print(g_report, g_options, Enc(g_options));
  // _Exit because the main thread is still blocked in the database call; _Exit does not promise to
  // flush stdout, so it is flushed by hand, and a failed flush gives 3 for Nagios, else 1.
  std::_Exit(fflush(stdout) != 0 ? (g_options.form == Form::kNagios ? 3 : 1) : status);
}

void CheckStalled(const char* what) {
  const int status = Check_Stalled(what);
  // Check_Stalled adds the database problem, runs the file checks and prints; only a failed flush
  // changes its status to 1.
  std::_Exit(fflush(stdout) != 0 ? 1 : status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    About_PrintVersion("velmarkon-status");
    return 0;
  }
  Db_SetReadOnly(true);  // it reads only: the database file stays as it is
  Options& o = g_options;
  bool nagios = false;
  // Scanned ahead so that a usage error found before --nagios in the argument list still gets the
  // Nagios line and status 3.
  for (int i = 1; i < argc; ++i) nagios = nagios || strcmp(argv[i], "--nagios") == 0;
  int forms = 0;
  bool timeout = false;
  // An option that takes a value consumes the next argument only when it is a number in range;
  // otherwise the whole command line is refused, so "--log 2000" exits with 2 (3 with --nagios).
  for (int i = 1; i < argc; ++i) {
    long v = 0;
    if (strcmp(argv[i], "--json") == 0) {
      o.form = Form::kJson;
      // Each form flag counts, so even "--json --json" is refused below.
      ++forms;
    } else if (strcmp(argv[i], "--nagios") == 0) {
      o.form = Form::kNagios;
      ++forms;
    } else if (strcmp(argv[i], "--prometheus") == 0) {
      o.form = Form::kPrometheus;
      ++forms;
    } else if (strcmp(argv[i], "--check") == 0) {
      o.check = true;
    } else if (strcmp(argv[i], "--history") == 0) {
      o.history = true;
    } else if (strcmp(argv[i], "--update-request") == 0) {
      o.update_request = true;
    } else if (strcmp(argv[i], "--stale") == 0 && i + 1 < argc &&
               Number(argv[i + 1], 0, 1000000, &v)) {
      o.stale_hours = v;
      ++i;
    } else if (strcmp(argv[i], "--max-run-age") == 0 && i + 1 < argc &&
               Number(argv[i + 1], 1, 10000000, &v)) {
      o.max_run_age = v;
      ++i;
    } else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc && Number(argv[i + 1], 0, 1000, &v)) {
      o.log_n = static_cast<int>(v);
      ++i;
    } else if ((strcmp(argv[i], "-t") == 0 || strcmp(argv[i], "--timeout") == 0) && i + 1 < argc &&
               Number(argv[i + 1], 1, 86400, &v)) {
      o.timeout = v;
      timeout = true;
      ++i;
    } else {
      return Usage(nagios);
    }
  }
  const bool plain = o.form == Form::kText || o.form == Form::kJson;
  // Checked after the loop so order does not matter: --check and --history allow only text or JSON
  // and not each other, --update-request needs --check, and -t needs --nagios.
  if (forms > 1 || (o.check && !plain) || (o.history && (!plain || o.check)) ||
      (o.update_request && !o.check) || (timeout && o.form != Form::kNagios))
    return Usage(nagios);
  // History answers before the environment bound is checked or any watcher is started.
  if (o.history)
    return o.form == Form::kJson ? PrintHistoryJson() : PrintHistoryText(TerminalEncoding());

  // The program's bound on a database call; a value the program would
  // refuse is refused here too (the preflight names it as a problem).
  int64_t db_seconds = 0;
  // A refused VELMARKON_DB_TIMEOUT stops the report, but --check goes on so the preflight can list
  // it as an environment problem.
  const bool bound_fits = Run_EnvBound(kDbTimeoutBound, &db_seconds);
  o.db_seconds = static_cast<int32_t>(db_seconds);
  if (!bound_fits && !o.check) {
    if (nagios)
      printf(
          "VELMARKON UNKNOWN - VELMARKON_DB_TIMEOUT is refused: a whole number of seconds "
          "from 1 to 86400 is expected\n");
    fprintf(stderr,
            "velmarkon-status: VELMARKON_DB_TIMEOUT is refused: a whole number of seconds from "
            "1 to 86400 is expected (unset: 120)\n");
    return nagios ? 3 : 2;
  }
  // The whole-run limit runs only for --nagios and starts here, so everything after parsing, the
  // database reading included, counts against it.
  if (o.form == Form::kNagios) Bound_Whole(o.timeout);
  const Encoding enc = Enc(o);
  if (o.check) {
    Bound_Start(o.db_seconds, CheckStalled);
    int rc = RunCheck(o, enc, bound_fits);
    Bound_Stop();
    return fflush(stdout) != 0 ? 1 : rc;
  }

  Bound_Start(o.db_seconds, ReportStalled);
  Report_Read(&g_report, o);
  // The watcher is stopped before the output is claimed, so no stall handler can begin a second
  // report; Bound_Answer then keeps the whole bound from printing over this one.
  Bound_Stop();
  Bound_Answer();
  int status = Print(g_report, o, enc);
  // A failed write of the report counts as "could not be written": 3 for Nagios, 1 otherwise.
  if (fflush(stdout) != 0) return o.form == Form::kNagios ? 3 : 1;
  return status;
}
