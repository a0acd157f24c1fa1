// Building a body from its table (Dnl_BuildBody) on a row record of the
// test's own: every conversion and fit, the later fields moved by a longer
// value, what the body keeps of the line and where its mark goes, and rows
// or sources that do not fit the table, which leave their fields empty
// without a read outside them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "download/message.h"
#include "support/text.h"
#include "tests/test_env.h"

namespace {

using enum RecConv;
using enum RecFit;
using testkit::B;

struct TestRow {
  char code[5];
  char name[11];
  double qty;
  int32_t n;
  char date[9];
};

// A field's source in TestRow, without and with the field's text.
#define AT(col) \
  static_cast<uint16_t>(offsetof(TestRow, col)), static_cast<uint16_t>(sizeof(TestRow::col))
#define SRC(col) AT(col), nullptr

TestRow Row() {
  TestRow r;
  memset(&r, 0, sizeof r);
  CopyText(r.code, "AB");
  CopyText(r.name, "ABCDEFGH");
  r.qty = 123.45;
  r.n = 2;
  CopyText(r.date, "20240307");
  return r;
}

// The 257 bytes of the body field, a NUL shown as '.'; the line ends with
// its last field unless line says otherwise.
std::string Build(const std::vector<RecField>& fields, int16_t keep, int16_t mark, bool open,
                  const TestRow& row, const char* given = nullptr,
                  size_t row_size = sizeof(TestRow), int16_t line = 0) {
  if (line == 0) line = static_cast<int16_t>(fields.back().offset + fields.back().width);
  const RecLayout layout = {
      "TST", "test", fields.data(), static_cast<int>(fields.size()), sizeof(TestRow), line,
      keep,  mark,   open};
  DownloadMessage m;
  memset(&m, 0, sizeof m);
  Dnl_BuildBody(&m, layout, &row, row_size, given);
  std::string body(m.body, sizeof m.body);
  for (char& c : body)
    if (c == '\0') c = '.';
  return body;
}

// One field of each conversion and fit alone in a line the body keeps whole
// (its mark far behind): the value as it stands at the body's start.
TEST(BodyBuildTest, EachConversionAndFit) {
  struct Case {
    const char* what;
    RecField field;
    std::string want;
    int32_t n = 2;
    double qty = 123.45;
    const char* given = nullptr;
  } cases[] = {
      {"text cut", {"TST", 0, 4, "f", kText, kLeft, SRC(name)}, "ABCD"},
      {"text padded", {"TST", 0, 6, "f", kText, kLeft, SRC(code)}, "AB    "},
      {"text right", {"TST", 0, 6, "f", kText, kRight, SRC(code)}, "    AB"},
      {"text right and cut keeps its start", {"TST", 0, 4, "f", kText, kRight, SRC(name)}, "ABCD"},
      {"text whole", {"TST", 0, 4, "f", kText, kLeftMin, SRC(name)}, "ABCDEFGH"},
      {"number", {"TST", 0, 11, "f", kNumber, kLeft, SRC(qty)}, "00000123450"},
      {"number negative", {"TST", 0, 11, "f", kNumber, kLeft, SRC(qty)}, "-0000001500", 2, -1.5},
      {"short number", {"TST", 0, 7, "f", kShortNumber, kLeft, SRC(qty)}, "0012345"},
      {"date", {"TST", 0, 6, "f", kDate, kLeft, SRC(date)}, "240307"},
      {"status 10", {"TST", 0, 1, "f", kStatus, kLeft, SRC(n)}, "0", 10},
      {"status 37", {"TST", 0, 1, "f", kStatus, kLeft, SRC(n)}, "3", 37},
      {"decimal right", {"TST", 0, 5, "f", kDecimal, kRightMin, SRC(n)}, "   42", 42},
      {"decimal whole", {"TST", 0, 5, "f", kDecimal, kRightMin, SRC(n)}, "-2147483648", INT32_MIN},
      {"decimal cut", {"TST", 0, 5, "f", kDecimal, kLeft, SRC(n)}, "-3276", -32768},
      {"letter", {"TST", 0, 1, "f", kLetter, kLeftMin, AT(n), " AM"}, "M"},
      {"letter 1", {"TST", 0, 1, "f", kLetter, kLeftMin, AT(n), " AM"}, "A", 1},
      {"letter beyond the letters", {"TST", 0, 1, "f", kLetter, kLeftMin, AT(n), " AM"}, " ", 3},
      {"letter negative", {"TST", 0, 1, "f", kLetter, kLeftMin, AT(n), "SU"}, "S", -1},
      {"fixed", {"TST", 0, 5, "f", kFixed, kLeftMin, 0, 0, "Kst"}, "Kst  "},
      {"given", {"TST", 0, 7, "f", kGiven, kLeftMin, 0, 11, nullptr}, "4100   ", 2, 0, "4100"},
      {"given within its size",
       {"TST", 0, 7, "f", kGiven, kLeftMin, 0, 11, nullptr},
       "0123456789",
       2,
       0,
       "0123456789ABC"},
      {"nothing given", {"TST", 0, 7, "f", kGiven, kLeftMin, 0, 11, nullptr}, B(7)},
      // A source that is not what its conversion reads gives an empty field.
      {"number from a text", {"TST", 0, 11, "f", kNumber, kLeft, SRC(name)}, B(11)},
      {"status from a number", {"TST", 0, 1, "f", kStatus, kLeft, SRC(qty)}, B(1)},
      {"source beyond the row",
       {"TST", 0, 4, "f", kText, kLeft, sizeof(TestRow), 5, nullptr},
       B(4)},
  };
  for (const Case& c : cases) {
    TestRow row = Row();
    row.n = c.n;
    row.qty = c.qty;
    std::string body = Build({c.field}, 40, 60, false, row, c.given);
    EXPECT_EQ(body.substr(0, c.want.size() + 1), c.want + ".") << c.what;
  }
  // A text without its NUL is read within its column; an empty date is blank.
  TestRow row = Row();
  memset(row.name, 'x', sizeof row.name);
  row.date[0] = '\0';
  EXPECT_EQ(Build({{"TST", 0, 4, "f", kText, kRightMin, SRC(name)},
                   {"TST", 4, 6, "d", kDate, kLeft, SRC(date)}},
                  40, 60, false, row)
                .substr(0, 17),
            std::string(10, 'x') + B(6) + ".");
}

// Two fields and the body's own keep and mark: a longer value moves the
// field after it, the body keeps its length of the line (NUL bytes after a
// shorter one) and the mark goes to its place over whatever stands there.
TEST(BodyBuildTest, LineKeepAndMark) {
  const std::vector<RecField> fields = {
      {"TST", 0, 6, "name", kText, kLeftMin, SRC(name)},
      {"TST", 6, 4, "code", kText, kRightMin, SRC(code)},
  };
  struct Case {
    const char* what;
    int16_t keep, mark;
    bool open;
    std::string want;  // the body's start
    char last;         // the area's last byte
  } cases[] = {
      {"moved, NUL bytes to keep, mark behind them", 16, 14, false, "ABCDEFGH  AB..X." + B(4), '.'},
      {"mark over the line", 16, 3, false, "ABCXEFGH  AB...." + B(4), '.'},
      {"the line cut at keep", 9, 9, false, "ABCDEFGH X" + B(10), '.'},
      {"open: the area's last byte stays", 12, 12, true, "ABCDEFGH  ABX" + B(7), ' '},
  };
  for (const Case& c : cases) {
    std::string body = Build(fields, c.keep, c.mark, c.open, Row());
    EXPECT_EQ(body.substr(0, c.want.size()), c.want) << c.what;
    EXPECT_EQ(body[REC_AREA - 1], c.last) << c.what;
    EXPECT_EQ(body[REC_AREA], ' ') << c.what;  // the body field's byte behind the area
  }
  // Within the widths nothing moves.
  TestRow row = Row();
  CopyText(row.name, "ABC");
  EXPECT_EQ(Build(fields, 12, 12, false, row).substr(0, 14), "ABC     AB..X ");
  // Blanks between the fields and up to the line's end move along.
  const std::vector<RecField> apart = {
      {"TST", 0, 6, "name", kText, kLeftMin, SRC(name)},
      {"TST", 8, 4, "code", kText, kRightMin, SRC(code)},
  };
  EXPECT_EQ(Build(apart, 20, 30, false, Row(), nullptr, sizeof(TestRow), 15).substr(0, 19),
            "ABCDEFGH    AB   ..");
}

// A row of another size than the table's: no field is read from it, the
// fixed and given ones are still written.
TEST(BodyBuildTest, RowOfAnotherSizeGivesEmptyFields) {
  const std::vector<RecField> fields = {
      {"TST", 0, 4, "code", kText, kLeft, SRC(code)},
      {"TST", 4, 5, "n", kDecimal, kRightMin, SRC(n)},
      {"TST", 9, 3, "fixed", kFixed, kLeft, 0, 0, "Kst"},
      {"TST", 12, 4, "given", kGiven, kLeft, 0, 5, nullptr},
  };
  TestRow row = Row();
  EXPECT_EQ(Build(fields, 16, 16, false, row, "G1").substr(0, 18), "AB      2KstG1  X ");
  EXPECT_EQ(Build(fields, 16, 16, false, row, "G1", sizeof row - 1).substr(0, 18),
            B(9) + "KstG1  X ");
}

}  // namespace
