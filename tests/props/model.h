// A small model of one table download, written from what the program is
// asked to do rather than from how it does it: given the marked rows of one
// releasing table as they stand in the database, which records go to which
// send buffer, which log entries are written, and what becomes of each row.
// The property suites (download_props_test.cpp) generate the rows, run the
// real download over them and hold it to this.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/table_cases.h"

using Text = std::optional<std::string>;  // UTF-8; nullopt: NULL

// The one value of a row that cannot be read as stored, if any.
enum class Bad : uint8_t { kNone, kKeyChar, kDnaChar, kNumber };
// The cost-centre assignments of a group (of the row's own group, or of the
// workplace's group) around today.
enum class Ksg : uint8_t { kNone, kOne, kEndsToday, kFuture, kTwo };

struct GenRow {
  std::string key;  // operations: 12 characters of order number, then the operation's
  Text dwn, dna, fbe, name;
  Bad bad = Bad::kNone;
  int awa = 0;  // personnel: PrvAwa, 0 for NULL
  Ksg ksg = Ksg::kOne;
};

struct GenCase {
  int table = 0;              // of ReleasingTables()
  std::string marker = "M1";  // the run's first argument
  std::vector<GenRow> rows;
  bool headers[3] = {true, true, true};  // operations: the order headers 1001 .. 1003 exist
  int group_rows = 256;                  // rows per group
  bool held = false;                     // releases held in a batch, as on a server
};

// What the database in use does with text: the embedded database and a
// server keep '' apart from NULL, Oracle stores '' as NULL; NULL sorts first
// on the embedded database, last on the others.
struct Storage {
  bool empty_is_null = false;
  bool null_first = true;
};

// What becomes of a row.
enum class Fate : uint8_t { kUntouched, kUnmarked, kDeleted, kWithdrawn };

// A record as the model expects it: its send buffer, its table code, its
// action code (three characters, right-aligned) and the key its body holds.
struct ModelRecord {
  int group;
  std::string table, action, key;
  bool operator<(const ModelRecord& o) const {
    return std::tie(group, table, action, key) < std::tie(o.group, o.table, o.action, o.key);
  }
  bool operator==(const ModelRecord& o) const = default;
};

// What the model expects of one row when the download reaches it.
struct RowOutcome {
  std::vector<ModelRecord> records;
  std::vector<std::string> log;  // "function|message|code", Windows-1252
  Fate fate = Fate::kUntouched;
  int afo = 0;         // operations: what the order header's count gains
  bool stops = false;  // order headers: the download ends at this row
};

// The marker the run uses: the first 8 characters of its argument ("" when
// they are blank: the run is refused).
std::string RunMarker(const GenCase& c);
// The row as the database in use keeps it.
GenRow Stored(const GenRow& r, const Storage& s);
// The row's key as the program shows it (Windows-1252; operations "apk/app").
std::string ShownKey(const TableCase& t, const GenRow& r);
// The row's key as its record's body holds it (padded to its width).
std::string BodyKey(const TableCase& t, const GenRow& r);
// The rows of c.table the download cursor delivers, in groups of equal
// production area in cursor order (the order within a group is the
// database's: the model does not fix it); a workplace group once per
// assignment valid today.
std::vector<std::vector<const GenRow*>> Delivered(const GenCase& c, const Storage& s);
// What the download does with one delivered row; first: the first copy of
// the row the cursor delivers (a later one only sends).
RowOutcome Outcome(const GenCase& c, const GenRow& r, const Storage& s, bool first);
