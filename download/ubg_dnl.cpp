// Interruption reason download: body formatter, release and re-marking of
// Kvs521Ubg, run by the table download frame.
#include "download/ubg_dnl.h"

#include <cstdio>
#include <cstring>

#include "download/frame.h"
#include "download/release.h"
#include "download/remark.h"
#include "support/msg.h"
#include "support/text.h"

namespace {

void UbgKey(const UbgRow& row, char (&out)[DNL_KEY_SIZE]) { CopyText(out, row.UbgUbg); }
const char* UbgRoute(const UbgRow& row) { return row.UbgFbe; }

// clang-format off
const TableDownload<UbgRow> kUbg = {
    .name = "Ubg_Dnl", .table = "Kvs521Ubg",
    .open_failure = "fehlerhafte Ubg_OpenDnl", .fetch_failure = "fehlerhafte Ubg_FetchDnl",
    .read_failure = "Lesefehler UbgSatz", .send_failure = "Fehler beim Senden von UbgS\xE4tze",
    .open = Ubg_OpenDnl, .fetch = Ubg_FetchDnl, .close = Ubg_CloseDnl, .format = Ubg_DnlSatz,
    .route = UbgRoute, .key = UbgKey, .release = Ubg_Frei,
};
// clang-format on

}  // namespace

int32_t Ubg_Dnl(const char* date, const char* time, const char* marker) {
  return Dnl_Run(kUbg, date, time, marker);
}

int32_t Ubg_DnlSatz(DownloadMessage* msg, UbgRow row, RowResult* /*res*/) {
  const RecLayout& body = kRecBodies[REC_UBG];
  Dnl_Head(msg, "NEU", row.UbgDna, body.table, nullptr, nullptr, nullptr, nullptr);
  Dnl_BuildBody(msg, body, row);
  return 0;
}

namespace {
// clang-format off
const TableRelease<UbgRow> kUbgFrei = {
    .name = "Ubg_Frei", .read = Ubg_PKeyRead, .del = Ubg_PKeyDel, .frei = Ubg_PKeyFrei,
    .dwn = &UbgRow::UbgDwn, .dna = &UbgRow::UbgDna,
    // The row is read again only to tell why a change failed; where it
    // cannot be, the entry is the un-marking's, which would find no row.
    .read_failed = {"UbgDnl", "Fehler bei Ubg_PKeyUpd"},
    .del_failed = {"Ubg_Frei", "Fehler bei Ubg_PKeyDel"},
    .frei_failed = {"UbgDnl", "Fehler bei Ubg_PKeyUpd"},
};
// clang-format on
}  // namespace

int32_t Ubg_Frei(const UbgRow& row, SqlBatch* batch, RowResult* res) {
  return Dnl_Release(kUbgFrei, row, batch, res);
}

namespace {

// clang-format off
const TableRemark<UbgRow> kUbgRemark = {
    .name = "Ubg_Sel", .failure = "Fehelr bei Ubg_PKeyDel", .read_failure = "Lesefehler UbgSatz",
    .fetch = Ubg_FetchRange, .close = Ubg_CloseRange, .remark = Ubg_PKeyMark, .key = UbgKey,
};
// clang-format on

}  // namespace

void Ubg_Sel(const char* marker, char* from, char* to) {
  // The request's range is not used: every reason is marked again.
  snprintf(from, 6, "%s", "00000");
  snprintf(to, 6, "%s", "99999");
  if (Ubg_OpenRange(from, to) != 0) return;
  Dnl_Remark(kUbgRemark, marker);
}
