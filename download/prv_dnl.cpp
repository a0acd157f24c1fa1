// Personnel download: the two body formatters, the release and the
// re-marking of Kvs510Prv, run by the table download frame.
#include "download/prv_dnl.h"

#include <cstdio>
#include <cstring>

#include "download/frame.h"
#include "download/release.h"
#include "download/remark.h"
#include "support/msg.h"
#include "support/text.h"

namespace {

void PrvKey(const PrvRow& row, char (&out)[DNL_KEY_SIZE]) { CopyText(out, row.PrvPnr); }
const char* PrvRoute(const PrvRow& row) { return row.PrvFbe; }

// Two records a row: the row is released only when both were written, and
// the release's failures are its own (logged by it) and do not count as the
// row's.
// clang-format off
const TableDownload<PrvRow> kPrv = {
    .name = "Prv_Dnl", .table = "Kvs510Prv",
    .open_failure = "fehlerhafte Pvr_OpenDnl", .fetch_failure = "fehlerhafte Prv_FetchDnl",
    .read_failure = "Lesefehler PrvSatz", .send_failure = "Fehler beim Senden von PrvS\xE4tze",
    .open = Prv_OpenDnl, .fetch = Prv_FetchDnl, .close = Prv_CloseDnl, .format = Prv_DnlSatz,
    .route = PrvRoute, .key = PrvKey, .release = Prv_Frei, .release_ignored = true,
    .second = Prv_AwnSatz,
};
// clang-format on

}  // namespace

int32_t Prv_Dnl(const char* date, const char* time, const char* marker) {
  return Dnl_Run(kPrv, date, time, marker);
}

int32_t Prv_DnlSatz(DownloadMessage* msg, PrvRow row, RowResult* /*res*/) {
  const bool gone = strcmp(row.PrvDna, "LOE") == 0 && row.PrvAwa == 3;
  const RecLayout& body = kRecBodies[REC_PNR];
  Dnl_Head(msg, "NEU", gone ? "LOE" : "AEN", body.table, row.PrvPnr, nullptr, nullptr, nullptr);
  Dnl_BuildBody(msg, body, row);
  return 0;
}

int32_t Prv_AwnSatz(DownloadMessage* msg, PrvRow row) {
  const RecLayout& body = kRecBodies[REC_AWN];
  Dnl_Head(msg, "NEU", row.PrvDna, body.table, row.PrvPnr, nullptr, nullptr, nullptr);
  Dnl_BuildBody(msg, body, row);
  return 0;
}

// "LOE" deletes the person only with PrvAwa 3 (as stored now); any other
// "LOE" withdraws a leave: its columns and the validity dates are emptied,
// the person stays.
namespace {
// clang-format off
const TableRelease<PrvRow> kPrvFrei = {
    .name = "Prv_Frei", .read = Prv_PKeyReadk, .del = Prv_PKeyDel, .frei = Prv_PKeyFrei,
    .dwn = &PrvRow::PrvDwn, .dna = &PrvRow::PrvDna,
    .read_failed = {"PrvDnl", "Fehler bei Prv_PKeyReadk"},
    .del_failed = {"Prv_Frei", "Fehler bei Prv_PKeyDel"},
    .frei_failed = {"PrvDnl", "Fehler bei Prv_PKeyUpd"},
    .kept = [](const PrvRow& now) { return now.PrvAwa != 3; },
    .withdraw = Prv_PKeyLoe,
};
// clang-format on
}  // namespace

int32_t Prv_Frei(const PrvRow& row, SqlBatch* batch, RowResult* res) {
  return Dnl_Release(kPrvFrei, row, batch, res);
}

namespace {

// clang-format off
const TableRemark<PrvRow> kPrvRemark = {
    .name = "Prv_Sel", .failure = "Fehelr bei Prv_PKeyDel", .read_failure = "Lesefehler PrvSatz",
    .fetch = Prv_FetchRange, .close = Prv_CloseRange, .remark = Prv_PKeyMark, .key = PrvKey,
};
// clang-format on

}  // namespace

void Prv_Sel(const char* marker, char* from, char* to) {
  // The request's range is not used: every valid person is marked again.
  snprintf(from, 9, "%s", "00000000");
  snprintf(to, 9, "%s", "99999999");
  if (Prv_OpenRange(from, to) != 0) return;
  Dnl_Remark(kPrvRemark, marker);
}
