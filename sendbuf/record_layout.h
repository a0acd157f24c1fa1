// Send-buffer record layout: the one description of the 552-byte record's
// body per table code, beside the header's in record_format.h, and a decoder
// that turns a record's bytes into named fields. The body formatters of
// download/ build each body from its table (Dnl_BuildBody, download/message.h)
// and velmarkon-show names the fields of a record by the same table, so that
// there is no second copy of a layout to keep in step. The record itself is
// described in docs/record-format.md.
//
// A body is one line of fields from the body's first byte, as a formatted
// line would be: each value left- or right-aligned in its width and padded
// with blanks; a value longer than its width is cut to it, or, for a field
// whose width is a minimum, written whole so that every later field moves
// right by the excess. What the line holds between its fields and after the
// last one up to its end is blanks. The body then keeps the line's first
// `keep` characters (a shorter line is followed by NUL bytes up to there:
// the writer takes the body up to its first NUL) and gets its end mark "X"
// at `mark`, whatever stands there. The offsets of the table are those with
// every value within its width.
//
// This header names no row record: a field's source is an offset and a size
// in the row record of its table code (db/*.h), so that the tools can
// include it without the database modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sendbuf/record_format.h"

enum : int {
  REC_MAX_VALUES = 48,  // header, the longest body layout, the end
  REC_AREA = 256,       // the area a body is built in; its last byte ends it
};

// How a body field's value is made from its source.
enum class RecConv : uint8_t {
  kText,         // a text of the row as it is (up to its NUL, within its column)
  kNumber,       // a decimal number of the row: "%012.3f" without its decimal point,
                 // cut to 11 characters (123.45 gives 00000123450)
  kShortNumber,  // characters 4 to 10 of kNumber (123.45 gives 0012345)
  kDate,         // a yyyymmdd date of the row as yymmdd; an empty date gives blanks
  kStatus,       // a status of the row: 10 as "0", otherwise the first character
                 // of its decimal form
  kDecimal,      // an integer of the row in decimal ("%d")
  kLetter,       // an integer n of the row as one letter of `text`: text[n] for n
                 // from 1 to its last, text[0] for every other value
  kFixed,        // `text` itself, no source
  kGiven,        // the text the formatter hands over with the row (a value looked up
                 // elsewhere), at most `size` - 1 characters (its source names a
                 // column of the kind it is)
};

// How a value fills its field: aligned left or right, padded with blanks,
// and cut to the width or, with the width as a minimum, written whole.
enum class RecFit : uint8_t {
  kLeft,
  kRight,
  kLeftMin,   // "%-Ws"
  kRightMin,  // "%Ws"
};

// A body field: the table code of its record, where it stands and how wide
// it is (with every value within its width), its name (as velmarkon-show
// calls it), and how it is filled.
struct RecField {
  const char* table;  // "APK", ...
  int16_t offset;     // in the body
  int16_t width;
  const char* name;
  RecConv conv;
  RecFit fit;
  uint16_t at;       // the source: its offset in the row record
  uint16_t size;     // and its size there (a text's array, its NUL included)
  const char* text;  // kFixed: the text; kLetter: the letters
};

// The body of one table code.
struct RecLayout {
  const char* table;  // the table code of the header, offset 90: "APK", ...
  const char* what;   // the record's content in words
  const RecField* fields;
  int count;
  uint16_t row_size;  // sizeof the row record the sources lie in
  int16_t line;       // where the line ends with every value within its width
  int16_t keep;       // the line's characters the body keeps (see above)
  int16_t mark;       // where the end mark "X" goes
  bool open;          // true: the area's last byte stays a blank, the body
                      // runs to the end of the message's body field
};

// The body layouts, one per table code, in this order.
enum RecBody : int {
  REC_KST,
  REC_APK,
  REC_APP,
  REC_MAG,
  REC_MAS,
  REC_UBG,
  REC_PNR,
  REC_AWN,
  REC_BODIES
};
extern const RecLayout kRecBodies[REC_BODIES];

// The body layouts, one per table code (kRecBodies).
const RecLayout* Rec_Layouts(int* count);
// The layout of a table code (3 bytes, not NUL-terminated), or nullptr.
const RecLayout* Rec_FindLayout(const char* table);

// One decoded field: a view into the record's bytes (never a copy).
struct RecValue {
  const char* name;
  int offset;        // in the record
  int width;         // the field's width
  int have;          // bytes of it within the input (width, or fewer at its end)
  const char* text;  // the input at offset; nullptr when have is 0
};

enum : int32_t {
  REC_OK = 0,
  REC_SHORT = 1,   // fewer than 552 bytes: the fields up to the input's end
  REC_NO_END = 2,  // 552 bytes, but no "*" CR LF at their end
};

struct RecDecoded {
  const RecLayout* layout;  // nullptr: a table code without a layout, one field "body"
  int count;
  RecValue values[REC_MAX_VALUES];
};

// Decodes the first record of data (len bytes; anything after 552 bytes is
// not looked at) into out: the header fields, the body fields of its table
// code (the blanks between them as fields "blanks") as far as the body keeps
// them and its end mark where a record with every value within its width
// shows it, then the end. Reads nothing outside data[0, len). Returns REC_OK,
// REC_SHORT or REC_NO_END.
int32_t Rec_Decode(const char* data, size_t len, RecDecoded* out);

// A decoded value as readable UTF-8 text (Windows-1252 converted, NUL bytes
// shown as '.') into out (size bytes, at least 3 * width + 1 to hold all).
// Returns the bytes written.
size_t Rec_ValueText(const RecValue& value, char* out, size_t size);
