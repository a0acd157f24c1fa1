// Order header download: body formatter, release, re-marking and the table
// download through the common frame.
#include "download/apk_dnl.h"

#include "download/frame.h"
#include "download/release.h"
#include "download/remark.h"
#include "support/msg.h"
#include "support/text.h"

// The record kind is derived from the run's marker through Dnl_Kind rather than fixed to "NEU";
// the order key row.ApkApk is the only key handed to the head. The result is always 0, and res is
// not used.
int32_t Apk_DnlSatz(DownloadMessage* msg, ApkRow row, RowResult* /*res*/) {
  const RecLayout& body = kRecBodies[REC_APK];
  Dnl_Head(msg, Dnl_Kind(msg->marker), row.ApkDna, body.table, nullptr, row.ApkApk, nullptr,
           nullptr);
  Dnl_BuildBody(msg, body, row);
  return 0;
}

namespace {
// clang-format off
const TableRelease<ApkRow> kApkFrei = {
    .name = "Apk_Frei", .read = Apk_PKeyRead, .del = Apk_PKeyDel, .frei = Apk_PKeyFrei,
    .dwn = &ApkRow::ApkDwn, .dna = &ApkRow::ApkDna,
    .read_failed = {"ApkDnl", "Fehler bei Apk_PKeyRead"},
    .del_failed = {"ApkDnl", "Fehler bei Apk_PKeyUpd"},
    .frei_failed = {"ApkDnl", "Fehler bei Apk_PKeyUpd"},
};
// clang-format on
}  // namespace

// A row that cannot be read again is reported under "Fehler bei Apk_PKeyRead", while both changes
// report under the update's entry.
int32_t Apk_Frei(const ApkRow& row, SqlBatch* batch, RowResult* res) {
  return Dnl_Release(kApkFrei, row, batch, res);
}

namespace {

// The order key, copied into the frame's key buffer of DNL_KEY_SIZE, identifies a row in the
// frame; the production area ApkFbe chooses its destination.
void ApkKey(const ApkRow& row, char (&out)[DNL_KEY_SIZE]) { CopyText(out, row.ApkApk); }
const char* ApkRoute(const ApkRow& row) { return row.ApkFbe; }

// Rows of status 7 or 9 are left as they are.
// clang-format off
const TableRemark<ApkRow> kApkRemark = {
    .name = "Auk_To_Apk", .failure = "Fehelr bei Apk_PKeyDel", .read_failure = "Lesefehler ApkSatz",
    .fetch = [](ApkRow* row, RowResult* res) { return Apk_FetchRange(row, 1, res); },
    .close = [] { return Apk_CloseRange(1); },
    .remark = Apk_PKeyMark,
    .exempt = [](const ApkRow& row) { return row.ApkSts == 9 || row.ApkSts == 7; },
    .key = ApkKey,
};
// clang-format on

}  // namespace

// lower and upper must each hold 13 bytes. The cursor is opened as variant 1, which must match the
// variant that kApkRemark fetches and closes. If the open fails, nothing is re-marked and nothing
// is reported here.
void Auk_To_Apk(const char* marker, char* lower, char* upper) {
  Txt_Copy(lower, 13, "000000000000");
  Txt_Copy(upper, 13, "999999999999");
  if (Apk_OpenRange(lower, upper, 1) != 0) return;
  Dnl_Remark(kApkRemark, marker);
}

namespace {

// clang-format off
const TableDownload<ApkRow> kApk = {
    .name = "Apk_Dnl", .table = "Kvs501Apk",
    .open_failure = "fehlerhafte Apk_OpenDnl", .fetch_failure = "fehlerhafte Apk_FetchDnl",
    .read_failure = "Lesefehler ApkSatz", .send_failure = "Fehler beim Senden von ApkS\xE4tze",
    .stop_at_failure = true, .open = Apk_OpenDnl, .fetch = Apk_FetchDnl, .close = Apk_CloseDnl,
    .format = Apk_DnlSatz, .route = ApkRoute, .key = ApkKey, .release = Apk_Frei,
};
// clang-format on

}  // namespace

// Because kApk sets stop_at_failure, the frame ends the loop at the first row that fails.
int32_t Apk_Dnl(const char* date, const char* time, const char* marker) {
  return Dnl_Run(kApk, date, time, marker);
}
