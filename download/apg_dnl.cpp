// Workplace group download: body formatter, release and re-marking, and the
// group table's place in the download frame.
#include "download/apg_dnl.h"

#include <cstring>

#include "download/frame.h"
#include "download/release.h"
#include "download/remark.h"
#include "support/msg.h"
#include "support/text.h"

namespace {

void ApgKey(const ApgRow& row, char (&out)[DNL_KEY_SIZE]) { CopyText(out, row.ApgApg); }
const char* ApgRoute(const ApgRow& row) { return row.ApgFbe; }

// clang-format off
const TableDownload<ApgRow> kApg = {
    .name = "Apg_Dnl", .table = "Kvs530Apg",
    .open_failure = "fehlerhafter Apg_OpenDnl", .fetch_failure = "fehlerhafter Apg_FetchDnl",
    .read_failure = "Lesefehler ApgSatz", .send_failure = "Fehler beim Senden von ApgS\xE4tze",
    .open = Apg_OpenDnl, .fetch = Apg_FetchDnl, .close = Apg_CloseDnl, .format = Apg_DnlSatz,
    .route = ApgRoute, .key = ApgKey, .release = Apg_Frei, .rows_repeat = true,
    .rows_unfetchable = true,
};
// clang-format on

}  // namespace

int32_t Apg_Dnl(const char* date, const char* time, const char* marker) {
  return Dnl_Run(kApg, date, time, marker);
}

int32_t Apg_DnlSatz(DownloadMessage* msg, ApgRow row, RowResult* /*res*/) {
  const RecLayout& body = kRecBodies[REC_MAG];
  Dnl_Head(msg, "NEU", row.ApgDna, body.table, nullptr, nullptr, nullptr, row.ApgApg);
  Dnl_BuildBody(msg, body, row);
  return 0;
}

namespace {
// clang-format off
const TableRelease<ApgRow> kApgFrei = {
    .name = "Apg_Frei", .read = Apg_PKeyRead, .del = Apg_PKeyDel, .frei = Apg_PKeyFrei,
    .dwn = &ApgRow::ApgDwn, .dna = &ApgRow::ApgDna,
    // The row is read again only to tell why a change failed; where it
    // cannot be, the entry is the un-marking's, which would find no row.
    .read_failed = {"ApgDnl", "Fehler bei Apg_PKeyUpd"},
    .del_failed = {"Apg_Frei", "Fehler bei Apg_PKeyDel"},
    .frei_failed = {"ApgDnl", "Fehler bei Apg_PKeyUpd"},
};
// clang-format on
}  // namespace

int32_t Apg_Frei(const ApgRow& row, SqlBatch* batch, RowResult* res) {
  return Dnl_Release(kApgFrei, row, batch, res);
}

namespace {

// clang-format off
const TableRemark<ApgRow> kApgRemark = {
    .name = "Apg_Sel", .failure = "Fehelr bei Apg_PKeyDel", .read_failure = "Lesefehler ApgSatz",
    .fetch = Apg_FetchRange, .close = Apg_CloseRange, .remark = Apg_PKeyMark, .key = ApgKey,
};
// clang-format on

}  // namespace

void Apg_Sel(const char* marker, char* from, char* to) {
  memcpy(from, "0000000000", 11);
  memcpy(to, "9999999999", 11);
  if (Apg_OpenRange(from, to) != 0) return;
  Dnl_Remark(kApgRemark, marker);
}
