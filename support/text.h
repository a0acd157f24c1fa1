// Bounded text helpers for fixed-width fields: every write into a field of
// the program goes through one of these, so no copy can run past its field.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most size-1 characters of src into dst and terminates it.
char* Txt_Copy(char* dst, size_t size, const char* src);

// Copies src into dst[0..width) left-aligned: a shorter text is padded with
// blanks, a longer one is cut. Writes no NUL.
void Txt_Put(char* dst, size_t width, const char* src);

template <size_t N>
inline char* CopyText(char (&dst)[N], const char* src) {
  return Txt_Copy(dst, N, src);
}

// Ends each text field in its last place, whatever a copied row held there:
// what is printed from them afterwards cannot read past a field.
template <size_t... N>
inline void EndTexts(char (&... fields)[N]) {
  ((fields[N - 1] = '\0'), ...);
}
