// Order operation download: body formatter, release with the order header's
// operation count, re-marking and the table download through the common
// frame.
#include "download/app_dnl.h"

#include <cstdio>
#include <cstring>

#include "db/apk.h"
#include "download/frame.h"
#include "download/release.h"
#include "download/remark.h"
#include "support/msg.h"
#include "support/text.h"

int32_t App_DnlSatz(DownloadMessage* msg, AppRow row, RowResult* /*res*/) {
  const RecLayout& body = kRecBodies[REC_APP];
  Dnl_Head(msg, Dnl_Kind(msg->marker), row.AppDna, body.table, nullptr, row.AppApk, row.AppApp,
           nullptr);
  Dnl_BuildBody(msg, body, row);
  return 0;
}

namespace {

// Ends the release's savepoint, keeping or undoing the operation's change and
// the count's together; a failed commit is logged like the update's failure.
int32_t Done(int32_t rc, const char* fn, const char* message, RowResult* res) {
  if (rc != 0) {
    App_FreiEnd(false);
    Dnl_ReleaseRefused(fn, message, rc, res);
    return rc;
  }
  rc = App_FreiEnd(true);
  if (rc != 0) Dnl_ReleaseRefused(fn, message, rc, res);
  return rc;
}

// The order's operation count follows a released "NEU" (+1) or "LOE" (-1).
// A missing order header leaves nothing to count (no log entry); any other
// failure undoes the operation's release with the count's.
int32_t Count(const AppRow& row, int32_t delta) {
  int32_t rc = Apk_PKeyAfo(row.AppApk, delta);
  return rc == SQL_NOTFOUND ? 0 : rc;
}

// The release did not succeed (rc): the operation read again tells why, and
// the log says what a release that read first would have said. Unreadable:
// an "LOE" is logged as the failed delete, any other release leaves the
// operation waiting; released already: nothing to do; marked again, or the
// same marks with a newer change time: left marked.
int32_t NotReleased(const AppRow& row, bool loe, int32_t rc, RowResult* res, bool joined = true) {
  if (joined) App_FreiEnd(false);
  AppRow cur;  // the operation as it is now in the database
  memset(&cur, 0, sizeof cur);
  CopyText(cur.AppApk, row.AppApk);
  CopyText(cur.AppApp, row.AppApp);
  RowResult reread;
  int32_t read = App_PKeyRead(&cur, &reread);
  if (read != 0 && reread.row_only) read = 0;  // the marks it decides on have arrived
  if (read != 0 && !loe) return read;
  if (read == 0) {
    int32_t as_sent = Dnl_AsSent("App_Frei", cur.AppDwn, cur.AppDna, row.AppDwn, row.AppDna, res);
    if (as_sent >= 0) return as_sent;
    if (rc == SQL_NOTFOUND) return Dnl_LeftMarked("App_Frei", rc);
  }
  Dnl_ReleaseRefused(loe ? "App_Frei" : "APP_Frei",
                     loe ? "Fehler bei Apk_PKeyDel" : "Fehler bei App_PKeyUpd", rc, res);
  return rc;
}

}  // namespace

int32_t App_Frei(const AppRow& row, SqlBatch* batch, RowResult* res) {
  const bool loe = strcmp(row.AppDna, "LOE") == 0;
  const bool neu = strcmp(row.AppDna, "NEU") == 0;
  if (batch) {  // held: the change and the count stand or fall with the batch
    int32_t rc = loe ? App_PKeyDel(row, batch) : App_PKeyFrei(row, batch);
    if (rc == 0 && (loe || neu)) rc = Apk_PKeyAfo(row.AppApk, loe ? -1 : +1, batch);
    return rc;
  }
  if (!loe && !neu) {  // no count follows: the guarded change stands alone
    int32_t rc = App_PKeyFrei(row);
    return rc == 0 ? 0 : NotReleased(row, loe, rc, res, false);
  }
  int32_t rc = App_FreiBegin();
  if (rc != 0) return NotReleased(row, loe, rc, res, false);
  if (loe) {
    rc = App_PKeyDel(row);
    if (rc != 0) return NotReleased(row, loe, rc, res);
    rc = Count(row, -1);
    return Done(rc, "App_Frei", rc != 0 ? "Fehler bei Apk_PKeyUpd" : "Fehler bei Apk_PKeyDel", res);
  }
  rc = App_PKeyFrei(row);
  if (rc != 0) return NotReleased(row, loe, rc, res);
  rc = Count(row, +1);
  if (rc != 0) return Done(rc, "APP_Frei", "Fehler bei Apk_PKeyUpd", res);
  return Done(0, "APP_Frei", "Fehler bei App_PKeyUpd", res);
}

namespace {

void AppKey(const AppRow& row, char (&out)[DNL_KEY_SIZE]) {
  snprintf(out, sizeof out, "%.12s/%.5s", row.AppApk, row.AppApp);
}
const char* AppRoute(const AppRow& row) { return row.AppFbe; }

// Rows of status 7 or 9 are left as they are.
// clang-format off
const TableRemark<AppRow> kAppRemark = {
    .name = "App_Sel", .failure = "Fehelr bei App_PKeyDel", .read_failure = "Lesefehler AppSatz",
    .fetch = [](AppRow* row, RowResult* res) { return App_FetchRange(row, 1, res); },
    .close = [] { return App_CloseRange(1); },
    .remark = App_PKeyMark,
    .exempt = [](const AppRow& row) { return row.AppSts == 9 || row.AppSts == 7; },
    .key = AppKey,
};
// clang-format on

}  // namespace

void App_Sel(const char* marker, char* order_from, char* order_to, char* op_from, char* op_to) {
  if (App_OpenRange(order_from, op_from, order_to, op_to, 1) != 0) return;
  Dnl_Remark(kAppRemark, marker);
}

namespace {

// clang-format off
const TableDownload<AppRow> kApp = {
    .name = "App_Dnl", .table = "Kvs504App",
    .open_failure = "fehlerhafte App_OpenDnl", .fetch_failure = "fehlerhafte App_FetchDnl",
    .read_failure = "Lesefehler AppSatz", .send_failure = "Fehler beim Senden von AppS\xE4tze",
    .open = App_OpenDnl, .fetch = App_FetchDnl, .close = App_CloseDnl, .format = App_DnlSatz,
    .route = AppRoute, .key = AppKey, .release = App_Frei,
};
// clang-format on

}  // namespace

int32_t App_Dnl(const char* date, const char* time, const char* marker) {
  return Dnl_Run(kApp, date, time, marker);
}
