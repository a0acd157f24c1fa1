// The release of a row whose records were written: what every table's
// release shares (see release.h).
#include "download/release.h"

#include "support/say.h"
#include "support/text.h"

namespace {

// The keys a download released lately, where its cursor may deliver a row
// again (its copies come close together: the cursor orders by production
// area, and a row's copies share its area): a fixed table, one key per slot
// by the key's hash, a later key taking an earlier one's place. Its room
// does not grow with the rows; a copy whose key was pushed out is taken for
// a row another program released (one log entry too many, nothing lost).
constexpr size_t kReleasedSlots = 16384;
char (*g_released)[DNL_KEY_SIZE] = nullptr;
bool g_keep_keys = false;
bool g_released_before = false;  // the release under way: its row's key is known

char* Slot(const char* key) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char* p = key; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
  return g_released[h % kReleasedSlots];
}

}  // namespace

void Dnl_KeysBegin(bool keep) {
  g_keep_keys = keep;
  g_released_before = false;
  if (!keep) return;
  if (!g_released) g_released = new char[kReleasedSlots][DNL_KEY_SIZE];  // once per process
  for (size_t i = 0; i < kReleasedSlots; ++i) g_released[i][0] = '\0';
}

void Dnl_ReleaseOf(const char* key) {
  g_released_before = g_keep_keys && strcmp(Slot(key), key) == 0;
}

bool Dnl_ReleasedBefore() { return g_released_before; }

void Dnl_Released(const char* key) {
  if (g_keep_keys) Txt_Copy(Slot(key), DNL_KEY_SIZE, key);
}

int32_t Dnl_AsSent(const char* fn, const char* now_dwn, const char* now_dna, const char* sent_dwn,
                   const char* sent_dna) {
  if (strcmp(now_dwn, sent_dwn) == 0 && strcmp(now_dna, sent_dna) == 0) return -1;
  if (now_dwn[0] == '\0') {
    // Another program emptied its marks after it was fetched (or this
    // download did, for an earlier copy of the row): its record went all
    // the same, but this release released nothing.
    if (!g_released_before) Msg_Report(fn, "Zeile bereits freigegeben", SQL_NOTFOUND);
    return DNL_RELEASED_ELSEWHERE;
  }
  return Dnl_LeftMarked(fn, 0);
}

void Dnl_ReleaseRefused(const char* fn, const char* message, int32_t code) {
  Msg_Report(fn, message, code);
  char why[200];
  Say_Cause("its release failed (%s): %s", message, Sql_Explain(code, why, sizeof why));
}

int32_t Dnl_LeftMarked(const char* fn, int32_t code) {
  // Marked again since it was sent: its newer content goes with the next run.
  Msg_Report(fn, "Zeile geaendert, bleibt markiert", code);
  return DNL_LEFT_MARKED;
}
