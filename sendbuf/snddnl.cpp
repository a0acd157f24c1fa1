// Send-buffer writer.
//
// One send-buffer file per terminal group, ../Comm/Buff/SndDnl<n>.buf,
// handed over to the communication program as docs/hand-over.md tells. A
// file goes through these states in the writer:
//
//   closed -> held: opened for appending (every write goes to the file's
//     end), held exclusively (another holder is waited for, at most
//     g_wait_ms), and checked to be still the file at its name once held (a
//     communication program may have renamed it away while we waited: then
//     the name is opened again); a part of a record of our own at its end
//     is cut off (what a run killed in the middle of a write leaves);
//   held -> written: the open group appended records to it; the length it
//     must have at least is kept;
//   written -> held: SndDnl_Sync made it durable and checked that it is
//     still the file at its name and no shorter than the group left it
//     (else the group fails, one entry in the log, and the file is closed);
//   held -> closed: SndDnl_GroupDone after the group's commit or rollback,
//     for every file: no file stays held while the next group waits for the
//     database (the lock order, download/group.h); SndDnl_Close at the run's
//     end.
// A slot is written, synced and closed only while it holds a file; a group
// lets its files go only after SndDnl_Sync, and takes them (SndDnl_
// TakeWanted) only with none held: each asserts it (support/check.h).
//
// A write that fails leaves no part of its record in the file; when the
// part that reached the file cannot be cut off again, the file is closed
// and gets no further record in this run, so that the part stays its last
// bytes (the status tool shows it as a torn tail) and no record is written
// out of step behind it. A newly created file's folder entry is made
// durable with it; a link, a pipe or a device at a file's name is refused.
#include "sendbuf/snddnl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sendbuf/ip.h"
#include "sendbuf/record_format.h"
#include "sendbuf/test_seams.h"
#include "support/check.h"
#include "support/msg.h"
#include "support/platform.h"
#include "support/say.h"
#include "support/text.h"

namespace {

const int32_t kRetryMs = 333;
// Opens in a row that found another file at the name once held: each means
// that another program replaced the file meanwhile; this many, and the open
// fails.
const int kRenamedMax = 100;
int32_t g_wait_ms = 10000;

// A file the writer holds.
struct Held {
  bool used;       // false: the slot is free
  int32_t number;  // SndDnl<number>.buf
  PlatFile file;
  bool dirty;      // records not yet synced
  bool written;    // the open group wrote to it
  int64_t expect;  // written: the length it must have at least
};
Held g_held[SND_HELD_MAX];
Held* g_latest = nullptr;      // the latest record's file
int32_t g_sync_error = 0;      // a sync at an early close failed since the last SndDnl_Sync
char g_sync_cause[RES_CAUSE];  // and why, for the group's result
// A file closed early was found replaced or cut since the last SndDnl_Sync:
// the number of the first.
bool g_replaced = false;
int32_t g_replaced_file = 0;

struct Count {
  int32_t file;
  int32_t records;
};
Count g_counts[64];
int g_count_used = 0;

// Files that end in part of a record this run, with the error that kept it
// there.
struct Torn {
  int32_t file;
  int32_t err;
};
Torn g_torn[64];
int g_torn_used = 0;

// The files a group's records will go to, gathered before they are taken.
int32_t g_wanted[SND_HELD_MAX];
int g_wanted_used = 0;

// Files another process held through a whole wait this run.
int32_t g_busy[64];
int g_busy_used = 0;

// Files that could not be opened for a reason that lasts (a missing
// folder, no permission, a read-only or full disk, not a regular file, a
// link): every later record of the run for them fails at once with the
// same entry, without an open or a wait per row. (A write that fails costs
// no more than the attempt: it is tried again.)
struct Refused {
  int32_t file;
  int32_t err;
};
Refused g_refused[64];
int g_refused_used = 0;

int32_t RefusedError(int32_t file) {
  for (int i = 0; i < g_refused_used; ++i)
    if (g_refused[i].file == file) return g_refused[i].err;
  return 0;
}

void Refuse(int32_t file, int32_t err) {
  if (Plat_IsLasting(err) && !RefusedError(file) &&
      g_refused_used < static_cast<int>(sizeof g_refused / sizeof g_refused[0]))
    g_refused[g_refused_used++] = {file, err};
}

void MarkTorn(int32_t file, int32_t err) {
  if (g_torn_used < static_cast<int>(sizeof g_torn / sizeof g_torn[0]))
    g_torn[g_torn_used++] = {file, err};
}

int32_t TornError(int32_t file) {
  for (int i = 0; i < g_torn_used; ++i)
    if (g_torn[i].file == file) return g_torn[i].err;
  return 0;
}

bool Busy(int32_t file) {
  for (int i = 0; i < g_busy_used; ++i)
    if (g_busy[i] == file) return true;
  return false;
}

void SetBusy(int32_t file, bool busy) {
  for (int i = 0; i < g_busy_used; ++i) {
    if (g_busy[i] == file) {
      if (!busy) g_busy[i] = g_busy[--g_busy_used];
      return;
    }
  }
  if (busy && g_busy_used < static_cast<int>(sizeof g_busy / sizeof g_busy[0]))
    g_busy[g_busy_used++] = file;
}

void Counted(int32_t file) {
  for (int i = 0; i < g_count_used; ++i) {
    if (g_counts[i].file == file) {
      ++g_counts[i].records;
      return;
    }
  }
  if (g_count_used < static_cast<int>(sizeof g_counts / sizeof g_counts[0]))
    g_counts[g_count_used++] = {file, 1};
}

void FileName(int32_t number, char (&name)[64]) {
  snprintf(name, sizeof name, SND_DIR PLAT_SEP "SndDnl%d.buf", number);
}

Held* Find(int32_t number) {
  for (Held& h : g_held)
    if (h.used && h.number == number) return &h;
  return nullptr;
}

// The cause of a failure of file number's send buffer, for the operator:
// its path, what failed and the system's text.
void FileCause(RowResult* res, int32_t number, const char* what, int32_t err) {
  if (!res) return;
  char name[64], text[320];
  FileName(number, name);
  Say_FileError(err, text, sizeof text);
  Res_Cause(res, "%s: %s%s%s", name, what, *what ? ": " : "", text);
}

int32_t SyncHeld(Held* h, RowResult* res) {
  VK_ASSERT(h->used);
  if (!h->dirty) return 0;
  int32_t err = Plat_DataSync(h->file);
  if (err != 0) {
    Msg_Report("FlushFileBuffers", "Datei sichern", err);
    FileCause(res, h->number, "its records cannot be made durable", err);
    return err;
  }
  h->dirty = false;
  return 0;
}

// True when the file the group wrote is still the one at its name and no
// shorter than the group left it.
bool StillThere(const Held& h) {
  char name[64];
  FileName(h.number, name);
  int64_t size = -1;
  return Plat_SameFile(h.file, name) && Plat_SeekEnd(h.file, &size) == 0 && size >= h.expect;
}

void CloseHeld(Held* h) {
  VK_ASSERT(h->used);
  Plat_Close(h->file);
  if (g_latest == h) g_latest = nullptr;
  *h = Held{false, 0, PLAT_NO_FILE, false, false, 0};
}

// Closes a file before its group's end: made durable and checked first, what
// fails is kept for the group's SndDnl_Sync.
void CloseEarly(Held* h) {
  RowResult early;
  int32_t err = SyncHeld(h, &early);
  if (err != 0 && g_sync_error == 0) {
    g_sync_error = err;
    CopyText(g_sync_cause, early.cause);
  }
  if (h->written && !StillThere(*h) && !g_replaced) {
    g_replaced = true;
    g_replaced_file = h->number;
  }
  CloseHeld(h);
}

// A free slot; when every one is taken, the first file other than the
// latest is closed early.
Held* FreeSlot() {
  Held* other = nullptr;
  for (Held& h : g_held) {
    if (!h.used) return &h;
    if (other == nullptr && &h != g_latest) other = &h;
  }
  CloseEarly(other);
  return other;
}

// True when the byte at offset pos of the file is the first byte of a
// record ('$').
bool RecordStartsAt(PlatFile f, int64_t pos) {
  char first = 0;
  size_t got = 0;
  return Plat_Seek(f, pos) == 0 && Plat_Read(f, &first, 1, &got) == 0 && got == 1 && first == '$';
}

// Opens the file as its one holder, waiting while another process holds it,
// until it is held under its name. Returns 0 or the error of the last
// attempt (-1 when another program kept replacing the file).
int32_t OpenHeld(int32_t number, const char* name, PlatFile* f) {
  const uint32_t flags = PLAT_READ | PLAT_WRITE | PLAT_CREATE | PLAT_NO_FOLLOW | PLAT_NO_SHARE |
                         PLAT_APPEND | PLAT_REGULAR_ONLY;
  // A file held through a whole wait before is tried once, without waiting.
  const int64_t until = Plat_MonotonicMs() + (Busy(number) ? 0 : g_wait_ms);
  int renamed = 0;
  for (;;) {
    int32_t err = Plat_Open(name, flags, f);
    if (err == 0) {
      if (Plat_SameFile(*f, name)) break;
      Plat_Close(*f);  // the name now belongs to another file: open again
      if (++renamed < kRenamedMax) continue;
      err = -1;
    }
    const bool busy = Plat_IsBusy(err);
    if (!busy || Plat_MonotonicMs() >= until) {
      SetBusy(number, busy);
      return err;
    }
    Plat_SleepMs(kRetryMs);
  }
  SetBusy(number, false);
  return 0;
}

// Opens file number and holds it. quiet: ahead of its records, nothing said
// and nothing decided when anything is not as it should be (the write that
// follows finds it again and reports it).
Held* OpenFile(int32_t number, bool quiet, RowResult* res) {
  char name[64];
  FileName(number, name);
  PlatFile f;
  int32_t err = OpenHeld(number, name, &f);
  if (err != 0 && quiet) return nullptr;
  if (err != 0) {
    Msg_Report("CreateFile", "Datei oeffnen", err);
    FileCause(res, number, Plat_IsBusy(err) ? "held by another program for the whole wait" : "",
              err);
    Refuse(number, err);
    return nullptr;
  }
  int64_t end;
  err = Plat_SeekEnd(f, &end);
  if (quiet && (err != 0 || end % REC_LEN != 0)) {
    Plat_Close(f);
    return nullptr;
  }
  if (err != 0) {
    Plat_Close(f);
    Msg_Report("SetFilePointer", "Ende der Datei", err);
    FileCause(res, number, "its end cannot be found", err);
    return nullptr;
  }
  // A run ended in the middle of a write (killed, the machine stopped) can
  // leave the first part of a record as the file's last bytes; that row was
  // not released. The part is cut off before anything is appended, so that
  // every record starts at a multiple of the record length. Only the start
  // of a record of the program's own is cut off: what else a file holds
  // stays as it is. A file whose part cannot be cut off gets no record in
  // this run.
  const int64_t part = end % REC_LEN;
  if (part != 0 && RecordStartsAt(f, end - part)) {
    err = Plat_Truncate(f, end - part);
    if (err == 0) err = Plat_DataSync(f);
    if (err != 0) {
      Plat_Close(f);
      Msg_Report("SetEndOfFile", "Datei kuerzen", err);
      FileCause(res, number, "the part of a record at its end cannot be cut off", err);
      MarkTorn(number, err);
      return nullptr;
    }
    Msg_Report("SetEndOfFile", "Satzrest abgeschnitten", static_cast<int32_t>(part));
    Say("%s: %d bytes of a record an earlier run left unfinished were cut off (that row was "
        "not released)",
        name, static_cast<int>(part));
  }
  // An empty file may be one this open created: its name on the disk too.
  if (end == 0) Plat_SyncDir(SND_DIR);
  Held* h = FreeSlot();
  *h = Held{true, number, f, false, false, 0};
  return h;
}

// Writes the whole record at the end, or nothing: a failed or short write
// is cut back to the file's length before it. When that cut fails (or the
// length before it is unknown), the file is closed and marked torn.
int32_t Append(Held* h, const char* rec, size_t len, RowResult* res) {
  VK_ASSERT(h->used);
  int64_t start = -1;
  int32_t at = Plat_SeekEnd(h->file, &start);
  if (at != 0) start = -1;
  if (!h->written) {
    h->written = true;
    h->expect = start >= 0 ? start : 0;
  }
  size_t done = 0;
  int32_t err = Plat_Write(h->file, rec, len, &done);
  if (err == 0 && done == len) {
    h->dirty = true;
    h->expect += static_cast<int64_t>(len);
    return 0;
  }
  int32_t cut = 0;
  if (done > 0) {
    h->dirty = true;
    cut = start >= 0 ? Plat_Truncate(h->file, start) : at;
    if (cut == 0) Plat_DataSync(h->file);
  }
  if (start >= 0) Plat_Seek(h->file, start);
  Msg_Report("WrittenFile", "", err);
  FileCause(res, h->number, "a record cannot be written", err);
  if (cut != 0) {
    Msg_Report("SetEndOfFile", "Datei kuerzen", cut);
    FileCause(res, h->number,
              "part of a record stays at its end, it takes no more records this run", cut);
    MarkTorn(h->number, cut);
    CloseEarly(h);  // the records before it are made durable and checked
  }
  return -1;
}

// Copies text (nullptr: nothing) into width characters of out, left- or
// right-aligned, padded with blanks and cut to width.
void Field(char* out, const char* text, size_t width, bool right) {
  size_t n = text ? strnlen(text, width) : 0;
  if (right) {
    memset(out, ' ', width - n);
    memcpy(out + width - n, text, n);
  } else {
    memcpy(out, text, n);
    memset(out + n, ' ', width - n);
  }
}

}  // namespace

int SndDnl_Format(const DownloadMessage& msg, const char* address, const char* port,
                  const char* stamp, char out[600]) {
  memset(out, 0, 600);
  // The message's texts may fill their fields: read no further than each.
  char date[sizeof msg.date], time[sizeof msg.time], table[sizeof msg.table],
      action[sizeof msg.action];
  CopyText(date, msg.date);
  CopyText(time, msg.time);
  CopyText(table, msg.table);
  CopyText(action, msg.action);
  const char* yymmdd = strlen(date) >= 2 ? date + 2 : "";
  for (const RecHeaderField& f : kRecHeader) {
    const char* value = f.text;
    switch (f.source) {
      case RecSource::kFixed:
        break;
      case RecSource::kAddress:
        value = address;
        break;
      case RecSource::kPort:
        value = port;
        break;
      case RecSource::kStamp:
        value = stamp;
        break;
      case RecSource::kTable:
        value = table;
        break;
      case RecSource::kDate:
        value = yymmdd;
        break;
      case RecSource::kTime:
        value = time;
        break;
      case RecSource::kAction:
        value = action;
        break;
    }
    Field(out + f.offset, value, static_cast<size_t>(f.width), f.right);
  }
  // The body up to its NUL, never past its field, padded to its width.
  char* p = out + REC_BODY_OFFSET;
  size_t body = strnlen(msg.body, sizeof msg.body);
  memcpy(p, msg.body, body);
  memset(p + body, ' ', REC_BODY_WIDTH - body);
  memcpy(out + REC_END_OFFSET, kRecEnd, REC_LEN - REC_END_OFFSET);
  return REC_LEN;
}

int32_t SndDnl_Write(DownloadMessage msg, const char* routing_key, RowResult* res) {
  CfgRow cfg;
  memset(&cfg, ' ', sizeof cfg);
  int32_t rc = IP_Ermitteln(&cfg, routing_key, res);
  if (rc != 0) return rc;

  // The time of writing, made once a second.
  static time_t stamped = -1;
  static char stamp[15];
  const time_t now = Plat_Now();
  if (now != stamped) {
    struct tm tm;
    Plat_LocalTime(now, &tm);
    if (strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm) == 0) CopyText(stamp, "00000000000000");
    stamped = now;
  }

  char rec[600];
  int len = SndDnl_Format(msg, cfg.CfgIP, cfg.CfgPrt, stamp, rec);
  if (len != REC_LEN) return -1;

  // A file that ends in part of a record gets nothing more in this run.
  if (int32_t torn = TornError(cfg.CfgDta)) {
    Msg_Report("WrittenFile", "Satzrest in der Datei", torn);
    FileCause(res, cfg.CfgDta, "ends in part of a record, it takes no more records this run", torn);
    return -1;
  }
  if (int32_t refused = RefusedError(cfg.CfgDta)) {  // as it failed before, without trying
    Msg_Report("CreateFile", "Datei oeffnen", refused);
    FileCause(res, cfg.CfgDta, "", refused);
    return -1;
  }
  Held* h = Find(cfg.CfgDta);
  if (h == nullptr && (h = OpenFile(cfg.CfgDta, false, res)) == nullptr) return -1;
  g_latest = h;
  rc = Append(h, rec, static_cast<size_t>(len), res);
  if (rc == 0) Counted(cfg.CfgDta);
  return rc;
}

bool SndDnl_Refuses(const char* routing_key) {
  if (g_refused_used == 0) return false;
  const int32_t file = IP_FileNumber(routing_key);
  return file != 0 && RefusedError(file) != 0;
}

int32_t SndDnl_Sync(RowResult* res) {
  int32_t err = g_sync_error;
  if (err != 0 && res) CopyText(res->cause, g_sync_cause);
  bool replaced = g_replaced;
  int32_t file = g_replaced_file;
  g_sync_error = 0;
  g_replaced = false;
  for (Held& h : g_held) {
    if (!h.used) continue;
    int32_t e = SyncHeld(&h, res);
    if (e != 0 && err == 0) err = e;
    if (!h.written) continue;
    h.written = false;
    if (StillThere(h)) continue;
    if (!replaced) file = h.number;
    replaced = true;
    CloseHeld(&h);  // the next record opens the file at the name
  }
  if (replaced) {
    Msg_Report("FlushFileBuffers", "Datei ersetzt oder gekuerzt", file);
    char name[64];
    FileName(file, name);
    Res_Cause(res,
              "%s was renamed or cut short by another program without its lock "
              "(see docs/hand-over.md)",
              name);
    if (err == 0) err = SND_REPLACED;
  }
  return err;
}

void SndDnl_GroupDone() {
  for (Held& h : g_held) {
    if (!h.used) continue;
    VK_ASSERT(!h.written);  // SndDnl_Sync made the group's records durable and checked them
    CloseEarly(&h);
  }
}

void SndDnl_Want(const char* routing_key) {
  const int32_t file = IP_FileNumber(routing_key);
  if (file == 0 || RefusedError(file) != 0 || Find(file) != nullptr) return;
  for (int k = 0; k < g_wanted_used; ++k)
    if (g_wanted[k] == file) return;
  if (g_wanted_used < SND_HELD_MAX) g_wanted[g_wanted_used++] = file;
}

void SndDnl_TakeWanted() {
  // A group takes its files with none held (the lock order): the group
  // before it let every one go.
  for (const Held& h : g_held) VK_ASSERT(!h.used);
  std::sort(g_wanted, g_wanted + g_wanted_used);
  for (int k = 0; k < g_wanted_used; ++k) OpenFile(g_wanted[k], true, nullptr);
  g_wanted_used = 0;
}

void SndDnl_SetLockWait(int32_t ms) { g_wait_ms = ms; }

void SndDnl_Close() {
  for (Held& h : g_held)
    if (h.used) CloseEarly(&h);
  g_sync_error = 0;
  g_replaced = false;
  g_torn_used = 0;  // the next run tries its files afresh
  g_busy_used = 0;
  g_refused_used = 0;
}

void SndDnl_ResetCounts() { g_count_used = 0; }

bool SndDnl_Count(int i, int32_t* file_number, int32_t* records) {
  if (i < 0 || i >= g_count_used) return false;
  *file_number = g_counts[i].file;
  *records = g_counts[i].records;
  return true;
}
