// The UTF-8 the status tool lets through as characters, and the tests' JSON
// reader accepts: every boundary of the well-formed sequences.
#include "tools/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Utf8Length gives the byte length of the one well-formed character at the start of the n bytes.
// It gives 0 when that character is overlong, a surrogate, beyond U+10FFFF, missing a continuation
// or cut off by n. The ASCII case shows that only the first character is measured.
TEST(Utf8LengthTest, WellFormedSequencesOnly) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t n;  // the bytes Utf8Length may look at
    size_t want;
  } cases[] = {
      {"nothing left", "A", 0, 0},
      {"ASCII", "A\xC3", 2, 1},
      {"the smallest of two bytes", "\xC2\x80", 2, 2},
      {"the largest of two bytes", "\xDF\xBF", 2, 2},
      {"two bytes overlong", "\xC1\xBF", 2, 0},
      {"a continuation byte alone", "\x80", 1, 0},
      {"a continuation missing", "\xC3\x41", 2, 0},
      {"the smallest of three bytes", "\xE0\xA0\x80", 3, 3},
      {"three bytes overlong", "\xE0\x9F\xBF", 3, 0},
      {"the last before the surrogates", "\xED\x9F\xBF", 3, 3},
      {"a surrogate", "\xED\xA0\x80", 3, 0},
      {"the largest of three bytes", "\xEF\xBF\xBF", 3, 3},
      {"cut off by the end", "\xE2\x98\x83", 2, 0},
      {"the smallest of four bytes", "\xF0\x90\x80\x80", 4, 4},
      {"four bytes overlong", "\xF0\x8F\xBF\xBF", 4, 0},
      {"the largest character", "\xF4\x8F\xBF\xBF", 4, 4},
      {"beyond the largest", "\xF4\x90\x80\x80", 4, 0},
      {"a first byte no character has", "\xF5\x80\x80\x80", 4, 0},
      {"the last continuation wrong", "\xF0\x9F\x98\x41", 4, 0},
  };
  for (const Case& c : cases) {
    // The bytes are passed unsigned, and n can be smaller than the string, as in the cut-off case.
    const auto* s = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(Utf8Length(s, c.n), c.want) << c.what;
  }
}

}  // namespace
