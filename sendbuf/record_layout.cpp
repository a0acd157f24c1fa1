// Send-buffer record layout: the body tables and the decoder (see
// record_layout.h). One table holds the body fields of every table code,
// each body's formatted line field by field: its table code, offset and
// width with every value within its width, the name velmarkon-show gives the
// field, the conversion, how the value fits its width, and its source in the
// row record; each layout takes the rows of its table code. The row records
// are used here for their field offsets and sizes alone.
#include "sendbuf/record_layout.h"

#include <cstring>

#include "db/apg.h"
#include "db/apk.h"
#include "db/apl.h"
#include "db/app.h"
#include "db/ksg.h"
#include "db/prv.h"
#include "db/ubg.h"
#include "support/cp1252.h"

namespace {

using enum RecConv;
using enum RecFit;

// The letters of the kLetter fields: text[n] for the column's value n.
constexpr char kUbgKnzLetters[] = "SU";   // "U" for 1, else "S"
constexpr char kPrvBerLetters[] = " AM";  // "A" for 1, "M" for 2, else a blank

// A field's source: the column col of the row record Row; a kLetter
// field's column with its letters; a fixed text.
#define COL(Row, col) \
  static_cast<uint16_t>(offsetof(Row, col)), static_cast<uint16_t>(sizeof(Row::col)), nullptr
#define LETTERS(Row, col)                                                             \
  static_cast<uint16_t>(offsetof(Row, col)), static_cast<uint16_t>(sizeof(Row::col)), \
      k##col##Letters
#define TEXT(text) 0, 0, text

// The body fields of every table code, those of one table code together.
// What a line holds between its fields and up to its end (RecLayout::line)
// is blanks. The workplace's cost centre is the one its formatter looks up
// (a KsgKst); the workplace group's is the one the download cursor delivers
// in ApgKst. AplZf3 stands right-aligned in 30 places of which the body
// keeps 23; a UbgTxt of 9 or 10 characters runs over the mark.
constexpr RecField kBodyFields[] = {
    {"KST", 0, 7, "cost centre", kText, kLeftMin, COL(KsgRow, KsgKst)},
    {"KST", 7, 25, "text", kFixed, kLeftMin, TEXT("Kostenstelle")},
    {"APK", 0, 12, "order", kText, kLeft, COL(ApkRow, ApkApk)},
    {"APK", 12, 30, "ApkBz1", kText, kLeft, COL(ApkRow, ApkBz1)},
    {"APK", 42, 30, "ApkBz2", kText, kLeft, COL(ApkRow, ApkBz2)},
    {"APK", 72, 8, "ApkTxt", kText, kLeft, COL(ApkRow, ApkTxt)},
    {"APK", 80, 20, "ApkTnr", kText, kLeft, COL(ApkRow, ApkTnr)},
    {"APK", 100, 30, "ApkTb1", kText, kLeft, COL(ApkRow, ApkTb1)},
    {"APK", 130, 30, "ApkTb2", kText, kLeft, COL(ApkRow, ApkTb2)},
    {"APK", 160, 11, "ApkSme", kNumber, kLeft, COL(ApkRow, ApkSme)},
    {"APK", 171, 3, "ApkMee", kText, kLeft, COL(ApkRow, ApkMee)},
    {"APK", 174, 6, "ApkBgs", kDate, kLeft, COL(ApkRow, ApkBgs)},
    {"APK", 180, 6, "ApkEns", kDate, kLeft, COL(ApkRow, ApkEns)},
    // The operation count: its digits first, blanks after; cut to 5, so
    // that a count below -9999 does not run into the status.
    {"APK", 186, 5, "ApkAfo", kDecimal, kLeft, COL(ApkRow, ApkAfo)},
    {"APK", 191, 1, "ApkSts", kStatus, kLeft, COL(ApkRow, ApkSts)},
    {"APK", 192, 10, "ApkZf1", kText, kLeft, COL(ApkRow, ApkZf1)},
    {"APK", 202, 20, "ApkZf2", kText, kLeft, COL(ApkRow, ApkZf2)},
    {"APK", 222, 30, "ApkZf3", kText, kLeft, COL(ApkRow, ApkZf3)},
    {"APP", 0, 12, "order", kText, kLeft, COL(AppRow, AppApk)},
    {"APP", 12, 5, "operation", kText, kLeft, COL(AppRow, AppApp)},
    {"APP", 17, 30, "AppBz1", kText, kLeft, COL(AppRow, AppBz1)},
    {"APP", 47, 30, "AppBz2", kText, kLeft, COL(AppRow, AppBz2)},
    {"APP", 77, 8, "AppTxt", kText, kLeft, COL(AppRow, AppTxt)},
    {"APP", 85, 10, "AppApg", kText, kLeft, COL(AppRow, AppApg)},
    {"APP", 95, 11, "AppSme", kNumber, kLeft, COL(AppRow, AppSme)},
    {"APP", 106, 3, "AppMee", kText, kLeft, COL(AppRow, AppMee)},
    {"APP", 109, 7, "AppStr", kShortNumber, kLeft, COL(AppRow, AppStr)},
    {"APP", 116, 7, "AppSte", kShortNumber, kLeft, COL(AppRow, AppSte)},
    {"APP", 123, 7, "AppSza", kShortNumber, kLeft, COL(AppRow, AppSza)},
    {"APP", 130, 6, "AppBds", kDate, kLeft, COL(AppRow, AppBdsDate)},
    {"APP", 136, 6, "AppEds", kDate, kLeft, COL(AppRow, AppEdsDate)},
    {"APP", 142, 5, "AppVaf", kText, kLeft, COL(AppRow, AppVaf)},
    {"APP", 147, 5, "AppNaf", kText, kLeft, COL(AppRow, AppNaf)},
    {"APP", 152, 1, "AppSts", kStatus, kLeft, COL(AppRow, AppSts)},
    {"APP", 153, 10, "AppZf1", kText, kLeft, COL(AppRow, AppZf1)},
    {"APP", 163, 20, "AppZf2", kText, kLeft, COL(AppRow, AppZf2)},
    {"APP", 183, 30, "AppZf3", kText, kLeft, COL(AppRow, AppZf3)},
    {"APP", 213, 11, "AppIme", kNumber, kLeft, COL(AppRow, AppIme)},
    {"APP", 224, 11, "AppAme", kNumber, kLeft, COL(AppRow, AppAme)},
    {"MAG", 0, 10, "group", kText, kLeftMin, COL(ApgRow, ApgApg)},
    {"MAG", 10, 30, "ApgBez", kText, kLeftMin, COL(ApgRow, ApgBez)},
    {"MAG", 40, 8, "ApgTxt", kText, kLeft, COL(ApgRow, ApgTxt)},
    {"MAG", 48, 10, "ApgFbe", kText, kLeftMin, COL(ApgRow, ApgFbe)},
    {"MAG", 58, 7, "cost centre", kText, kLeftMin, COL(ApgRow, ApgKst)},
    {"MAG", 75, 10, "ApgZf1", kText, kRightMin, COL(ApgRow, ApgZf1)},
    {"MAG", 85, 20, "ApgZf2", kText, kRightMin, COL(ApgRow, ApgZf2)},
    {"MAG", 105, 30, "ApgZf3", kText, kRightMin, COL(ApgRow, ApgZf3)},
    {"MAS", 0, 10, "workplace", kText, kLeftMin, COL(AplRow, AplApl)},
    {"MAS", 10, 30, "AplBez", kText, kLeftMin, COL(AplRow, AplBez)},
    {"MAS", 40, 8, "AplTxt", kText, kLeft, COL(AplRow, AplTxt)},
    {"MAS", 48, 10, "AplFbe", kText, kLeftMin, COL(AplRow, AplFbe)},
    {"MAS", 58, 7, "cost centre", kGiven, kLeftMin, COL(KsgRow, KsgKst)},
    {"MAS", 65, 10, "AplApg", kText, kLeftMin, COL(AplRow, AplApg)},
    {"MAS", 95, 5, "AplApr", kDecimal, kRightMin, COL(AplRow, AplApr)},
    {"MAS", 100, 1, "AplSts", kDecimal, kRightMin, COL(AplRow, AplSts)},
    {"MAS", 101, 10, "AplZf1", kText, kRightMin, COL(AplRow, AplZf1)},
    {"MAS", 111, 20, "AplZf2", kText, kRightMin, COL(AplRow, AplZf2)},
    {"MAS", 131, 30, "AplZf3", kText, kRightMin, COL(AplRow, AplZf3)},
    {"UBG", 0, 1, "kind", kLetter, kLeftMin, LETTERS(UbgRow, UbgKnz)},
    {"UBG", 1, 4, "reason", kText, kLeftMin, COL(UbgRow, UbgUbg)},
    {"UBG", 5, 30, "UbgBez", kText, kLeftMin, COL(UbgRow, UbgBez)},
    {"UBG", 35, 30, "UbgBez", kText, kLeftMin, COL(UbgRow, UbgBez)},
    {"UBG", 65, 8, "UbgTxt", kText, kRightMin, COL(UbgRow, UbgTxt)},
    {"PNR", 0, 8, "personnel no.", kText, kLeftMin, COL(PrvRow, PrvPnr)},
    {"PNR", 8, 7, "cost centre", kText, kLeftMin, COL(PrvRow, PrvKst)},
    {"PNR", 15, 1, "code", kLetter, kLeftMin, LETTERS(PrvRow, PrvBer)},
    {"AWN", 0, 8, "PrvAwn", kText, kLeftMin, COL(PrvRow, PrvAwn)},
    {"AWN", 8, 8, "personnel no.", kText, kLeftMin, COL(PrvRow, PrvPnr)},
};

constexpr int kBodyFieldCount = static_cast<int>(sizeof kBodyFields / sizeof kBodyFields[0]);

constexpr bool SameCode(const char* a, const char* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The layout of table code t over its rows of kBodyFields, which follow
// each other.
constexpr RecLayout Body(const char* t, const char* what, size_t row_size, int16_t line,
                         int16_t keep, int16_t mark, bool open = false) {
  int first = 0;
  while (first < kBodyFieldCount && !SameCode(kBodyFields[first].table, t)) ++first;
  int count = 0;
  while (first + count < kBodyFieldCount && SameCode(kBodyFields[first + count].table, t)) ++count;
  return {t,    what, kBodyFields + first, count, static_cast<uint16_t>(row_size), line, keep,
          mark, open};
}

}  // namespace

// line, keep, mark: see record_layout.h. With every value within its width
// the group's line has 135 characters and ends before the mark: its record
// shows no "X". The operation's body runs on in blanks after the mark.
constinit const RecLayout kRecBodies[REC_BODIES] = {
    Body("KST", "cost centre", sizeof(KsgRow), 37, 182, 37),
    Body("APK", "order header", sizeof(ApkRow), 252, 252, 252),
    Body("APP", "order operation", sizeof(AppRow), 246, 246, 246, true),
    Body("MAG", "workplace group", sizeof(ApgRow), 135, 136, 136),
    Body("MAS", "workplace", sizeof(AplRow), 161, 154, 154),
    Body("UBG", "interruption reason", sizeof(UbgRow), 73, 182, 73),
    Body("PNR", "personnel", sizeof(PrvRow), 16, 182, 16),
    Body("AWN", "personnel's leave", sizeof(PrvRow), 16, 182, 16),
};

namespace {

// Adds the field at record offset `at` to out, clipped to the input.
void Add(RecDecoded* out, const char* data, size_t len, int at, int width, const char* name) {
  if (out->count >= REC_MAX_VALUES) return;
  RecValue& v = out->values[out->count++];
  v.name = name;
  v.offset = at;
  v.width = width;
  const size_t start = static_cast<size_t>(at);
  const size_t end = start + static_cast<size_t>(width);
  v.have = start >= len ? 0 : static_cast<int>((end <= len ? end : len) - start);
  v.text = v.have > 0 ? data + start : nullptr;
}

// A body field of layout l as far as the body keeps it.
void AddKept(RecDecoded* out, const char* data, size_t len, const RecLayout& l, int offset,
             int width, const char* name) {
  if (offset >= l.keep) return;
  if (offset + width > l.keep) width = l.keep - offset;
  Add(out, data, len, REC_BODY_OFFSET + offset, width, name);
}

// The body fields of layout l and the blanks between them, as far as the
// body keeps them, and its end mark unless a line with every value within
// its width ends before it (the NUL there hides the mark).
void AddBody(RecDecoded* out, const char* data, size_t len, const RecLayout& l) {
  int at = 0;  // where the field before ends
  for (int i = 0; i <= l.count; ++i) {
    const int next = i < l.count ? l.fields[i].offset : l.line;
    if (next > at) AddKept(out, data, len, l, at, next - at, "blanks");
    if (i == l.count) break;
    const RecField& f = l.fields[i];
    AddKept(out, data, len, l, f.offset, f.width, f.name);
    at = f.offset + f.width;
  }
  if (l.line >= l.keep || l.mark <= l.line)
    Add(out, data, len, REC_BODY_OFFSET + l.mark, 1, "end mark");
}

}  // namespace

const RecLayout* Rec_Layouts(int* count) {
  *count = REC_BODIES;
  return kRecBodies;
}

const RecLayout* Rec_FindLayout(const char* table) {
  for (const RecLayout& l : kRecBodies)
    if (memcmp(table, l.table, 3) == 0) return &l;
  return nullptr;
}

int32_t Rec_Decode(const char* data, size_t len, RecDecoded* out) {
  out->layout = nullptr;
  out->count = 0;
  if (data == nullptr) len = 0;
  for (const RecHeaderField& h : kRecHeader) Add(out, data, len, h.offset, h.width, h.name);
  // The table code decides the body's layout, when it is all there.
  if (len >= REC_TABLE_OFFSET + 3) out->layout = Rec_FindLayout(data + REC_TABLE_OFFSET);
  if (out->layout != nullptr)
    AddBody(out, data, len, *out->layout);
  else
    Add(out, data, len, REC_BODY_OFFSET, REC_BODY_WIDTH, "body");
  Add(out, data, len, REC_END_OFFSET, 1, "end");
  Add(out, data, len, REC_END_OFFSET + 1, 2, "line end");
  if (len < static_cast<size_t>(REC_LEN)) return REC_SHORT;
  return memcmp(data + REC_END_OFFSET, kRecEnd, REC_LEN - REC_END_OFFSET) == 0 ? REC_OK
                                                                               : REC_NO_END;
}

size_t Rec_ValueText(const RecValue& value, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  char text[REC_BODY_WIDTH + 1];
  int n = value.have < REC_BODY_WIDTH ? value.have : REC_BODY_WIDTH;
  if (n < 0 || value.text == nullptr) n = 0;
  for (int i = 0; i < n; ++i) text[i] = value.text[i] == '\0' ? '.' : value.text[i];
  text[n] = '\0';
  return Cp1252_ToUtf8(text, out, size);
}
