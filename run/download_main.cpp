// The run driver: opens the log, takes the working folder's run lock,
// connects, takes the run's stamp, reads the command line, dispatches the
// table downloads in their fixed order and ends the run with a commit and an
// exit status.
#include "run/download_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/session.h"
#include "db/sql.h"
#include "download/frame.h"
#include "run/connect_report.h"
#include "run/last_run.h"
#include "run/run_history.h"
#include "run/run_lock.h"
#include "run/usage.h"
#include "sendbuf/snddnl.h"
#include "support/args.h"
#include "support/datetime.h"
#include "support/msg.h"
#include "support/say.h"
#include "support/text.h"
#include "support/watch.h"

namespace {

bool KnownKeyword(const DownloadEntries* e, const char* kw) {
  if (strcmp(kw, "ALL") == 0) return true;
  for (const RunTable& t : e->tables)
    if (t.keyword && strcmp(kw, t.keyword) == 0) return true;
  return false;
}

// The values one run works with.
struct Run {
  char date[40];
  char time[9];
  char marker[9];
  char keyword[10];
  UpdateRequest req;
  int32_t result;
  const DownloadEntries* e;
};

// A step's result: the first non-zero result of the run is the one it ends
// with, so that a later success cannot hide an earlier failure.
void KeepFirstFailure(Run* r, int32_t rc) {
  if (r->result == 0) r->result = rc;
}

// An entry the program was built without cannot run: that is a failure.
bool EntryBuiltIn(const void* entry, const char* name, Run* r) {
  if (entry) return true;
  Msg_Report(name, "nicht verfuegbar", -1);
  Say("%s is not in this build of the program: install a complete build", name);
  KeepFirstFailure(r, -1);
  return false;
}

void Download(Run* r, const RunTable& t) {
  if (EntryBuiltIn(reinterpret_cast<const void*>(t.dnl), t.dnl_name, r))
    KeepFirstFailure(r, t.dnl(r->date, r->time, r->marker));
}

// The re-marking of an update-request run, then the download.
void Requested(Run* r, const RunTable& t) {
  UpdateRequest& q = r->req;
  if (t.op_sel) {  // the operations: order and operation numbers
    if (EntryBuiltIn(reinterpret_cast<const void*>(t.op_sel), t.sel_name, r))
      t.op_sel(r->marker, t.from(q), t.to(q), t.op_from(q), t.op_to(q));
  } else if (t.sel_name) {
    if (EntryBuiltIn(reinterpret_cast<const void*>(t.sel), t.sel_name, r))
      t.sel(r->marker, t.from(q), t.to(q));
  }  // the cost centres have no re-marking
  Download(r, t);
}

void Dispatch(Run* r) {
  const bool all = strcmp(r->keyword, "ALL") == 0;
  for (const RunTable& t : r->e->tables) {
    if (!t.keyword) continue;
    if (strcmp(r->keyword, t.keyword) == 0) Download(r, t);
    if (all && SortsAfterBlanks(t.from(r->req), t.width)) Requested(r, t);
  }
  if (all && EntryBuiltIn(reinterpret_cast<const void*>(r->e->Upd_PKeyUpd), "Upd_PKeyUpd", r)) {
    int32_t rc = r->e->Upd_PKeyUpd();
    if (rc != 0) {
      Msg_Report("Download_Main", "Upd_PKeyUpd", rc);
      char why[SAY_TEXT];
      Say("the update request (row UPD of Kvs543Upd) could not be reset: %s; the next "
          "update-request run carries it out again",
          Sql_Explain(rc, why, sizeof why));
    }
    KeepFirstFailure(r, rc);
  }
}

// Reads the update request; its result is the run result.
void ReadRequest(Run* r) {
  if (!EntryBuiltIn(reinterpret_cast<const void*>(r->e->Upd_PKeyReadk), "Upd_PKeyReadk", r)) return;
  r->result = r->e->Upd_PKeyReadk(&r->req);
  if (r->result == 0) {
    CopyText(r->keyword, "ALL");
    return;
  }
  Msg_Report("Download_Main", "Upd_PKeyReadk", r->result);
  char why[SAY_TEXT];
  if (r->result == SQL_NOTFOUND)
    Say("there is no update request (row UPD of Kvs543Upd): a run with the marker alone "
        "carries one out; give a table keyword to download one table");
  else
    Say("the update request (row UPD of Kvs543Upd) cannot be read: %s",
        Sql_Explain(r->result, why, sizeof why));
}

}  // namespace

bool SortsAfterBlanks(const char* field, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c != ' ') return c > ' ';  // NUL: the field is the shorter, it sorts first
  }
  return field[n] != '\0';  // n blanks and more: longer sorts after
}

int ExitStatus(int32_t result) {
#if defined(_WIN32)
  // A Windows exit code holds all 32 bits: the caller gets the result
  // itself (1403, -1, -12154), as the log entry shows it.
  return static_cast<int>(result);
#else
  int low = static_cast<int>(static_cast<uint32_t>(result) & 0xffu);
  return result != 0 && low == 0 ? 1 : low;
#endif
}

// One run, inside the working folder's run lock.
static int LockedRun(int argc, const char* const* argv, const DownloadEntries* entries) {
  Msg_Init(FMSG | SMSG | DMSG, MSG_FILE_PATH);
  Dnl_SetSummary(stdout);
  const int32_t reported_before = Msg_Reported();

  int32_t rc = dbConnect();
  if (rc != 0) {
    // A run that could not connect did nothing: that must not read as success.
    Run_ReportConnectFailure(rc);
    return ExitStatus(rc);
  }

  Run r;
  memset(&r, 0, sizeof r);
  r.e = entries;
  r.result = Get_DateTime(r.date, r.time, 3);

  // The arguments in Windows-1252 (their count was checked before the
  // lock); one that has no such form names no table.
  const int nargs = argc - 1;
  const bool text = Args_ToCp1252(argv[1], r.marker, sizeof r.marker) == 0 &&
                    (nargs == 1 || Args_ToCp1252(argv[2], r.keyword, sizeof r.keyword) == 0);
  if (!text) {
    Say("an argument has a character without a Windows-1252 form: no table is named so");
    Msg_Report("Get_Download", "Download->unbekannte Tabelle", 0);
    r.result = -1;
  } else if (nargs == 1 || strcmp(r.keyword, "ALL") == 0) {
    // The explicit "ALL" is an update-request run like the one-argument form.
    ReadRequest(&r);
  }

  if (r.result == 0 && !KnownKeyword(entries, r.keyword)) {
    Say("unknown table keyword \"%s\"; one of Kvs501Apk Kvs504App Kvs530Apg Kvs531Apl "
        "Kvs521Ubg Kvs510Prv Kvs537Ksg (compared exactly)",
        r.keyword);
    Msg_Report("Get_Download", "Download->unbekannte Tabelle", 0);
    r.result = -1;
  }

  if (r.result != 0)
    Msg_Report("Download_Main", "fehlerhaft beendet", r.result);
  else
    Dispatch(&r);

  dbCommit();
  // The last send-buffer file is let go for the communication program, and
  // the session ends with the run: the embedded database's write-ahead log
  // is checkpointed and removed.
  SndDnl_Close();
  dbDisconnect();
  if (r.result != 0) return ExitStatus(r.result);
  // A run that reported anything did not do all it was asked.
  return Msg_Reported() > reported_before ? EXIT_FAILURES_LOGGED : 0;
}

const EnvBound kDbTimeoutBound = {"VELMARKON_DB_TIMEOUT", 1, 86400, kDbTimeoutDefault, "seconds"};
const EnvBound kLogMaxBytesBound = {"VELMARKON_LOG_MAX_BYTES", 1, kLogMaxBytesMax, MSG_MAX_BYTES,
                                    "bytes"};

bool Run_EnvBound(const EnvBound& b, int64_t* out) {
  *out = b.dflt;
  const char* v = getenv(b.name);
  if (!v || !*v) return true;
  int64_t n = 0;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9') return false;  // a sign, a blank, a unit, a fraction, an exponent
    n = n * 10 + (*p - '0');
    if (n > b.hi) return false;  // before it could overflow: hi is far below the type's end
  }
  if (n < b.lo) return false;
  *out = n;
  return true;
}

int32_t Run_DbTimeoutSeconds() {
  int64_t s = 0;
  Run_EnvBound(kDbTimeoutBound, &s);
  return static_cast<int32_t>(s);
}

namespace {

// The database did not answer within the bound: the run ends here, from the
// watcher's thread while the run's own thread waits in its call. What the
// group under way had not committed stays undone (the server rolls it back
// when the connection goes); its records, if written, go again next run.
void DatabaseStalled(const char* what) {
  Msg_Hold(false);  // what a download held back goes first
  Msg_Report("Download_Main", "Datenbank antwortet nicht", SQL_RECEIVE_TIMEOUT);
  const int status = ExitStatus(SQL_RECEIVE_TIMEOUT);
  Say("the database did not answer within %d s (VELMARKON_DB_TIMEOUT) at: %.80s",
      static_cast<int>(Run_DbTimeoutSeconds()), what);
  Say("the run ends with status %d; rows not released stay marked for the next run", status);
  fflush(stdout);
  fflush(stderr);
  LastRun_Write(LAST_RUN_FILE_PATH, status);
  RunHist_Write(RUN_HIST_FILE_PATH, status);
  std::_Exit(status);
}

}  // namespace

// The command line, checked before anything is locked or connected: an
// option the program does not know, a wrong number of arguments, or an
// empty or blank marker (it would select the rows that carry none, and an
// update-request run would re-mark whole ranges with it), also when only its
// first 8 characters, the ones the run uses, are blank. False, and the exit
// status in *status, when the run may not go on.
static bool CommandLineFits(int argc, const char* const* argv, int* status) {
  const int nargs = argc - 1;
  *status = ExitStatus(-1);
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') continue;  // a marker never starts with '-'
    Say("unknown option \"%.40s\" (a download marker never starts with '-')", argv[i]);
    Run_PrintUsage(stderr);
    Msg_Report("Download_Main", "unbekannte Option", -1);
    return false;
  }
  if (nargs != 1 && nargs != 2) {
    Say("%d arguments, 1 or 2 expected", nargs);
    Run_PrintUsage(stderr);
    Msg_Report("Download_Main", "Anzahl der Parametern", -1);
    Msg_Report("Download_Main", "fehlerhaft beendet", -1);
    return false;
  }
  // The marker as the run will use it: its first 8 characters.
  char marker[9];
  if (Args_ToCp1252(argv[1], marker, sizeof marker) != 0) CopyText(marker, argv[1]);
  if (marker[strspn(marker, " ")] == '\0') {
    if (argv[1][strspn(argv[1], " ")] == '\0')
      Say("the download marker is empty: give the marker the rows to send carry");
    else
      Say("the download marker is blank in its first 8 characters, the ones a run uses: give "
          "the marker the rows to send carry");
    Run_PrintUsage(stderr);
    Msg_Report("Download_Main", "Downloadkennung fehlt", -1);
    Msg_Report("Download_Main", "fehlerhaft beendet", -1);
    return false;
  }
  return true;
}

// The bounds from the environment, checked with the command line: a value
// that is no whole number within its range is refused as a wrong argument
// is (a line on stderr with the variable, its value and its range, a log
// entry, exit status as for -1), rather than taken as the default without a
// word. Every refused variable is named.
static bool EnvironmentFits(int* status) {
  bool fits = true;
  for (const EnvBound* b : {&kDbTimeoutBound, &kLogMaxBytesBound}) {
    int64_t unused = 0;
    if (Run_EnvBound(*b, &unused)) continue;
    char shown[41];  // the value as given, its control and non-ASCII bytes as '?'
    size_t n = 0;
    for (const char* p = getenv(b->name); *p && n < sizeof shown - 1; ++p)
      shown[n++] =
          static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7E ? '?' : *p;
    shown[n] = '\0';
    Say("%s=\"%s\" is refused: a whole number of %s from %lld to %lld is expected (unset: %lld); "
        "nothing done",
        b->name, shown, b->unit, static_cast<long long>(b->lo), static_cast<long long>(b->hi),
        static_cast<long long>(b->dflt));
    Msg_Report("Download_Main", "Umgebungsvariable ungueltig", -1);
    fits = false;
  }
  if (!fits) *status = ExitStatus(-1);
  return fits;
}

int64_t Run_LogMaxBytes() {
  int64_t b = 0;
  Run_EnvBound(kLogMaxBytesBound, &b);
  return b;
}

namespace {

int (*g_record)(int) = nullptr;

int Recorded(int status) { return g_record ? g_record(status) : status; }

}  // namespace

void Run_SetRecorder(int (*record)(int exit_status)) { g_record = record; }

// A run before this one that ended without letting the lock go (killed,
// its history line never written) is added to the history now.
static void RecordLostRun() {
  RunLockHolder h;
  if (!RunLock_Stale(&h)) return;
  RunHist_WriteUnrecorded(RUN_HIST_FILE_PATH, h.pid, h.since, h.args);
  Say("the run of process %ld, begun %.4s-%.2s-%.2s %.2s:%.2s:%.2s (%s), ended without a record "
      "(killed, or the machine stopped): it is in the run history now; its rows not released "
      "stay marked",
      h.pid, h.since, h.since + 4, h.since + 6, h.since + 8, h.since + 10, h.since + 12,
      h.args[0] ? h.args : "no arguments");
}

int Download_Main(int argc, const char* const* argv, const DownloadEntries* entries) {
  Msg_Init(FMSG | SMSG | DMSG, MSG_FILE_PATH);
  int64_t log_max = 0;
  // A refused bound rotates nothing: its entry is added to the log as it is.
  Msg_SetMaxBytes(Run_EnvBound(kLogMaxBytesBound, &log_max) ? log_max : INT64_MAX);
  RunHist_Begin(argc, argv);
  // A command refused for its arguments ran nothing: the state file and the
  // history keep the last run that did, so that a typo at the prompt does
  // not read as a failed run to monitoring. Its log entries stay.
  int refused = 0;
  if (!CommandLineFits(argc, argv, &refused) || !EnvironmentFits(&refused)) return refused;
  int32_t err = RunLock_Take(RunHist_Args());
  if (err != 0) {
    Msg_Report(
        "Download_Main",
        Plat_IsBusy(err) ? "Lauf gesperrt, anderer Lauf aktiv" : "Sperrdatei nicht geoeffnet", err);
    char text[320];
    if (Plat_IsBusy(err))
      Say("another run has held the working folder's run lock %s for 10 minutes: nothing done",
          RUN_LOCK_FILE);
    else
      Say("the run lock %s cannot be taken: %s: nothing done", RUN_LOCK_FILE,
          Say_FileError(err, text, sizeof text));
    return Recorded(EXIT_RUN_LOCKED);
  }
  RecordLostRun();
  Watch_Start(Run_DbTimeoutSeconds() * 1000, DatabaseStalled);
  int status = LockedRun(argc, argv, entries);
  Watch_Stop();
  status = Recorded(status);
  RunLock_Release();
  return status;
}
