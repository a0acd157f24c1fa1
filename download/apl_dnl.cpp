// Workplace download: body formatter (with the group's cost centre), release
// and re-marking, and the workplace table's place in the download frame.
#include "download/apl_dnl.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "db/ksg.h"
#include "download/frame.h"
#include "download/release.h"
#include "download/remark.h"
#include "support/msg.h"
#include "support/platform.h"
#include "support/say.h"
#include "support/text.h"

namespace {

void AplKey(const AplRow& row, char (&out)[DNL_KEY_SIZE]) { CopyText(out, row.AplApl); }
const char* AplRoute(const AplRow& row) { return row.AplFbe; }

// The cost centres a workplace download has looked up, by group: the
// workplaces of a group share it, so each group is read once per download
// (as the terminal configuration is), not once per workplace. Only answers
// about the data are kept (found, none, several); a failed read is not.
struct KstSlot {
  bool used;
  char apg[11];
  int32_t rc;
  char kst[11];
};
KstSlot g_kst[256];
bool g_kst_on = false;  // only inside a workplace download

unsigned Slot(const char* apg) {
  unsigned h = 2166136261u;
  for (const char* p = apg; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h % (sizeof g_kst / sizeof g_kst[0]);
}

int32_t GroupKst(KsgRow* ksg) {
  KstSlot* slot = g_kst_on ? &g_kst[Slot(ksg->KsgApg)] : nullptr;
  if (slot && slot->used && strcmp(slot->apg, ksg->KsgApg) == 0) {
    CopyText(ksg->KsgKst, slot->kst);
    return slot->rc;
  }
  int32_t rc = Ksg_ApgRead(ksg);
  if (slot && (rc == 0 || rc == SQL_NOTFOUND || rc == SQL_TOO_MANY_ROWS)) {
    slot->used = true;
    CopyText(slot->apg, ksg->KsgApg);
    slot->rc = rc;
    CopyText(slot->kst, ksg->KsgKst);
  }
  return rc;
}

// clang-format off
const TableDownload<AplRow> kApl = {
    .name = "Apl_Dnl", .table = "Kvs531Apl",
    .open_failure = "fehlerhafte Apl_OpenDnl", .fetch_failure = "fehlerhafte Apl_FetchDnl",
    .read_failure = "Lesefehler AplSatz", .send_failure = "Fehler beim Senden von AplS\xE4tze",
    .open = Apl_OpenDnl, .fetch = Apl_FetchDnl, .close = Apl_CloseDnl, .format = Apl_DnlSatz,
    .route = AplRoute, .key = AplKey, .release = Apl_Frei,
};
// clang-format on

}  // namespace

int32_t Apl_Dnl(const char* date, const char* time, const char* marker) {
  memset(g_kst, 0, sizeof g_kst);
  g_kst_on = true;
  int32_t rc = Dnl_Run(kApl, date, time, marker);
  g_kst_on = false;
  return rc;
}

int32_t Apl_DnlSatz(DownloadMessage* msg, AplRow row, RowResult* res) {
  EndTexts(row.AplApg);  // the row is a copy: the group printed below ends in its field
  // The cost centre valid today for the workplace's group; without exactly
  // one such assignment the workplace is not sent.
  KsgRow ksg;
  memset(&ksg, ' ', sizeof ksg);
  CopyText(ksg.KsgApg, row.AplApg);
  int32_t rc = GroupKst(&ksg);
  if (rc != 0) {
    char today[16], why[200];
    struct tm tm;
    Plat_LocalTime(Plat_Now(), &tm);
    if (strftime(today, sizeof today, "%Y-%m-%d", &tm) == 0) CopyText(today, "today");
    if (rc == SQL_NOTFOUND || rc == SQL_TOO_MANY_ROWS)
      Res_Cause(res, "workplace group %s has %s cost centre valid on %s (Kvs537Ksg)", row.AplApg,
                rc == SQL_NOTFOUND ? "no" : "more than one", today);
    else
      Res_Cause(res, "the cost centre of workplace group %s (Kvs537Ksg) cannot be read: %s",
                row.AplApg, Sql_Explain(rc, why, sizeof why));
    return rc;
  }
  const RecLayout& body = kRecBodies[REC_MAS];
  Dnl_Head(msg, "NEU", row.AplDna, body.table, nullptr, nullptr, nullptr, row.AplApg);
  Dnl_BuildBody(msg, body, row, ksg.KsgKst);
  return 0;
}

namespace {
// clang-format off
const TableRelease<AplRow> kAplFrei = {
    .name = "Apl_Frei", .read = Apl_PKeyRead, .del = Apl_PKeyDel, .frei = Apl_PKeyFrei,
    .dwn = &AplRow::AplDwn, .dna = &AplRow::AplDna,
    // The row is read again only to tell why a change failed; where it
    // cannot be, the entry is the un-marking's, which would find no row.
    .read_failed = {"AplDnl", "Fehler bei Apl_PKeyUpd"},
    .del_failed = {"Apl_Frei", "Fehler bei Apl_PKeyDel"},
    .frei_failed = {"AplDnl", "Fehler bei Apl_PKeyUpd"},
};
// clang-format on
}  // namespace

int32_t Apl_Frei(const AplRow& row, SqlBatch* batch, RowResult* res) {
  return Dnl_Release(kAplFrei, row, batch, res);
}

namespace {

// clang-format off
const TableRemark<AplRow> kAplRemark = {
    .name = "Apl_Sel", .failure = "Fehelr bei Apl_PKeyUpd", .read_failure = "Lesefehler AplSatz",
    .fetch = Apl_FetchRange, .close = Apl_CloseRange, .remark = Apl_PKeyMark, .key = AplKey,
};
// clang-format on

}  // namespace

void Apl_Sel(const char* marker, char* from, char* to) {
  memcpy(from, "0000000000", 11);
  memcpy(to, "9999999999", 11);
  if (Apl_OpenRange(from, to) != 0) return;
  Dnl_Remark(kAplRemark, marker);
}
