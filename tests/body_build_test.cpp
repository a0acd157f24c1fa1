// Building a body from a table (Dnl_BuildBody) over a row record of the
// test's own where the row, a text or the given value does not keep to the
// table: what does not fit stays empty or is cut at its column, the other
// fields are written, and nothing is read outside the row, a text's column or
// the given value's size (the real tables' bodies have their own tests).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "download/message.h"
#include "support/text.h"
#include "tests/test_env.h"

namespace {

using testkit::B;

struct TestRow {
  char code[5];
  char name[11];
  double qty;
  int32_t n;
};

#define SRC(col)                                                                              \
  static_cast<uint16_t>(offsetof(TestRow, col)), static_cast<uint16_t>(sizeof(TestRow::col)), \
      nullptr

const RecField kFields[] = {
    {"TST", 0, 4, "code", RecConv::kText, RecFit::kLeftMin, SRC(code)},
    {"TST", 4, 11, "qty", RecConv::kNumber, RecFit::kLeft, SRC(qty)},
    {"TST", 15, 3, "n", RecConv::kDecimal, RecFit::kRightMin, SRC(n)},
    {"TST", 18, 3, "fixed", RecConv::kFixed, RecFit::kLeft, 0, 0, "Kst"},
    {"TST", 21, 4, "given", RecConv::kGiven, RecFit::kLeftMin, 0, 5, nullptr},
};
const RecLayout kLayout = {"TST", "test", kFields, 5, sizeof(TestRow), 25, 30, 40, false};

TEST(BodyBuildTest, WhatDoesNotKeepToTheTableIsNotRead) {
  struct Case {
    const char* what;
    bool unended;     // code without its NUL
    size_t row_size;  // as the formatter gives it
    const char* given;
    std::string want;  // the body's first 31 bytes, a NUL as '.'
  } cases[] = {
      {"as the table says", false, sizeof(TestRow), "G1", "AB  00000123450  2KstG1  ..... "},
      {"a row of another size", false, sizeof(TestRow) - 1, "G1", B(18) + "KstG1  ..... "},
      {"nothing given", false, sizeof(TestRow), nullptr, "AB  00000123450  2Kst    ..... "},
      {"texts longer than their columns", true, sizeof(TestRow), "0123456789",
       "xxxx00000123450  2Kst0123..... "},
  };
  for (const Case& c : cases) {
    // An exact heap copy of the row: a read past it is caught by the sanitizer.
    std::vector<char> bytes(c.row_size);
    TestRow row;
    memset(&row, 0, sizeof row);
    CopyText(row.code, "AB");
    if (c.unended) memset(row.code, 'x', sizeof row.code);
    CopyText(row.name, "ABCDEFGHIJ");
    row.qty = 123.45;
    row.n = 2;
    memcpy(bytes.data(), &row, c.row_size);
    DownloadMessage m;
    memset(&m, 0, sizeof m);
    Dnl_BuildBody(&m, kLayout, bytes.data(), bytes.size(), c.given);
    std::string body(m.body, 31);
    for (char& ch : body)
      if (ch == '\0') ch = '.';
    EXPECT_EQ(body, c.want) << c.what;
  }
}

}  // namespace
