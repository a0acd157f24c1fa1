// The conversions of body fields that make a value of a fixed width (the
// kinds of RecConv in sendbuf/record_layout.h that the order header and order
// operation bodies use): the number without decimal point, its short
// seven-character form, the date as yymmdd and the one-character status.
// Each writes exactly its width and nothing beyond it, and returns the
// width; Dnl_BuildBody (download/message.h) places the value in its field.
#pragma once

#include <cstddef>
#include <cstdint>

// 11 characters: v formatted "%012.3f" with its decimal point removed,
// cut after 11 characters (123.45 gives 00000123450).
size_t Ord_Number(char* dst, double v);
// 7 characters: characters 4 to 10 of the number above (123.45 gives
// 0012345); values of 100000 and more lose their leading digits.
size_t Ord_ShortNumber(char* dst, double v);
// 6 characters: a yyyymmdd date as yymmdd; an empty date gives blanks.
size_t Ord_Date(char* dst, const char (&yyyymmdd)[9]);
// 1 character: status 10 is written as 0, any other status as the first
// character of its decimal form.
size_t Ord_Status(char* dst, int32_t status);
