// velmarkon-status --check: the preflight that tells a site whether a run can
// work before it runs. One check after the other, each one line (ok, or the
// problem and what to do about it); the database checks only when it can be
// reached. It changes nothing and writes no log entry: the folders are
// tried with a file of its own that it removes again; the run lock is tried
// without waiting and let go at once, its file neither made nor a holder
// named (a missing lock file is made by the run, so the working folder is
// tried instead); the embedded database is read in the journal mode its
// file has.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/ksg.h"
#include "db/session.h"
#include "db/sql.h"
#include "db/status.h"
#include "db/upd.h"
#include "run/download_main.h"
#include "run/run_lock.h"
#include "sendbuf/ip.h"
#include "sendbuf/snddnl.h"
#include "support/ini.h"
#include "support/platform.h"
#include "support/say.h"
#include "tools/velmarkon_status/report.h"

namespace {

struct Line {
  const char* check;
  bool ok;
  std::string detail;  // Windows-1252
  std::string todo;
};

std::vector<Line> g_lines;

void Ok(const char* check, const std::string& detail) {
  g_lines.push_back({check, true, detail, ""});
}
void Problem(const char* check, const std::string& detail, const std::string& todo) {
  g_lines.push_back({check, false, detail, todo});
}

// Up to a few items of a list, "and N more" after them.
std::string Some(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size() && i < 8; ++i) s += (i ? ", " : "") + items[i];
  if (items.size() > 8) s += ", and " + std::to_string(items.size() - 8) + " more";
  return s;
}

void Configuration() {
  char user[52], password[52], net8[52];
  const int32_t values = GetDbLogin(user, password, net8, sizeof user);
  char text[160];
  if (int32_t err = Ini_ReadError()) {
    Problem("configuration",
            std::string(INI_FILE_PATH) + ": " + Plat_ErrorText(err, text, sizeof text),
            "make it with velmarkon-ini set (readable by the account that runs the job)");
  } else if (values != 0) {
    Problem("configuration", std::string(INI_FILE_PATH) + ": a value longer than 51 characters",
            "set LOGIN, PASS and NET8 again with velmarkon-ini set");
  } else if (net8[0] == '\0') {
    Problem("configuration", std::string(INI_FILE_PATH) + ": NET8 missing or empty",
            "velmarkon-ini set " INI_FILE_PATH " NET8 sqlite:PATH (or a data source name)");
  } else {
    Ok("configuration", std::string(INI_FILE_PATH) + ": NET8 " + net8 +
                            (user[0] ? ", LOGIN " + std::string(user) : ", no LOGIN"));
  }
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
  while ((rc = Status_FetchArea(t, area)) == 0 || Sql_RowFailed()) {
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

// Whether the account may make a file in dir: a file of the check's own,
// made and removed at once. 0 or the system's error.
int32_t TryWrite(const char* dir) {
  char probe[300];
  snprintf(probe, sizeof probe, "%s" PLAT_SEP ".velmarkon-check.%d", dir,
           static_cast<int>(Plat_Pid()));
  PlatFile f;
  const int32_t err = Plat_Open(probe, PLAT_WRITE | PLAT_NEW | PLAT_NO_FOLLOW, &f);
  if (err == 0) {
    Plat_Close(f);
    Plat_Remove(probe);
  }
  return err;
}

// A folder the program writes: there, writable, with room.
void Folder(const char* check, const char* dir) {
  char text[160];
  const int32_t err = TryWrite(dir);
  if (err != 0) {
    Problem(check, std::string(dir) + ": " + Plat_ErrorText(err, text, sizeof text),
            "make the folder and let the account that runs the job write it");
    return;
  }
  int64_t free_bytes = 0;
  const int64_t kLow = 64ll << 20;
  if (Plat_FreeBytes(dir, &free_bytes) == 0 && free_bytes < kLow) {
    Problem(check, std::string(dir) + ": only " + std::to_string(free_bytes >> 20) + " MiB free",
            "free space on that disk (a record is 552 bytes; the log rotates at 3000 entries)");
    return;
  }
  Ok(check, std::string(dir) + ": writable, " + std::to_string(free_bytes >> 20) + " MiB free");
}

void Lock() {
  bool missing = false;
  int32_t err = RunLock_Probe(&missing);
  const bool made = err == 0 && missing;  // by the run, in the working folder
  if (made) err = TryWrite(".");
  char text[320];
  if (made && err != 0)
    Problem("run lock",
            std::string(RUN_LOCK_FILE " is not there, and the working folder takes no file: ") +
                Plat_ErrorText(err, text, sizeof text),
            "let the account that runs the job write the working folder");
  else if (made)
    Ok("run lock", RUN_LOCK_FILE " is free (a run makes it)");
  else if (err == 0)
    Ok("run lock", RUN_LOCK_FILE " is free");
  else if (Plat_IsBusy(err))
    Problem("run lock", RUN_LOCK_FILE " is held: a run is under way now",
            "wait for it, or find a hanging run");
  else
    Problem("run lock", std::string(RUN_LOCK_FILE ": ") + Say_FileError(err, text, sizeof text),
            "let the account write the working folder; remove what stands at the name");
}

}  // namespace

int RunCheck(const Options& o, Encoding enc) {
  g_lines.clear();
  Configuration();
  const int32_t rc = dbConnect();
  if (rc != 0) {
    Problem("database", "cannot connect (result " + std::to_string(rc) + "): " + Db_ConnectCause(),
            "see docs/messages.md for \"Connect mit DB fehlgeschlagen\"");
  } else {
    const std::string note = Db_TextNote();
    Ok("database", note.empty() ? "connected" : "connected; " + note);
    Statements();
    Request(o);
    TerminalGroups();
    CostCentres();
    dbDisconnect();
  }
  Folder("log folder", PLAT_MSG_DIR);
  Folder("send buffers", SND_DIR);
  Lock();

  bool all = true;
  for (const Line& l : g_lines) all = all && l.ok;
  if (o.form == Form::kJson) {
    std::string s = "{\n  \"program\": \"velmarkon-status\",\n  \"check\": 1,\n  \"checks\": [";
    for (size_t i = 0; i < g_lines.size(); ++i) {
      const Line& l = g_lines[i];
      s += std::string(i ? ",\n" : "\n") + "    {\"check\": \"" + l.check +
           "\", \"ok\": " + (l.ok ? "true" : "false") + ", \"detail\": " + Json(l.detail.c_str()) +
           ", \"what_to_do\": " + (l.ok ? "null" : Json(l.todo.c_str())) + "}";
    }
    s += "\n  ],\n  \"ok\": " + std::string(all ? "true" : "false") + "\n}\n";
    fputs(s.c_str(), stdout);
  } else {
    for (const Line& l : g_lines) {
      printf("%-7s  %-15s  %s\n", l.ok ? "ok" : "PROBLEM", l.check,
             Show(l.detail.c_str(), enc).c_str());
      if (!l.ok) printf("%-7s  %-15s  what to do: %s\n", "", "", Show(l.todo.c_str(), enc).c_str());
    }
    printf(all ? "\nEvery check passed.\n" : "\nA run would not do all it is asked: see above.\n");
  }
  return all ? 0 : 1;
}
