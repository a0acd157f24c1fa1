// The message a table download fills for one row: the fields the frame owns
// (the run's date, time and marker, the row's sequence number) and the
// helpers every body formatter uses for the rest, the body built from its
// table in sendbuf/record_layout.h. The send-buffer writer
// (sendbuf/snddnl.h) turns the message into the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sendbuf/record_layout.h"
#include "sendbuf/snddnl.h"

// Room for a row's key in log entries and on standard error
// ("000000001234/00010").
enum { DNL_KEY_SIZE = 32 };

// Clears msg and fills the fields the frame owns.
void Dnl_Begin(DownloadMessage* msg, const char* date, const char* time, const char* marker,
               int32_t seq);

// The fields every body formatter sets besides the body; a nullptr text
// gives blanks of the field's width.
void Dnl_Head(DownloadMessage* msg, const char* kind, const char* action, const char* table,
              const char* field8, const char* key, const char* field5, const char* field10);

// The body: 257 blanks, then the 256-byte body area copied over their start
// (the writer takes the body up to its first NUL).
void Dnl_Body(DownloadMessage* msg, const char area[256]);

// The body of layout for row (row_size bytes, the layout's row record): its
// fields converted and placed as the layout says, in a blank area that
// Dnl_Body copies into msg. given: the text of the layout's kGiven field.
// A row of another size than the layout's gives every field from the row
// empty; nothing outside the row, the given text or the area is touched.
void Dnl_BuildBody(DownloadMessage* msg, const RecLayout& layout, const void* row, size_t row_size,
                   const char* given);

template <class Row>
void Dnl_BuildBody(DownloadMessage* msg, const RecLayout& layout, const Row& row,
                   const char* given = nullptr) {
  Dnl_BuildBody(msg, layout, &row, sizeof row, given);
}

// "WDH" for the repeat marker "InfToGen", else "NEU".
const char* Dnl_Kind(const char* marker);
