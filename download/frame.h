// The table download frame: the one loop every table download runs.
//
// A download opens its cursor with the run's marker, builds one message per
// fetched row, hands it to the send-buffer writer with the row's production
// area, and releases the row only after its record is on the disk. Rows go
// in groups (download/group.h): the records of a group are made durable
// with one data sync per file, and only then are its releases committed,
// together. A crash loses nothing: at most the rows of the unfinished group
// are sent again by the next run. A row whose record was not written keeps
// its marks.
//
// A row takes one of two ways through its group:
//   at once  (Dnl_AtOnce) its records are written, then its release runs in
//            the group's unit of work, and its failures are logged at once.
//            The embedded database's way, and every row's that cannot be
//            held.
//   held     (Dnl_Hold, Dnl_SendHeld) its records are formatted and its
//            release added to the group's batch; the batch goes to the
//            server in one round trip before any record is written. When
//            every release of it stands, the records are written and the
//            group ends as any other; otherwise nothing of it stands and
//            the rows are done again at once, with the same records,
//            releases and log entries as without holding. A server's way.
//
// Before a failure is handled (a record not written, a lock that timed out,
// the order headers' stop at their first failure) the group so far is made
// durable and committed.
#pragma once

#include <cstdint>

#include "db/sql.h"
#include "db/status.h"
#include "download/group.h"
#include "download/message.h"
#include "download/refusal.h"
#include "download/release.h"
#include "download/summary.h"
#include "sendbuf/ip.h"
#include "sendbuf/snddnl.h"

// What the frame does after a row's records were written.
enum class DnlPolicy : uint8_t {
  kRelease,   // the row is released (deleted or un-marked)
  kSendOnly,  // nothing is released; the formatter's and writer's results are
              // not looked at (the writer reports its own failures)
};

template <class Row>
struct TableDownload {
  const char* name;           // function name of the log entries, e.g. "Apk_Dnl"
  const char* table;          // the table's keyword, for the run summary
  const char* open_failure;   // message when the cursor cannot be opened
  const char* fetch_failure;  // message when the cursor cannot go on
  const char* read_failure;   // message (followed by the key) for a row whose values fail
  const char* send_failure;   // message when a record is not sent
  DnlPolicy policy = DnlPolicy::kRelease;
  bool stop_at_failure = false;  // leave the loop at the first failing row
  int32_t (*open)(const char* marker);
  int32_t (*fetch)(Row* row, RowResult* res);
  int32_t (*close)();
  int32_t (*format)(DownloadMessage* msg, Row row, RowResult* res);
  const char* (*route)(const Row& row);  // routing key: the production area
  void (*key)(const Row& row, char (&out)[DNL_KEY_SIZE]);
  // Runs the row's release now (batch nullptr) or adds it to batch.
  int32_t (*release)(const Row& row, SqlBatch* batch, RowResult* res);
  bool release_ignored = false;  // a failed release does not count as the row's failure
  int32_t (*second)(DownloadMessage* msg, Row row) = nullptr;  // a second record per row
  // The cursor may deliver a row more than once (a workplace group once per
  // cost-centre assignment valid today): a later copy finds the row released
  // by this download, which is neither logged nor counted again.
  bool rows_repeat = false;
  // Marked rows the cursor cannot deliver (a workplace group without an
  // assignment valid today): counted and named at the download's end,
  // beside the log, so that they do not wait in silence.
  bool rows_unfetchable = false;
};

// One download under way: its counts, its group, what it ends with.
struct DnlFrame {
  DnlRun run;
  DnlGroup group;
  const char* fetch_failure;
  const char* read_failure;
  const char* send_failure;
  bool stop_at_failure;
  int32_t result = 0;  // why the download ended early; 0 while it goes on
};

// A row on its way: its records formatted, and once written their results.
template <class Row>
struct DnlHeld {
  Row row;
  DownloadMessage msg;
  DownloadMessage second;  // the second record, where the table has one
  char key[DNL_KEY_SIZE];
  int16_t seq;     // its row sequence number
  bool formatted;  // msg and second are filled; format is the formatter's result
  int32_t format;
  bool written;  // its records were written: sent and sent2 say how
  int32_t sent, sent2;
  // What its fetch, format, writes and release came to beside their codes
  // (support/result.h): filled by each step, read by the frame.
  RowResult res;
};

// The frame's parts that do not depend on the row type. Each takes the
// download's frame and, where a row is concerned, its key and its result.
void Dnl_FrameStart(DnlFrame* f, const char* name, const char* table, bool releases,
                    const char* date, const char* time, const char* marker, bool rows_repeat);
int32_t Dnl_OpenFailed(DnlFrame* f, const char* open_failure, int32_t rc);
// A row of a download that releases nothing: what the writer said of it.
void Dnl_SentOnly(DnlFrame* f, const char* key, int32_t sent, RowResult* res);
// A record of the row was not written (rc): the group so far ends, logged.
void Dnl_NotSent(DnlFrame* f, const char* key, int32_t rc, const char* what, RowResult* res);
// The release's result rel said; the row's failure it makes (0 when none).
int32_t Dnl_ReleaseSaid(DnlFrame* f, const char* key, int32_t rel, RowResult* res);
// A refusal of every row (Dnl_EndsDownload) at the row key: the download
// ends, the group so far committed, with the refusal's entry.
void Dnl_Refused(DnlFrame* f, const char* key, int32_t rc);
// The row is done; released: by this run, its release waits for the commit.
void Dnl_RowDone(DnlFrame* f, const char* key, bool released);
// The marked rows the cursor could not deliver, counted and said.
void Dnl_Unfetched(DnlFrame* f);
// A fetch that failed (got): the row's values cannot be read (res's
// row_only; key_failed: its key among them), or the cursor cannot go on.
// False: the download ends here.
bool Dnl_Unread(DnlFrame* f, const char* key, int32_t got, const RowResult& res);

// Fills the row's records (once).
template <class Row>
void Dnl_Format(const TableDownload<Row>& t, const DnlRun* run, DnlHeld<Row>* h) {
  if (h->formatted) return;
  h->formatted = true;
  Dnl_Begin(&h->msg, run->date, run->time, run->marker, h->seq);
  h->format = t.format(&h->msg, h->row, &h->res);
  if (t.second) {
    h->second = h->msg;
    t.second(&h->second, h->row);
  }
}

// The at-once way, the row's records: written (unless the held way wrote
// them already), each failure logged. Returns the row's step so far: 0, or
// why it is not released.
template <class Row>
int32_t Dnl_Records(const TableDownload<Row>& t, DnlFrame* f, DnlHeld<Row>* h) {
  int32_t step = h->format;
  if (step == 0 || !f->run.releases)
    step = h->written ? h->sent : SndDnl_Write(h->msg, t.route(h->row), &h->res);
  if (!f->run.releases) return step;
  if (step != 0) Dnl_NotSent(f, h->key, step, "not sent", &h->res);
  if (t.second) {
    // The second record goes whatever became of the first; the row is
    // released only when both were written.
    const int32_t second =
        h->written ? h->sent2 : SndDnl_Write(h->second, t.route(h->row), &h->res);
    if (step == 0 && second != 0) {
      Dnl_NotSent(f, h->key, second, "not sent (its second record)", &h->res);
      step = second;
    }
  }
  return step;
}

// The at-once way: the row's records, then its release, then what a
// failure asks for. False: the download ends here.
template <class Row>
bool Dnl_AtOnce(const TableDownload<Row>& t, DnlFrame* f, DnlHeld<Row>* h) {
  // The embedded database's write lock is taken before the record is
  // written: a held database gets no record for a row it keeps marked. A
  // row whose file refuses every record of the run needs none.
  const int32_t rc = SndDnl_Refuses(t.route(h->row)) ? 0 : Grp_Open(&f->group);
  if (rc != 0) {
    f->result = rc;
    return false;
  }
  Dnl_Format(t, &f->run, h);
  int32_t step = Dnl_Records(t, f, h);
  if (!f->run.releases) {
    Dnl_SentOnly(f, h->key, step, &h->res);
    return true;
  }
  bool released = false;
  if (step == 0) {
    h->res.released_before = Dnl_WasReleased(h->key);
    const int32_t rel = t.release(h->row, nullptr, &h->res);
    if (Dnl_EndsDownload(rel)) {
      Dnl_Refused(f, h->key, rel);
      return false;
    }
    released = rel == 0;
    const int32_t failed = Dnl_ReleaseSaid(f, h->key, rel, &h->res);
    if (!t.release_ignored) step = failed;
  }
  Dnl_RowDone(f, h->key, released);
  if (t.stop_at_failure && step != 0) return false;
  Grp_Check(&f->group);
  return true;
}

// The held way, the end of a group: the batch of its n held rows' releases
// goes in one round trip; then their records are written and the group
// ends, or, where the batch or a record failed, the rows are done again at
// once (the records written so far are not written again). False: the
// download ends here.
template <class Row>
bool Dnl_SendHeld(const TableDownload<Row>& t, DnlFrame* f, DnlHeld<Row>* held, int32_t* n) {
  const int32_t rows = *n;
  *n = 0;
  if (rows == 0) return true;
  const int32_t sent = Grp_SendHeld(&f->group);
  if (sent != 0 && sent != SQL_RESOURCE_BUSY && Dnl_EndsDownload(sent)) {
    // Every row would be refused alike: none of the group's records is
    // written, and its rows and the rest of the table stay marked.
    Dnl_Refused(f, held[0].key, sent);
    return false;
  }
  int32_t first = rows;  // the first row whose record failed
  if (sent == 0) {
    for (int32_t i = 0; i < rows; ++i) SndDnl_Want(t.route(held[i].row));
    SndDnl_TakeWanted();  // the group's files in the lock order
    for (int32_t i = 0; i < rows && first == rows; ++i) {
      DnlHeld<Row>& h = held[i];
      h.written = true;
      h.sent = SndDnl_Write(h.msg, t.route(h.row), &h.res);
      h.sent2 = t.second ? SndDnl_Write(h.second, t.route(h.row), &h.res) : 0;
      if (h.sent != 0 || h.sent2 != 0) first = i;
    }
    if (first == rows) {
      for (int32_t i = 0; i < rows; ++i) Dnl_RowDone(f, held[i].key, true);
      Grp_End(&f->group);
      return true;
    }
    Grp_Abandon(&f->group);  // the releases sent go with the failed record
  }
  for (int32_t i = 0; i < rows; ++i)
    if (!Dnl_AtOnce(t, f, &held[i])) return false;
  return true;
}

// The held way, one fetched row, the (*n)-th of the group: held when its
// record can be formatted and sent; otherwise the rows held so far go
// first and this one goes at once. False: the download ends here.
template <class Row>
bool Dnl_Hold(const TableDownload<Row>& t, DnlFrame* f, DnlHeld<Row>* held, int32_t* n) {
  DnlHeld<Row>* h = &held[*n];
  // A held group is only begun where no row done at once waits in one.
  if (*n == 0 && f->group.state == GroupState::kOpen) Grp_End(&f->group);
  const int32_t rc = Grp_Open(&f->group);
  if (rc != 0) {
    f->result = rc;
    return false;
  }
  Dnl_Format(t, &f->run, h);
  const int kept = Sql_BatchSize(&f->group.batch);
  if (h->format == 0 && IP_Covers(t.route(h->row)) && !SndDnl_Refuses(t.route(h->row)) &&
      t.release(h->row, &f->group.batch, &h->res) == 0) {
    ++*n;
    return !Dnl_GroupDone(*n, f->group.started_ms) || Dnl_SendHeld(t, f, held, n);
  }
  Sql_BatchCut(&f->group.batch, kept);
  if (!Dnl_SendHeld(t, f, held, n)) return false;  // leaves h, past the rows it sends
  return Dnl_AtOnce(t, f, h);
}

// A row fetched (got: 0, or a failure of its values or of the cursor):
// counted once, numbered, its key made, nothing of an earlier row's kept.
template <class Row>
void Dnl_Fetched(const TableDownload<Row>& t, DnlFrame* f, DnlHeld<Row>* h, int32_t got,
                 int16_t* seq) {
  if (got == 0 || h->res.row_only) ++f->run.fetched;  // each row once, where it is fetched
  *seq = static_cast<int16_t>(*seq + 1);
  h->seq = *seq;
  t.key(h->row, h->key);
  if (Dnl_Repeats(h->key)) ++f->run.repeats;  // a later copy: the row is counted once
  h->formatted = false;
  h->written = false;
}

template <class Row>
int32_t Dnl_Run(const TableDownload<Row>& t, const char* date, const char* time,
                const char* marker) {
  DnlFrame f{.run = {},
             .group = {},
             .fetch_failure = t.fetch_failure,
             .read_failure = t.read_failure,
             .send_failure = t.send_failure,
             .stop_at_failure = t.stop_at_failure};
  const bool releases = t.policy == DnlPolicy::kRelease;
  Dnl_FrameStart(&f, t.name, t.table, releases, date, time, marker, t.rows_repeat);
  int32_t rc = t.open(marker);
  if (rc != 0) return Dnl_OpenFailed(&f, t.open_failure, rc);
  const bool hold = releases && Dnl_HoldsRows();
  DnlHeld<Row>* held = Dnl_GroupRoom<DnlHeld<Row>>(hold ? Dnl_GroupRows() : 1);
  int32_t nheld = 0;
  int16_t seq = 0;
  for (bool go = true; go;) {
    if (f.group.ended != 0) {  // its last group's commit ended it (logged there)
      f.result = f.group.ended;
      break;
    }
    DnlHeld<Row>* h = &held[hold ? nheld : 0];
    const int32_t got = t.fetch(&h->row, &h->res);
    if (got == SQL_NOTFOUND) break;
    Dnl_Fetched(t, &f, h, got, &seq);
    if (got != 0) {
      go = Dnl_SendHeld(t, &f, held, &nheld) && Dnl_Unread(&f, h->key, got, h->res);
    } else if (hold) {
      go = Dnl_Hold(t, &f, held, &nheld);
    } else {
      go = Dnl_AtOnce(t, &f, h);
    }
  }
  Dnl_SendHeld(t, &f, held, &nheld);  // the rows held, if the download did not end
  Grp_End(&f.group);
  rc = t.close();
  if (t.rows_unfetchable && f.result == 0) Dnl_Unfetched(&f);
  Dnl_Finish(&f.run);
  return f.result != 0 ? f.result : rc;
}
