// The send-buffer record, described once for its writer and its readers:
// 552 bytes of Windows-1252 text, a header of fixed fields (offsets 0 to
// 110), the body (111 to 548) and the end mark "*" CR LF. The writer
// (snddnl.cpp) formats the header by walking kRecHeader, the decoder of
// velmarkon-show (record_layout.cpp) names its fields from it, and the
// scanner of velmarkon-status (snd_scan.cpp) finds a record's time stamp
// there. docs/record-format.md describes the record for people.
#pragma once

#include <cstdint>

enum : int {
  REC_LEN = 552,          // the whole record, CR LF included
  REC_BODY_OFFSET = 111,  // the body's first byte in the record
  REC_BODY_WIDTH = 438,
  REC_END_OFFSET = 549,  // "*", then CR LF
};

// The end mark, REC_LEN - REC_END_OFFSET bytes.
inline constexpr char kRecEnd[] = "*\r\n";

// What a header field holds.
enum class RecSource : uint8_t {
  kFixed,    // the text given (blanks when it is empty)
  kAddress,  // the terminal group's network address (CfgIP)
  kPort,     // its port (CfgPrt)
  kStamp,    // when the record was written, yyyymmddHHMMSS local time
  kTable,    // the message's table code
  kDate,     // the run date from its third character: yymmdd
  kTime,     // the run time HHMMSS
  kAction,   // the row's action code
};

// One header field: where it stands, how wide it is, its name (as
// velmarkon-show calls it), what it holds and how that is aligned in it
// (padded with blanks, a longer value cut to the width).
struct RecHeaderField {
  int16_t offset;
  int16_t width;
  const char* name;
  RecSource source;
  bool right;          // right-aligned
  const char* text;    // kFixed: the text
};

inline constexpr RecHeaderField kRecHeader[] = {
    {0, 1, "start", RecSource::kFixed, false, "$"},
    {1, 15, "address", RecSource::kAddress, false, nullptr},
    {16, 5, "port", RecSource::kPort, false, nullptr},
    {21, 14, "written at", RecSource::kStamp, true, nullptr},
    {35, 3, "999", RecSource::kFixed, true, "999"},
    {38, 15, "address (right)", RecSource::kAddress, true, nullptr},
    {53, 5, "port (right)", RecSource::kPort, true, nullptr},
    {58, 28, "blanks", RecSource::kFixed, true, ""},
    {86, 4, "length", RecSource::kFixed, true, "0460"},  // from 90 to the "*" included
    {90, 3, "table", RecSource::kTable, true, nullptr},
    {93, 6, "date yymmdd", RecSource::kDate, true, nullptr},
    {99, 6, "time HHMMSS", RecSource::kTime, true, nullptr},
    {105, 3, "BDE", RecSource::kFixed, false, "BDE"},
    {108, 3, "action", RecSource::kAction, true, nullptr},
};
inline constexpr int kRecHeaderCount = sizeof kRecHeader / sizeof kRecHeader[0];

// The fields a reader looks for.
enum : int {
  REC_STAMP_OFFSET = 21,  // "written at"
  REC_STAMP_WIDTH = 14,
  REC_TABLE_OFFSET = 90,  // the table code, 3 bytes
};
