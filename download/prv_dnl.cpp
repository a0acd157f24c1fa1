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

// Two records a row: the row is released only when both were written, and
// the release's failures are its own (logged by it) and do not count as the
// row's.
const TableDownload<PrvRow> kPrv = {
    .name = "Prv_Dnl", .table = "Kvs510Prv",
    .open_failure = "fehlerhafte Pvr_OpenDnl", .fetch_failure = "fehlerhafte Prv_FetchDnl",
    .read_failure = "Lesefehler PrvSatz", .send_failure = "Fehler beim Senden von PrvS\xE4tze",
    DNL_FUNCTIONS(Prv), .release = Prv_Frei, .release_ignored = true, .second = Prv_AwnSatz,
};

}  // namespace

int32_t Prv_Dnl(const char* date, const char* time, const char* marker) {
  return Dnl_Run(kPrv, date, time, marker);
}

int32_t Prv_DnlSatz(DownloadMessage* msg, PrvRow row) {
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
const TableRelease<PrvRow> kPrvFrei = {
    .name = "Prv_Frei", .read = Prv_PKeyReadk, DNL_RELEASE_OF(Prv),
    .read_failed = {"PrvDnl", "Fehler bei Prv_PKeyReadk"},
    .del_failed = {"Prv_Frei", "Fehler bei Prv_PKeyDel"},
    .frei_failed = {"PrvDnl", "Fehler bei Prv_PKeyUpd"},
    .kept = [](const PrvRow& now) { return now.PrvAwa != 3; },
    .withdraw = Prv_PKeyLoe,
};
}  // namespace

int32_t Prv_Frei(const PrvRow& row, SqlBatch* batch) { return Dnl_Release(kPrvFrei, row, batch); }

namespace {

const TableRemark<PrvRow> kPrvRemark = {
    .name = "Prv_Sel", .failure = "Fehelr bei Prv_PKeyDel", .read_failure = "Lesefehler PrvSatz",
    DNL_REMARK_OF(Prv), .key = PrvKey,
};

}  // namespace

void Prv_Sel(const char* marker, char* from, char* to) {
  // The request's range is not used: every valid person is marked again.
  snprintf(from, 9, "%s", "00000000");
  snprintf(to, 9, "%s", "99999999");
  if (Prv_OpenRange(from, to) != 0) return;
  Dnl_Remark(kPrvRemark, marker);
}
