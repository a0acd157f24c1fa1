// velmarkon-status --check: the preflight that tells a site whether a run can
// work before it runs, run as the account of the schedule. One check after
// the other, each one line (ok, a note, or the problem, with the path and
// what to do about it); the database checks only when it can be reached.
//
// It changes nothing and writes no log entry: whether the account may write
// a folder is asked of the system (support/access.h) without making a file
// in it; a file the run writes (the embedded database and its side files,
// the log, every send buffer there is) is opened for writing and closed
// again, nothing written; the run lock is tried without waiting and let go
// at once, its file neither made nor a holder named; the embedded database
// is read in the journal mode its file has.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/ksg.h"
#include "db/session.h"
#include "db/sql.h"
#include "db/status.h"
#include "db/upd.h"
#include "run/download_main.h"
#include "run/run_history.h"
#include "run/run_lock.h"
#include "sendbuf/ip.h"
#include "sendbuf/snd_scan.h"
#include "sendbuf/snddnl.h"
#include "support/access.h"
#include "support/ini.h"
#include "support/platform.h"
#include "support/say.h"
#include "tools/velmarkon_status/report.h"

namespace {

enum class State { kOk, kNote, kProblem };

struct Line {
  const char* check;
  State state;
  std::string detail;  // Windows-1252
  std::string todo;
  std::string path;  // the file or folder it is about, "" when none
};

std::vector<Line> g_lines;
Options g_options;
Encoding g_enc = ENC_UTF8;
char g_net8[52] = "";
char g_account[128] = "";

void Ok(const char* check, const std::string& detail) {
  g_lines.push_back({check, State::kOk, detail, "", ""});
}
void Note(const char* check, const std::string& detail, const std::string& todo) {
  g_lines.push_back({check, State::kNote, detail, todo, ""});
}
void Problem(const char* check, const std::string& detail, const std::string& todo,
             const std::string& path = "") {
  g_lines.push_back({check, State::kProblem, detail, todo, path});
}

// Up to a few items of a list, "and N more" after them.
std::string Some(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size() && i < 8; ++i) s += (i ? ", " : "") + items[i];
  if (items.size() > 8) s += ", and " + std::to_string(items.size() - 8) + " more";
  return s;
}

std::string ErrorText(int32_t err) {
  char text[320];
  return Say_FileError(err, text, sizeof text);
}

// A path as a command line takes it.
std::string Quote(const std::string& path) {
#if defined(_WIN32)
  return "\"" + path + "\"";
#else
  if (path.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+") ==
      std::string::npos)
    return path;
  std::string q = "'";
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
#endif
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  p = p.lexically_normal();
  return (p.has_filename() ? p : p.parent_path()).string();
}

// Why the account may not write path, and the command that lets it.
struct Refusal {
  std::string why, fix;
};
Refusal Refused(const std::string& path, bool folder, int32_t err) {
  Refusal r;
  r.why = path + ": " + ErrorText(err);
  const std::string abs = Quote(Absolute(path));
#if defined(_WIN32)
  r.fix = std::string("icacls ") + abs + " /grant \"" + g_account +
          "\":" + (folder ? "(OI)(CI)M" : "M");
#else
  char owner[128];
  if (err == EROFS) {
    r.fix = "mount that file system read-write (a systemd unit: ReadWritePaths= names it)";
  } else if (Acc_OwnedByOther(path.c_str(), owner, sizeof owner)) {
    r.why += std::string(" (it belongs to ") + owner + ")";
    r.fix = std::string("chown ") + g_account + " " + abs + " (as root)";
  } else {
    r.fix = std::string(folder ? "chmod u+wx " : "chmod u+w ") + abs;
  }
#endif
  return r;
}

bool Exists(const std::string& path) {
  PlatStat st;
  return Plat_Stat(path.c_str(), &st) == 0 && st.kind != PLAT_MISSING;
}

// An existing file the run writes: opened for writing and closed again,
// nothing written. 0, or the system's error; a file another process holds
// (a run writing it, on Windows) counts as writable.
int32_t TryFile(const std::string& path, uint32_t extra) {
  PlatFile f = PLAT_NO_FILE;
  const int32_t err = Plat_Open(path.c_str(), PLAT_READ | PLAT_WRITE | extra, &f);
  if (err == 0) Plat_Close(f);
  return Plat_IsBusy(err) ? 0 : err;
}

void Configuration() {
  char user[52], password[52];
  const int32_t values = GetDbLogin(user, password, g_net8, sizeof user);
  char text[160];
  if (int32_t err = Ini_ReadError()) {
    g_net8[0] = '\0';
    Problem("configuration",
            std::string(INI_FILE_PATH) + ": " + Plat_ErrorText(err, text, sizeof text),
            "make it with velmarkon-ini set (readable by the account that runs the job)",
            INI_FILE_PATH);
  } else if (values != 0) {
    Problem("configuration", std::string(INI_FILE_PATH) + ": a value longer than 51 characters",
            "set LOGIN, PASS and NET8 again with velmarkon-ini set", INI_FILE_PATH);
  } else if (g_net8[0] == '\0') {
    Problem("configuration", std::string(INI_FILE_PATH) + ": NET8 missing or empty",
            "velmarkon-ini set " INI_FILE_PATH " NET8 sqlite:PATH (or a data source name)",
            INI_FILE_PATH);
  } else {
    Ok("configuration", std::string(INI_FILE_PATH) + ": NET8 " + g_net8 +
                            (user[0] ? ", LOGIN " + std::string(user) : ", no LOGIN"));
  }
}

// The bounds a run takes from its environment: one it refuses stops it.
void Environment(bool db_bound_fits) {
  std::vector<std::string> refused;
  int64_t unused = 0;
  if (!db_bound_fits) refused.push_back("VELMARKON_DB_TIMEOUT (seconds, 1 to 86400)");
  if (!Run_EnvBound(kLogMaxBytesBound, &unused))
    refused.push_back("VELMARKON_LOG_MAX_BYTES (bytes, 1 to 1000000000)");
  if (refused.empty())
    Ok("environment", "VELMARKON_DB_TIMEOUT " + std::to_string(g_options.db_seconds) +
                          " s; a run takes these values");
  else
    Problem("environment", "a run refuses to start with " + Some(refused),
            "set a whole number in that range, or unset it (the default)");
}

void Statements() {
  static std::vector<std::string> failed;
  failed.clear();
  Sql_PrepareAll([](const char* text, int32_t code) {
    char why[400];
    failed.push_back(std::string(Sql_Explain(code, why, sizeof why)) + " in \"" +
                     std::string(text).substr(0, 60) + "...\"");
  });
  if (failed.empty())
    Ok("tables", "every table and column the program uses is there");
  else
    Problem("tables", std::to_string(failed.size()) + " statement(s) refused: " + failed[0],
            "create the tables with the schema (schema/*.sql) of this version");
}

void Request(const Options& o) {
  UpdateRequest q;
  const int32_t rc = Upd_PKeyReadk(&q);
  if (rc == 0) {
    Ok("update request", "the row UPD of Kvs543Upd is there");
  } else if (rc == 1403 && !o.update_request) {
    Ok("update request", "no row UPD in Kvs543Upd: needed only for update-request runs");
  } else {
    char why[400];
    Problem("update request",
            std::string("the row UPD of Kvs543Upd: ") + Sql_Explain(rc, why, sizeof why),
            "insert the row UPD with blank ranges (see the README)");
  }
}

// The areas of one source (a table's waiting rows, or Kvs559Fbe), checked
// against the terminal groups.
void Areas(int t, std::vector<std::string>* none, std::vector<std::string>* twice,
           std::vector<std::string>* unfit, int32_t* read_rc) {
  if (Status_OpenAreas(t) != 0) {
    *read_rc = -1;
    return;
  }
  char area[11];
  int32_t rc;
  RowResult got;
  while ((rc = Status_FetchArea(t, area, &got)) == 0 || got.row_only) {
    if (rc != 0) continue;
    int groups = 0;
    const int32_t found = IP_Check(area, &groups);
    char quoted[16];
    snprintf(quoted, sizeof quoted, "\"%s\"", area);
    const std::string name = quoted;
    auto add = [&](std::vector<std::string>* v) {
      for (const std::string& x : *v)
        if (x == name) return;
      v->push_back(name);
    };
    if (found == SQL_NOTFOUND) add(none);
    if (found != 0 && found != SQL_NOTFOUND) add(unfit);
    if (groups > 1) add(twice);
  }
  if (rc != SQL_NOTFOUND) *read_rc = rc;
  Status_CloseAreas(t);
}

void TerminalGroups() {
  IP_Forget();
  std::vector<std::string> none, twice, unfit;
  int32_t read_rc = 0;
  for (int t = 0; t <= STATUS_TABLES; ++t) Areas(t, &none, &twice, &unfit, &read_rc);
  bool ok = true;
  if (read_rc != 0) {
    ok = false;
    Problem("terminal groups", "the production areas cannot all be read",
            "check the tables with velmarkon-status");
  }
  if (!none.empty()) {
    ok = false;
    Problem("terminal groups", "no terminal group serves the production area(s) " + Some(none),
            "add a row to Kvs557Cfg whose range 1 or 2 (CfgVn1..CfgBi1, CfgVn2..CfgBi2) covers "
            "them");
  }
  if (!unfit.empty()) {
    ok = false;
    Problem("terminal groups",
            "the terminal group of the production area(s) " + Some(unfit) +
                " cannot be used (a value that cannot be read, a file number below 1, no address)",
            "correct that row of Kvs557Cfg");
  }
  if (!twice.empty()) {
    ok = false;
    Problem("terminal groups",
            "more than one terminal group serves the production area(s) " + Some(twice),
            "narrow the ranges: the group with the lowest file number (CfgDta) gets them");
  }
  if (ok) Ok("terminal groups", "every production area in use has exactly one terminal group");
}

void CostCentres() {
  if (Status_OpenWaitingGroups() != 0) {
    Problem("cost centres", "the workplaces waiting cannot be read", "check Kvs531Apl");
    return;
  }
  std::vector<std::string> none, several;
  char group[11];
  int32_t rc;
  while ((rc = Status_FetchWaitingGroup(group)) == 0) {
    KsgRow ksg;
    memset(&ksg, ' ', sizeof ksg);
    Txt_Copy(ksg.KsgApg, sizeof ksg.KsgApg, group);
    const int32_t found = Ksg_ApgRead(&ksg);
    if (found == SQL_NOTFOUND) none.push_back(group);
    if (found != 0 && found != SQL_NOTFOUND) several.push_back(group);
  }
  Status_CloseWaitingGroups();
  if (none.empty() && several.empty()) {
    Ok("cost centres",
       "every workplace group of the workplaces waiting has one cost centre valid "
       "today");
    return;
  }
  if (!none.empty())
    Problem("cost centres", "no cost centre valid today for the workplace group(s) " + Some(none),
            "add an assignment to Kvs537Ksg (KsgGvo today or earlier, KsgGbi empty or later)");
  if (!several.empty())
    Problem("cost centres",
            "more than one cost centre valid today for the workplace group(s) " + Some(several),
            "end all but one of their assignments in Kvs537Ksg");
}

// Workplace groups marked for download that the download cursor never
// selects: without a cost-centre assignment valid today.
void UnfetchedGroups() {
  std::vector<std::string> found;
  char group[11], marker[9];
  int32_t rc = Status_OpenUnfetched("");
  while (rc == 0 && (rc = Status_FetchUnfetched(group, marker)) == 0)
    found.push_back(std::string(group) + " (marker " + Downloads_Marker(marker) + ")");
  if (rc == SQL_NOTFOUND) rc = Status_CloseUnfetched();
  if (rc != 0) {
    char why[400];
    Problem(
        "workplace groups",
        std::string("Kvs530Apg and Kvs537Ksg cannot be read: ") + Sql_Explain(rc, why, sizeof why),
        "check the tables with velmarkon-status");
  } else if (!found.empty()) {
    Problem("workplace groups",
            std::to_string(found.size()) +
                " workplace group(s) marked for download have no cost-centre assignment valid "
                "today, so no run can send them: " +
                Some(found),
            "give each group an assignment valid today in Kvs537Ksg: KsgApg the group, KsgGvo "
            "today or earlier, KsgGbi empty or today or later");
  } else {
    Ok("workplace groups", "every workplace group marked for download can be sent");
  }
}

// Rows that wait under a marker: a schedule must run it.
struct Waiting {
  long rows = 0;
  std::vector<std::string> tables;
  std::string last_run;  // the end of the last run of the marker in the history
};
std::map<std::string, Waiting> g_waiting;

void ReadWaiting() {
  g_waiting.clear();
  for (int t = 0; t < STATUS_TABLES; ++t) {
    if (Status_OpenWaiting(t) != 0) continue;
    WaitingGroup g;
    while (Status_FetchWaiting(t, &g) == 0) {
      Waiting& w = g_waiting[Downloads_Marker(g.marker)];
      w.rows += g.rows;
      if (w.tables.empty() || w.tables.back() != kStatusTables[t])
        w.tables.push_back(kStatusTables[t]);
    }
    Status_CloseWaiting(t);
  }
}

// A marker as a systemd unit's instance takes it.
std::string Instance(const std::string& marker) {
  if (!marker.empty() && marker.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"
                                                  "VWXYZ0123456789_.") == std::string::npos)
    return marker;
  return "$(systemd-escape '" + marker + "')";
}

void Markers() {
  static RunHistEntry runs[RUN_HIST_RUNS];
  int n = 0;
  RunHist_Read(RUN_HIST_FILE_PATH, runs, RUN_HIST_RUNS, &n);
  for (int i = 0; i < n; ++i) {
    auto w = g_waiting.find(Downloads_RunMarker(runs[i].args));
    if (w != g_waiting.end()) w->second.last_run = runs[i].end;
  }
  if (g_waiting.empty()) {
    Ok("markers", "no rows wait for download");
    return;
  }
  std::vector<std::string> ran, never;
  std::string units;
  for (const auto& [marker, w] : g_waiting) {
    std::string item = "\"" + marker + "\" (" + std::to_string(w.rows) + " row(s) in " +
                       Some(w.tables) +
                       (w.last_run.empty() ? "" : ", last run " + When(w.last_run.c_str())) + ")";
    (w.last_run.empty() ? never : ran).push_back(item);
    if (w.last_run.empty())
      units += " velmarkon-tables@" + Instance(marker) + ".timer velmarkon-request@" +
               Instance(marker) + ".timer";
  }
  if (never.empty()) {
    Ok("markers", "rows wait under " + Some(ran));
    return;
  }
#if defined(_WIN32)
  (void)units;
  const std::string schedule =
      "make sure a task runs each of them: one per table and marker, and one for the update "
      "request (docs/scheduling.md)";
#else
  const std::string schedule = "make sure a schedule runs each of them: systemctl enable --now" +
                               units +
                               " (Windows: a task per table and marker, docs/scheduling.md)";
#endif
  Note("markers",
       "rows wait under marker(s) no run in the history (" RUN_HIST_FILE_PATH ") named: " +
           Some(never) + (ran.empty() ? "" : "; under " + Some(ran)),
       schedule);
}

// The embedded database, its side files and its folder: the run writes
// them all (the database at its first change; its folder takes the -wal,
// -shm or -journal file SQLite makes beside it).
void DatabaseFiles() {
  if (strncmp(g_net8, "sqlite:", 7) != 0) return;  // a server: no file of ours
  const std::string db = g_net8 + 7;
  if (!Exists(db)) return;  // the database check says so
  bool ok = true;
  std::vector<std::string> there;
  for (const char* side : {"", "-wal", "-shm", "-journal"}) {
    const std::string path = db + side;
    if (*side && !Exists(path)) continue;
    there.push_back(path);
    if (const int32_t err = TryFile(path, PLAT_REGULAR_ONLY)) {
      const Refusal r = Refused(path, false, err);
      Problem("database file", r.why + ": a run cannot write it", r.fix, path);
      ok = false;
    }
  }
  std::string dir = std::filesystem::path(db).parent_path().string();
  if (dir.empty()) dir = ".";
  if (const int32_t err = Acc_MayWrite(dir.c_str(), true)) {
    const Refusal r = Refused(dir, true, err);
    Problem("database file",
            r.why + ": the folder of the database takes no file, and a run makes " + db +
                "-wal and -shm there",
            r.fix, dir);
    ok = false;
  }
  if (ok) Ok("database file", Some(there) + " and the folder " + dir + ": writable");
}

void WorkingFolder() {
  if (const int32_t err = Acc_MayWrite(".", true)) {
    const Refusal r = Refused(".", true, err);
    Problem("working folder",
            r.why +
                ": a run makes its lock and holder files there (and the embedded database "
                "its side files)",
            r.fix, ".");
  } else {
    Ok("working folder", Absolute(".") + ": writable");
  }
}

// A folder the program writes: there, writable, with room; and the files
// in it the run writes (files: up to 8 problems, then one for the rest).
void Folder(const char* check, const char* dir, const std::vector<std::string>& files) {
  if (!Exists(dir)) {
    const std::string abs = Quote(Absolute(dir));
    Problem(
        check, std::string(dir) + ": does not exist",
        "mkdir -p " + abs + " and let the account write it (chown " + g_account + " " + abs + ")",
        dir);
    return;
  }
  bool ok = true;
  if (const int32_t err = Acc_MayWrite(dir, true)) {
    const Refusal r = Refused(dir, true, err);
    Problem(check, r.why, r.fix, dir);
    ok = false;
  }
  int refused = 0;
  std::vector<std::string> more;
  for (const std::string& path : files) {
    const int32_t err = TryFile(path, PLAT_NO_FOLLOW | PLAT_REGULAR_ONLY);
    if (err == 0) continue;
    ok = false;
    if (++refused <= 8) {
      const Refusal r = Refused(path, false, err);
      Problem(check, r.why + ": a run cannot write it", r.fix, path);
    } else {
      more.push_back(path);
    }
  }
  if (!more.empty())
    Problem(check, std::to_string(more.size()) + " more file(s) a run cannot write: " + Some(more),
            "the same as for the files above");
  if (!ok) return;
  int64_t free_bytes = 0;
  const int64_t kLow = 64ll << 20;
  if (Plat_FreeBytes(dir, &free_bytes) == 0 && free_bytes < kLow) {
    Problem(check, std::string(dir) + ": only " + std::to_string(free_bytes >> 20) + " MiB free",
            "free space on that disk (a record is 552 bytes; the log rotates at 3000 entries)",
            dir);
    return;
  }
  std::string detail =
      std::string(dir) + ": writable, " + std::to_string(free_bytes >> 20) + " MiB free";
  if (!files.empty()) detail += "; " + std::to_string(files.size()) + " file(s) in it writable";
  Ok(check, detail);
}

void Lock() {
  bool missing = false;
  int32_t err = RunLock_Probe(&missing);
  const bool made = err == 0 && missing;  // by the run, in the working folder
  if (made) err = Acc_MayWrite(".", true);
  char text[320];
  if (made && err != 0)
    Problem("run lock",
            std::string(RUN_LOCK_FILE " is not there, and the working folder takes no file: ") +
                Plat_ErrorText(err, text, sizeof text),
            Refused(".", true, err).fix, RUN_LOCK_FILE);
  else if (made)
    Ok("run lock", RUN_LOCK_FILE " is free (a run makes it)");
  else if (err == 0)
    Ok("run lock", RUN_LOCK_FILE " is free");
  else if (Plat_IsBusy(err))
    Problem("run lock", RUN_LOCK_FILE " is held: a run is under way now",
            "wait for it, or find a hanging run");
  else
    Problem("run lock", std::string(RUN_LOCK_FILE ": ") + Say_FileError(err, text, sizeof text),
            "let the account write the working folder; remove what stands at the name",
            RUN_LOCK_FILE);
}

// The checks that need no database, in their order after those that do.
void FileChecks() {
  DatabaseFiles();
  WorkingFolder();
  std::vector<std::string> logs;
  if (Exists(MSG_FILE_PATH)) logs.push_back(MSG_FILE_PATH);
  Folder("log folder", PLAT_MSG_DIR, logs);
  std::vector<std::string> bufs;
  std::vector<SndFileInfo> found(static_cast<size_t>(std::max(Snd_Scan(SND_DIR, nullptr, 0), 0)));
  const int32_t n =
      found.empty() ? 0 : Snd_Scan(SND_DIR, found.data(), static_cast<int32_t>(found.size()));
  for (int32_t i = 0; i < n && static_cast<size_t>(i) < found.size(); ++i)
    bufs.push_back(std::string(SND_DIR PLAT_SEP) + found[static_cast<size_t>(i)].name);
  Folder("send buffers", SND_DIR, bufs);
  Lock();
}

int Print() {
  Bound_Answer();
  bool all = true;
  for (const Line& l : g_lines) all = all && l.state != State::kProblem;
  static const char* const kState[] = {"ok", "note", "problem"};
  if (g_options.form == Form::kJson) {
    std::string s = "{\n  \"program\": \"velmarkon-status\",\n  \"format_version\": " +
                    std::to_string(kJsonFormatVersion) + ",\n  \"check\": 1,\n  \"checks\": [";
    for (size_t i = 0; i < g_lines.size(); ++i) {
      const Line& l = g_lines[i];
      const bool problem = l.state == State::kProblem;
      s += std::string(i ? ",\n" : "\n") + "    {\"check\": \"" + l.check +
           "\", \"ok\": " + (problem ? "false" : "true") + ", \"state\": \"" +
           kState[static_cast<int>(l.state)] + "\", \"detail\": " + Json(l.detail.c_str()) +
           ", \"path\": " + (l.path.empty() ? "null" : JsonUtf8(l.path)) +
           ", \"what_to_do\": " + (l.state == State::kOk ? "null" : Json(l.todo.c_str())) + "}";
    }
    s += "\n  ],\n  \"ok\": " + std::string(all ? "true" : "false") + "\n}\n";
    fputs(s.c_str(), stdout);
  } else {
    static const char* const kShown[] = {"ok", "note", "PROBLEM"};
    for (const Line& l : g_lines) {
      printf("%-7s  %-16s  %s\n", kShown[static_cast<int>(l.state)], l.check,
             Show(l.detail.c_str(), g_enc).c_str());
      if (l.state != State::kOk)
        printf("%-7s  %-16s  what to do: %s\n", "", "", Show(l.todo.c_str(), g_enc).c_str());
    }
    printf(all ? "\nEvery check passed.\n" : "\nA run would not do all it is asked: see above.\n");
  }
  return all ? 0 : 1;
}

}  // namespace

int RunCheck(const Options& o, Encoding enc, bool bound_fits) {
  g_lines.clear();
  g_options = o;
  g_enc = enc;
  Acc_Account(g_account, sizeof g_account);
  Configuration();
  Environment(bound_fits);
  Bound_Doing("connecting to the database");
  const int32_t rc = dbConnect();
  if (rc != 0) {
    Problem("database", "cannot connect (result " + std::to_string(rc) + "): " + Db_ConnectCause(),
            "see docs/messages.md for \"Connect mit DB fehlgeschlagen\"");
  } else {
    Bound_Doing("reading the database");
    const std::string note = Db_TextNote();
    Ok("database", note.empty() ? "connected" : "connected; " + note);
    Statements();
    Request(o);
    TerminalGroups();
    CostCentres();
    UnfetchedGroups();
    ReadWaiting();
    dbDisconnect();
    Markers();
  }
  // The files only once the session is over: opening and closing the
  // database file here would let go of the locks the session holds on it.
  Bound_Doing("looking at the files");
  FileChecks();
  return Print();
}

int Check_Stalled(const char* what) {
  Problem("database",
          "no answer within " + std::to_string(g_options.db_seconds) +
              " s (VELMARKON_DB_TIMEOUT) at: " + std::string(what).substr(0, 80),
          "check the database server and the network; a run would end there with exit status " +
              std::to_string(ExitStatus(SQL_RECEIVE_TIMEOUT)));
  FileChecks();
  return Print();
}
