// The cost-centre download.
#include "download/ksg_dnl.h"

#include <cstdio>

#include "download/frame.h"

// Sets kind and action both to "NEU", takes the table name from the KST body layout and leaves the
// four optional head fields blank; the body comes from that layout. It returns 0 on every row, and
// res is never read.
int32_t Ksg_DnlSatz(DownloadMessage* msg, KsgRow row, RowResult* /*res*/) {
  const RecLayout& body = kRecBodies[REC_KST];
  Dnl_Head(msg, "NEU", "NEU", body.table, nullptr, nullptr, nullptr, nullptr);
  Dnl_BuildBody(msg, body, row);
  return 0;
}

namespace {

// The key is the cost centre and the production area, each cut to 10 characters, so it holds at
// most 21 characters and fits DNL_KEY_SIZE.
void KsgKey(const KsgRow& row, char (&out)[DNL_KEY_SIZE]) {
  snprintf(out, sizeof out, "%.10s/%.10s", row.KsgKst, row.KsgFbe);
}
// Rows are routed by their production area.
const char* KsgRoute(const KsgRow& row) { return row.KsgFbe; }

// The list has no release; the writer reports its own failures.
// clang-format off
const TableDownload<KsgRow> kKsg = {
    .name = "Ksg_Dnl", .table = "Kvs537Ksg",
    .open_failure = "fehlerhafte Ksg_OpenDnl", .fetch_failure = "fehlerhafte Ksg_FetchDnl",
    .read_failure = "Lesefehler KsgSatz", .send_failure = nullptr,
    .policy = DnlPolicy::kSendOnly, .open = Ksg_OpenDnl, .fetch = Ksg_FetchDnl,
    .close = Ksg_CloseDnl, .format = Ksg_DnlSatz, .route = KsgRoute, .key = KsgKey,
    .release = nullptr,
};
// clang-format on

}  // namespace

// The result is whatever Dnl_Run returns for this table's description.
int32_t Ksg_Dnl(const char* date, const char* time, const char* marker) {
  return Dnl_Run(kKsg, date, time, marker);
}
