// UTF-8 as the monitoring forms must carry it, for the status tool that
// writes them and the tests that read them back: one routine, so that what
// the tool lets through as a character and what a reader accepts as one
// cannot drift apart.
#pragma once

#include <cstddef>

// The length of the UTF-8 character at s[0 .. n), 0 when none starts there
// (no overlong forms, no surrogates, nothing beyond U+10FFFF, nothing cut
// off by the end).
inline size_t Utf8Length(const unsigned char* s, size_t n) {
  if (n == 0) return 0;
  const unsigned char b = s[0];
  if (b < 0x80) return 1;
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= n || s[i] < lo || s[i] > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}
