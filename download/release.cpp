// The release of a row whose records were written: what every table's
// release shares (see release.h).
#include "download/release.h"

#include "support/say.h"
#include "support/text.h"

namespace {

// The keys a download fetched lately, where its cursor may deliver a row
// again (its copies come close together: the cursor orders by production
// area, and a row's copies share its area), each with whether it was
// released: a fixed table, one key per slot by the key's hash, a later key
// taking an earlier one's place. Its room does not grow with the rows; a
// copy whose key was pushed out is taken for a row another program
// released (one log entry too many, one row counted twice, nothing lost).
constexpr size_t kKeySlots = 16384;
struct KeySlot {
  char key[DNL_KEY_SIZE];
  bool released;
};
KeySlot* g_slots = nullptr;
bool g_keep_keys = false;

KeySlot* Slot(const char* key) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char* p = key; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
  return &g_slots[h % kKeySlots];
}

}  // namespace

void Dnl_KeysBegin(bool keep) {
  g_keep_keys = keep;
  if (!keep) return;
  if (!g_slots) g_slots = new KeySlot[kKeySlots];  // once per process
  for (size_t i = 0; i < kKeySlots; ++i) g_slots[i] = KeySlot{};
}

bool Dnl_Repeats(const char* key) {
  if (!g_keep_keys) return false;
  KeySlot* s = Slot(key);
  if (strcmp(s->key, key) == 0) return true;
  Txt_Copy(s->key, DNL_KEY_SIZE, key);
  s->released = false;
  return false;
}

bool Dnl_WasReleased(const char* key) {
  const KeySlot* s = g_keep_keys ? Slot(key) : nullptr;
  return s && s->released && strcmp(s->key, key) == 0;
}

void Dnl_Released(const char* key) {
  if (!g_keep_keys) return;
  KeySlot* s = Slot(key);
  Txt_Copy(s->key, DNL_KEY_SIZE, key);
  s->released = true;
}

int32_t Dnl_AsSent(const char* fn, const char* now_dwn, const char* now_dna, const char* sent_dwn,
                   const char* sent_dna, const RowResult* res) {
  if (strcmp(now_dwn, sent_dwn) == 0 && strcmp(now_dna, sent_dna) == 0) return -1;
  if (now_dwn[0] == '\0') {
    // Another program emptied its marks after it was fetched (or this
    // download did, for an earlier copy of the row): its record went all
    // the same, but this release released nothing.
    if (!(res && res->released_before)) Msg_Report(fn, "Zeile bereits freigegeben", SQL_NOTFOUND);
    return DNL_RELEASED_ELSEWHERE;
  }
  return Dnl_LeftMarked(fn, 0);
}

void Dnl_ReleaseRefused(const char* fn, const char* message, int32_t code, RowResult* res) {
  Msg_Report(fn, message, code);
  char why[200];
  Res_Cause(res, "its release failed (%s): %s", message, Sql_Explain(code, why, sizeof why));
}

int32_t Dnl_LeftMarked(const char* fn, int32_t code) {
  // Marked again since it was sent: its newer content goes with the next run.
  Msg_Report(fn, "Zeile geaendert, bleibt markiert", code);
  return DNL_LEFT_MARKED;
}
