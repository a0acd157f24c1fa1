// The message a table download fills for one row (see message.h).
#include "download/message.h"

#include <cstdio>
#include <cstring>

#include "download/order_body.h"
#include "support/text.h"

namespace {

// A nullptr source fills N-1 blanks and ends with a NUL, so a char[6] field gets five blanks.
template <size_t N>
void Field(char (&dst)[N], const char* src) {
  if (src) {
    CopyText(dst, src);
  } else {
    memset(dst, ' ', N - 1);
    dst[N - 1] = '\0';
  }
}

}  // namespace

// Zeroing the whole message first leaves every field that no later step sets as NUL bytes.
void Dnl_Begin(DownloadMessage* msg, const char* date, const char* time, const char* marker,
               int32_t seq) {
  memset(msg, 0, sizeof *msg);
  CopyText(msg->date, date);
  CopyText(msg->time, time);
  CopyText(msg->marker, marker);
  msg->seq = seq;
}

// bde is always "BDE  ", and field15 is cleared to zeros whatever was in it.
void Dnl_Head(DownloadMessage* msg, const char* kind, const char* action, const char* table,
              const char* field8, const char* key, const char* field5, const char* field10) {
  CopyText(msg->kind, kind);
  CopyText(msg->bde, "BDE  ");
  CopyText(msg->action, action);
  CopyText(msg->table, table);
  Field(msg->field8, field8);
  Field(msg->key, key);
  Field(msg->field5, field5);
  Field(msg->field10, field10);
  memset(msg->field15, 0, sizeof msg->field15);
}

// Only the first 256 bytes are copied from area, so any body bytes past them stay blank.
void Dnl_Body(DownloadMessage* msg, const char area[256]) {
  memset(msg->body, ' ', sizeof msg->body);
  memcpy(msg->body, area, 256);
}

namespace {

// memcpy reads the value from row bytes that need not be aligned for int32_t.
int32_t IntAt(const char* p) {
  int32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

double RealAt(const char* p) {
  double v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The value of field f from its source src (nullptr: none) or the given
// text: *n characters at the pointer returned (in scratch for a
// conversion).
const char* Value(const RecField& f, const char* src, const char* given, char (&scratch)[48],
                  size_t* n) {
  *n = 0;
  // Numeric conversions apply only when the field's size matches the type read; otherwise they
  // give no characters (n stays 0).
  const bool number = src != nullptr && f.size == sizeof(double);
  const bool integer = src != nullptr && f.size == sizeof(int32_t);
  switch (f.conv) {
    case RecConv::kText:
      // A text field reads at most size-1 characters and stops at a NUL, so a field of size 11
      // gives up to 10 characters.
      if (src == nullptr || f.size == 0) return "";
      *n = strnlen(src, f.size - 1u);
      return src;
    case RecConv::kNumber:
      *n = number ? Ord_Number(scratch, RealAt(src)) : 0;
      return scratch;
    case RecConv::kShortNumber:
      *n = number ? Ord_ShortNumber(scratch, RealAt(src)) : 0;
      return scratch;
    case RecConv::kDate: {
      char date[9] = "";  // an empty date gives blanks
      // The copy is bounded by the 9-byte date buffer whatever the field's size.
      if (src != nullptr) Txt_Copy(date, f.size < sizeof date ? f.size : sizeof date, src);
      *n = Ord_Date(scratch, date);
      return scratch;
    }
    case RecConv::kStatus:
      *n = integer ? Ord_Status(scratch, IntAt(src)) : 0;
      return scratch;
    case RecConv::kDecimal: {
      if (!integer) return "";
      const int k = snprintf(scratch, sizeof scratch, "%d", static_cast<int>(IntAt(src)));
      *n = k > 0 ? static_cast<size_t>(k) : 0;
      return scratch;
    }
    case RecConv::kLetter: {
      const size_t letters = f.text != nullptr ? strlen(f.text) : 0;
      if (!integer || letters == 0) return "";
      const int32_t v = IntAt(src);
      // Values 1 to letters-1 index into the text; 0, negative or too large values take the first
      // letter. With text "ABC", v=2 gives 'C' and v=5 gives 'A'.
      scratch[0] = v >= 1 && static_cast<size_t>(v) < letters ? f.text[v] : f.text[0];
      *n = 1;
      return scratch;
    }
    case RecConv::kFixed:
      if (f.text == nullptr) return "";
      *n = strlen(f.text);
      return f.text;
    case RecConv::kGiven:
      if (given == nullptr || f.size == 0) return "";
      *n = strnlen(given, f.size - 1u);
      return given;
  }
  // Reached only for a conv value outside the enum's cases.
  return "";
}

}  // namespace

void Dnl_BuildBody(DownloadMessage* msg, const RecLayout& layout, const void* row, size_t row_size,
                   const char* given) {
  char area[REC_AREA];
  memset(area, ' ', sizeof area);
  // When the size differs from the layout's, base stays null, so every field taken from the row is
  // empty.
  const char* base = row_size == layout.row_size ? static_cast<const char*>(row) : nullptr;
  // Only the area before keep takes the line; its last byte never does.
  const size_t keep = static_cast<size_t>(layout.keep <= 0         ? 0
                                          : layout.keep < REC_AREA ? layout.keep
                                                                   : REC_AREA - 1);
  size_t shift = 0;  // how far the longer values before a field moved it
  for (int i = 0; i < layout.count; ++i) {
    const RecField& f = layout.fields[i];
    // A field whose bytes would run past the end of the row gets no source.
    const char* src = base != nullptr && size_t{f.at} + f.size <= row_size ? base + f.at : nullptr;
    char scratch[48];
    size_t n;
    const char* value = Value(f, src, given, scratch, &n);
    const size_t width = f.width > 0 ? static_cast<size_t>(f.width) : 0;
    const bool whole = f.fit == RecFit::kLeftMin || f.fit == RecFit::kRightMin;
    // Other fits cut the value to its width; kLeftMin and kRightMin keep it whole, and the room
    // grows to match.
    if (n > width && !whole) n = width;
    const size_t room = n > width ? n : width;
    const size_t at = static_cast<size_t>(f.offset) + shift;
    // Right-aligned values end at the end of their room. Width 5 with 3 characters puts the value
    // at at+2.
    const size_t put = f.fit == RecFit::kRight || f.fit == RecFit::kRightMin ? at + room - n : at;
    // The copy is clipped at keep, so no value reaches keep or beyond.
    if (put < keep) memcpy(area + put, value, n < keep - put ? n : keep - put);
    // Each overflow pushes the later fields right. Width 5 with a whole 7-character value adds 2
    // to shift.
    shift += room - width;
  }
  const size_t end = static_cast<size_t>(layout.line > 0 ? layout.line : 0) + shift;
  // Everything from the shifted line end up to keep becomes NUL, which marks where the writer
  // stops taking the body.
  if (end < keep) memset(area + end, '\0', keep - end);
  // The 'X' is set after the NUL fill, so the fill cannot erase it.
  if (layout.mark >= 0 && layout.mark < REC_AREA - 1) area[layout.mark] = 'X';
  // Only an open layout keeps its last byte blank; every other layout ends in a NUL.
  if (!layout.open) area[REC_AREA - 1] = '\0';
  Dnl_Body(msg, area);
}

// The comparison is exact and case-sensitive.
const char* Dnl_Kind(const char* marker) { return strcmp(marker, "InfToGen") == 0 ? "WDH" : "NEU"; }
