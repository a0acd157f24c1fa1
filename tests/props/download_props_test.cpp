// Every valid row flows: tables of marked rows generated from the whole
// space their columns allow (NULL, empty, blank and full-width text,
// Windows-1252 letters and characters it lacks, every action code with
// NULL, empty and unknown ones, rows of other markers, areas no terminal
// group serves, workplace groups the cursor delivers once per assignment,
// values that cannot be read) go through the real download, which is held
// to the model of model.h: the records and their send buffers, the log, what
// becomes of every row and what else changed in it, the run's status and
// counts, and a second run that sends nothing new. The same runs on the
// embedded database, on an embedded database that stores every empty text
// as NULL (as Oracle does), and on PostgreSQL (VK_TEST_BACKEND).
//
// RC_PARAMS sets the seed and the number of cases (scripts/props.sh); a
// failing case is printed whole, and goes into CounterexampleTest below.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "db/test_seams.h"
#include "download/frame.h"
#include "download/summary.h"
#include "download/test_seams.h"
#include "run/download_main.h"
#include "support/platform.h"
#include "support/test_seams.h"
#include "tests/props/model.h"
#include "tests/test_server.h"

namespace {

const char* const kTables[] = {"Kvs501Apk", "Kvs504App", "Kvs530Apg", "Kvs531Apl",
                               "Kvs521Ubg", "Kvs510Prv", "Kvs537Ksg"};

// A test tree kept for the cases of one property (a database on a server
// is slow to make), cleared between them.
struct Bench {
  TestTree tree;
  Storage storage;
  std::map<std::string, std::vector<std::string>> columns;  // per table, in its order
  explicit Bench(bool oracle_empty) {
    tree.CreateDb();
    AddTerminalGroups(tree);
    storage.null_first = !Test_OnServer();
    for (const char* t : kTables) {
      for (const auto& row : tree.Query(
               Test_OnServer() ? "SELECT column_name FROM information_schema.columns "
                                 "WHERE table_name = lower('" +
                                     std::string(t) + "') ORDER BY ordinal_position"
                               : "SELECT name FROM pragma_table_info('" + std::string(t) + "')"))
        columns[t].push_back(row[0]);
    }
    if (oracle_empty) StoreEmptyAsNull();
  }
  // Triggers that turn every empty text into NULL, after each insert and
  // update, as Oracle stores it.
  void StoreEmptyAsNull() {
    storage.empty_is_null = true;
    for (const char* t : kTables) {
      std::string set;
      for (const auto& c : tree.Query("SELECT name FROM pragma_table_info('" + std::string(t) +
                                      "') WHERE type = 'TEXT'"))
        set += (set.empty() ? "" : ",") + c[0] + "=NULLIF(" + c[0] + ",'')";
      for (const char* when : {"INSERT", "UPDATE"})
        tree.Exec(std::string("CREATE TRIGGER ora_") + when + t + " AFTER " + when + " ON " + t +
                  " BEGIN UPDATE " + t + " SET " + set + " WHERE rowid = NEW.rowid; END");
    }
  }
  void Clear() {
    for (const char* t : kTables) tree.Exec(std::string("DELETE FROM ") + t);
    for (const char* f : {"/SndDnl1.buf", "/SndDnl2.buf"}) std::remove((tree.buff() + f).c_str());
    std::remove(tree.log().c_str());
  }
};

std::unique_ptr<Bench> bench;

// The tree goes before the program ends (its server connection with it,
// while the ODBC driver manager still stands).
struct BenchGone : ::testing::Environment {
  void TearDown() override { bench.reset(); }
};
::testing::Environment* const kBenchGone = ::testing::AddGlobalTestEnvironment(new BenchGone);

Bench& TheBench(bool oracle_empty) {
  static bool made_for = false;
  if (!bench || made_for != oracle_empty) {
    bench.reset();  // one tree at a time: the program works in the current folder
    bench = std::make_unique<Bench>(oracle_empty);
    made_for = oracle_empty;
  }
  bench->Clear();
  return *bench;
}

// ---- generating a case

// A key of the table's width (operations: an order of the three headers and
// an operation number), plain, short, with a Windows-1252 letter, or with a
// character it lacks.
std::string Key(const TableCase& t, int i, int style, bool bad) {
  const size_t width = std::string(t.record) == "APP" ? 5 : t.key_width;
  const std::string digits = std::to_string(1000 + i);
  std::string key = std::string(width - digits.size(), '0') + digits;
  if (bad)
    key = "\xE2\x98\x83" + key.substr(2);  // U+2603
  else if (style == 1)
    key = "\xC3\x84" + key.substr(2);  // U+00C4
  else if (style == 2)
    key = digits;
  if (std::string(t.record) == "APP") key = "00000000100" + std::to_string(1 + i % 3) + key;
  return key;
}

Text Pick(std::initializer_list<std::pair<size_t, Text>> choices) {
  return *rc::gen::weightedElement<Text>(choices);
}

GenCase Generate(int table);

}  // namespace

// How a failing case is shown: whole, readable.
void showValue(const GenCase& c, std::ostream& os);

namespace {

// One row of table (its key made by Generate from its place and style).
rc::Gen<GenRow> Row(int table) {
  return rc::gen::exec([table] {
    using rc::gen::element;
    const std::string r = ReleasingTables()[table].record;
    GenRow row;
    row.bad = *rc::gen::weightedElement<Bad>(
        {{20, Bad::kNone},
         {1, Bad::kKeyChar},
         {1, Bad::kDnaChar},
         {Test_OnServer() ? 0u : 1u, Bad::kNumber}});   // a server's columns refuse those
    row.key = std::to_string(*rc::gen::inRange(0, 3));  // the key's style, for now
    row.dwn = Pick({{6, "M1"}, {1, "M2"}, {1, "M1      "}, {1, "        "}, {1, std::nullopt}});
    row.dna = row.bad == Bad::kDnaChar ? "NE\xE2\x98\x83"
                                       : Pick({{3, "NEU"},
                                               {3, "AEN"},
                                               {3, "LOE"},
                                               {1, std::nullopt},
                                               {1, ""},
                                               {1, " "},
                                               {1, "XYZ"}});
    row.fbe = Pick({{4, "FB01"}, {4, "FB02"}, {1, "FB99"}, {1, std::nullopt}, {1, ""}});
    row.name = Pick({{1, std::nullopt},
                     {1, ""},
                     {1, "   "},
                     {1, std::string(30, 'W')},
                     {1,
                      "\xC3\x84rger \xC3\xBC"
                      "ber \xC3\x96l"},
                     {1,
                      "a\xE2\x98\x83"
                      "b"}});
    if (r == "PNR") row.awa = *rc::gen::inRange(0, 4);
    if (r == "MAG" || r == "MAS")
      row.ksg = *element(Ksg::kNone, Ksg::kOne, Ksg::kEndsToday, Ksg::kFuture, Ksg::kTwo);
    return row;
  });
}

GenCase Generate(int table) {
  const TableCase& t = ReleasingTables()[table];
  GenCase c;
  c.table = table;
  c.marker = *rc::gen::weightedElement<std::string>(
      {{8, "M1"}, {1, "M1      X"}, {1, "        X"}});  // cut to 8 characters
  c.group_rows = *rc::gen::element(1, 2, 3, 256);
  c.held = *rc::gen::arbitrary<bool>();
  for (bool& h : c.headers) h = *rc::gen::arbitrary<bool>();
  c.rows = *rc::gen::resize(10, rc::gen::container<std::vector<GenRow>>(Row(table)));
  for (size_t i = 0; i < c.rows.size(); ++i) {
    GenRow& row = c.rows[i];
    row.key = Key(t, static_cast<int>(i), std::stoi(row.key), row.bad == Bad::kKeyChar);
  }
  return c;
}

}  // namespace

void showValue(const GenCase& c, std::ostream& os) {
  std::ostream& o = os;
  auto text = [](const Text& v) { return v ? "'" + *v + "'" : std::string("NULL"); };
  o << ReleasingTables()[c.table].keyword << " '" << c.marker << "', group_rows " << c.group_rows
    << (c.held ? ", held" : "") << ", headers " << c.headers[0] << c.headers[1] << c.headers[2]
    << "\n";
  for (const GenRow& r : c.rows)
    o << "  key '" << r.key << "' dwn " << text(r.dwn) << " dna " << text(r.dna) << " fbe "
      << text(r.fbe) << " name " << text(r.name) << " bad " << int(r.bad) << " awa " << r.awa
      << " ksg " << int(r.ksg) << "\n";
}

namespace {

// ---- the database and the files

std::string Sql(const Text& v) {
  if (!v) return "NULL";
  std::string q = "'";
  for (char ch : *v) q += ch == '\'' ? std::string("''") : std::string(1, ch);
  return q + "'";
}

void Load(const TestTree& tree, const GenCase& c) {
  const std::string r = ReleasingTables()[c.table].record;
  for (int h = 0; h < 3; ++h)
    if (r == "APP" && c.headers[h])
      tree.Exec("INSERT INTO Kvs501Apk (ApkApk, ApkAfo, ApkBz1) VALUES ('00000000100" +
                std::to_string(h + 1) + "', 3, 'Auftrag')");
  for (const GenRow& g : c.rows) {
    const std::string marks =
        Sql(g.fbe) + ", " + Sql(g.dwn) + ", " + Sql(g.dna) + ", " + Sql(g.name) + ", ";
    const bool big = g.bad == Bad::kNumber;
    const std::string i16 = big ? "40000" : "3", i32 = big ? "2147483648" : "1";
    if (r == "APK")
      tree.Exec(
          "INSERT INTO Kvs501Apk (ApkApk, ApkFbe, ApkDwn, ApkDna, ApkBz1, ApkDat, ApkAfo, "
          "ApkSts) VALUES (" +
          Sql(g.key) + ", " + marks + "'2024-03-01 12:00:00', " + i16 + ", 3)");
    else if (r == "APP")
      tree.Exec(
          "INSERT INTO Kvs504App (AppApk, AppApp, AppFbe, AppDwn, AppDna, AppBz1, AppDat, "
          "AppSts) VALUES (" +
          Sql(g.key.substr(0, 12)) + ", " + Sql(g.key.substr(12)) + ", " + marks +
          "'2024-03-01 12:00:00', " + i16 + ")");
    else if (r == "MAG")
      tree.Exec(
          "INSERT INTO Kvs530Apg (ApgApg, ApgFbe, ApgDwn, ApgDna, ApgBez, ApgApl, ApgKst) "
          "VALUES (" +
          Sql(g.key) + ", " + marks + i32 + ", 'OWN')");
    else if (r == "MAS")
      tree.Exec(
          "INSERT INTO Kvs531Apl (AplApl, AplFbe, AplDwn, AplDna, AplBez, AplSts, AplApg) "
          "VALUES (" +
          Sql(g.key) + ", " + marks + i16 + ", " + Sql(g.key) + ")");
    else if (r == "UBG")
      tree.Exec("INSERT INTO Kvs521Ubg (UbgUbg, UbgFbe, UbgDwn, UbgDna, UbgBez, UbgKnz) VALUES (" +
                Sql(g.key) + ", " + marks + i32 + ")");
    else
      tree.Exec(
          "INSERT INTO Kvs510Prv (PrvPnr, PrvFbe, PrvDwn, PrvDna, PrvNam, PrvBer, PrvAwa, "
          "PrvDat, PrvAwn, PrvGvo, PrvAnw, PrvKst) VALUES (" +
          Sql(g.key) + ", " + marks + i32 + ", " + (g.awa ? std::to_string(g.awa) : "NULL") +
          ", '2024-03-01 12:00:00', 'AWN1', '2024-01-01', 5, 'K1')");
    if (r != "MAG" && r != "MAS") continue;
    const std::string k =
        "INSERT INTO Kvs537Ksg (KsgApg, KsgGvo, KsgGbi, KsgKst) VALUES (" + Sql(g.key) + ", ";
    const std::string yesterday = "'" + DateText(-1) + "', ";
    if (g.ksg == Ksg::kOne || g.ksg == Ksg::kTwo) tree.Exec(k + yesterday + "NULL, '4100')");
    if (g.ksg == Ksg::kTwo) tree.Exec(k + "'" + DateText(0) + "', NULL, '4200')");
    if (g.ksg == Ksg::kEndsToday) tree.Exec(k + yesterday + "'" + DateText(0) + "', '4100')");
    if (g.ksg == Ksg::kFuture) tree.Exec(k + "'" + DateText(1) + "', NULL, '4100')");
  }
}

// Every row of table: its key (the key columns, joined) to its columns.
using Snapshot = std::map<std::string, std::map<std::string, std::string>>;

Snapshot Take(Bench& b, const std::string& table, int key_columns) {
  const std::vector<std::string>& cols = b.columns[table];
  std::string list;
  for (const std::string& c : cols) list += (list.empty() ? "" : ", ") + c;
  Snapshot s;
  for (const auto& row : b.tree.Query("SELECT " + list + " FROM " + table)) {
    std::string key;
    for (int i = 0; i < key_columns; ++i) key += row[i];
    for (size_t i = 0; i < cols.size(); ++i) {
      std::string name = cols[i];
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      s[key][name] = row[i];
    }
  }
  return s;
}

// The records of both send buffers from byte at (per file) on; a header
// that is not the group's is told in *bad.
std::vector<ModelRecord> Records(const TestTree& tree, const size_t (&from)[3], std::string* bad) {
  std::vector<ModelRecord> out;
  for (int g = 1; g <= 2; ++g) {
    const std::string bytes = ReadFileBytes(tree.buff() + "/SndDnl" + std::to_string(g) + ".buf");
    if (bytes.size() % 552 != 0) *bad += "SndDnl" + std::to_string(g) + ".buf is torn\n";
    const std::string head = "10.0.0." + std::to_string(g) + "       300" + std::to_string(g) + " ";
    for (size_t at = from[g]; at + 552 <= bytes.size(); at += 552) {
      const std::string rec = bytes.substr(at, 552), table = rec.substr(90, 3);
      const TableCase* t = nullptr;
      for (const TableCase& c : ReleasingTables())
        if (table == c.record || (table == "AWN" && std::string(c.record) == "PNR")) t = &c;
      if (rec[0] != '$' || rec.substr(1, 20) != head || rec.substr(35, 3) != "999" ||
          rec.substr(549) != "*\r\n" || !t)
        *bad += "a malformed record in group " + std::to_string(g) + ": " + rec + "\n";
      if (!t) continue;
      const std::string body = rec.substr(111, 438);
      out.push_back({g, table, rec.substr(108, 3),
                     table == "AWN" ? body.substr(8, 8) : body.substr(t->key_at, t->key_width)});
    }
  }
  return out;
}

template <class T>
std::string Diff(const char* what, std::vector<T> got, std::vector<T> want,
                 std::string (*show)(const T&)) {
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  if (got == want) return "";
  std::string s = std::string(what) + " differ:\n  got:";
  for (const T& g : got) s += "\n    " + show(g);
  s += "\n  want:";
  for (const T& w : want) s += "\n    " + show(w);
  return s + "\n";
}
std::string ShowEntry(const std::string& e) { return e; }
std::string ShowRecord(const ModelRecord& r) {
  return "SndDnl" + std::to_string(r.group) + " " + r.table + " [" + r.action + "] [" + r.key + "]";
}

int RunDownload(const std::string& marker, const char* table) {
  const char* args[] = {"velmarkon", marker.c_str(), table};
  return Download_Main(3, args, &kProgramEntries);
}

// What the model expects of the rows the download processed.
struct Expect {
  std::vector<ModelRecord> records;
  std::vector<std::string> log;
  std::map<std::string, Fate> fates;  // by key; a row not named stays as it was
  std::map<std::string, int> afo;     // operations: the count each order header gains
  int released = 0;
};

void Add(Expect* e, const GenRow& r, const RowOutcome& o) {
  e->records.insert(e->records.end(), o.records.begin(), o.records.end());
  e->log.insert(e->log.end(), o.log.begin(), o.log.end());
  if (o.fate == Fate::kUntouched) return;
  e->fates[r.key] = o.fate;
  ++e->released;
  if (o.afo) e->afo[r.key.substr(0, 12)] += o.afo;
}

// Checks the table (and, for operations, the order headers) after the run.
std::string CheckRows(const GenCase& c, const Expect& e, const Snapshot& before,
                      const Snapshot& after, const Snapshot& headers_before,
                      const Snapshot& headers_after) {
  const TableCase& t = ReleasingTables()[c.table];
  std::string p = t.prefix;
  std::transform(p.begin(), p.end(), p.begin(), ::tolower);
  std::string bad;
  for (const auto& [key, cols] : before) {
    auto fate = e.fates.count(key) ? e.fates.at(key) : Fate::kUntouched;
    auto now = after.find(key);
    if ((fate == Fate::kDeleted) != (now == after.end())) {
      bad += "row " + key + (fate == Fate::kDeleted ? " not deleted\n" : " deleted\n");
      continue;
    }
    if (fate == Fate::kDeleted) continue;
    std::map<std::string, std::string> want = cols;
    if (fate != Fate::kUntouched) {
      want[p + "dwn"] = want[p + "dna"] = "<NULL>";
      want[p + "dat"] = now->second.at(p + "dat");  // the database's time of the release
    }
    if (fate == Fate::kWithdrawn) {
      for (const char* col : {"prvawn", "prvgvo", "prvgbi", "prvavn", "prvabi"})
        want[col] = "<NULL>";
      for (const char* col : {"prvanw", "prvapp", "prvapl"}) want[col] = "0";
    }
    for (const auto& [col, v] : want)
      if (now->second.at(col) != v)
        bad += "row " + key + " column " + col + ": " + now->second.at(col) + ", not " + v + "\n";
  }
  for (const auto& [key, cols] : headers_before) {
    std::map<std::string, std::string> want = cols;
    if (e.afo.count(key)) {
      want["apkafo"] = std::to_string(std::stoi(cols.at("apkafo")) + e.afo.at(key));
      want["apkdat"] = headers_after.at(key).at("apkdat");
    }
    if (headers_after.at(key) != want) bad += "order header " + key + " changed otherwise\n";
  }
  return bad;
}

// Whether a row's outcome shows in what the run wrote: one of its records,
// or its first log entry where that names the row.
bool Shows(const RowOutcome& o, const std::vector<ModelRecord>& got,
           const std::vector<std::string>& log) {
  for (const ModelRecord& r : o.records)
    if (std::find(got.begin(), got.end(), r) != got.end()) return true;
  return !o.log.empty() && std::find(log.begin(), log.end(), o.log[0]) != log.end() &&
         o.log[0].find("Lesefehler") != std::string::npos;
}

// The expectations of the rows the download processed, with each of the
// candidates for the order headers' stop in turn (none: one expectation).
std::vector<Expect> Expected(const GenCase& c, const Storage& s,
                             const std::vector<ModelRecord>& got,
                             const std::vector<std::string>& log, bool* stopped) {
  Expect e;
  std::vector<std::pair<const GenRow*, RowOutcome>> stops;
  std::set<std::string> seen;
  for (const auto& area : Delivered(c, s)) {
    if (!stops.empty()) break;  // the download ended in an earlier area
    std::vector<std::pair<const GenRow*, RowOutcome>> outs;
    for (const GenRow* r : area) {
      outs.push_back({r, Outcome(c, *r, s, seen.insert(r->key).second)});
      if (outs.back().second.stops) stops.push_back(outs.back());
    }
    // Order headers end at their first failure; where it lies among the
    // rows of its area, the database's order decides: those of them that
    // went before it show in the outcome.
    for (const auto& [r, o] : outs)
      if (!o.stops && (stops.empty() || Shows(o, got, log))) Add(&e, *r, o);
  }
  *stopped = !stops.empty();
  if (stops.empty()) return {e};
  std::vector<Expect> each;
  for (const auto& [r, o] : stops) {
    each.push_back(e);
    Add(&each.back(), *r, o);
  }
  return each;
}

// The case's group size and way for its runs (the defaults again after).
struct Grouping {
  explicit Grouping(const GenCase& c) {
    Dnl_SetGroup(c.group_rows, 60000);
    Dnl_TestHoldRows(c.held || getenv("VK_TEST_DEFER"));
  }
  ~Grouping() {
    Dnl_SetGroup(256, 1000);
    Dnl_TestHoldRows(getenv("VK_TEST_DEFER") != nullptr);
  }
};

// Runs the download of case gen twice and holds it to the model; "" when
// it keeps to it, else what differs.
std::string RunCase(const GenCase& gen, bool oracle_empty) {
  Bench& b = TheBench(oracle_empty);
  Load(b.tree, gen);
  GenCase c = gen;
  for (GenRow& r : c.rows) r = Stored(r, b.storage);
  const TableCase& t = ReleasingTables()[c.table];
  const bool operations = std::string(t.record) == "APP";
  std::string dwn = t.Dwn();
  std::transform(dwn.begin(), dwn.end(), dwn.begin(), ::tolower);
  const Snapshot before = Take(b, t.Table(), operations ? 2 : 1);
  const Snapshot headers = operations ? Take(b, "Kvs501Apk", 1) : Snapshot{};

  const Grouping grouping(c);
  const int status = RunDownload(c.marker, t.keyword);
  const DnlTotals totals = Dnl_Totals(0) ? *Dnl_Totals(0) : DnlTotals{};

  const Snapshot after = Take(b, t.Table(), operations ? 2 : 1);
  const Snapshot headers_after = operations ? Take(b, "Kvs501Apk", 1) : Snapshot{};
  std::string bad;
  const size_t start[3] = {0, 0, 0};
  const std::vector<ModelRecord> got = Records(b.tree, start, &bad);
  const std::vector<std::string> log = LogEntries(b.tree.log());
  const std::string marker = RunMarker(c);
  if (marker.empty()) {  // refused before anything is done
    const std::vector<std::string> refused = {"Download_Main|Downloadkennung fehlt|-1",
                                              "Download_Main|fehlerhaft beendet|-1"};
    if (status != 255 || log != refused || !got.empty() || after != before)
      bad += "a run with a blank marker did not end at its start: status " +
             std::to_string(status) + "\n" + Diff("log entries", log, refused, ShowEntry);
    return bad;
  }
  int marked = 0;
  for (const auto& [key, cols] : after) marked += cols.at(dwn) == marker;

  std::string closest;
  bool stopped = false;
  const std::vector<Expect> each = Expected(c, b.storage, got, log, &stopped);
  for (const Expect& x : each) {
    std::string diff = Diff("records", got, x.records, ShowRecord) +
                       Diff("log entries", log, x.log, ShowEntry) +
                       CheckRows(c, x, before, after, headers, headers_after);
    const int want = x.log.empty() ? 0 : EXIT_FAILURES_LOGGED;
    if (status != want)
      diff += "exit status " + std::to_string(status) + ", not " + std::to_string(want) + "\n";
    if (totals.left != marked || totals.released != x.released)
      diff += "summary: released=" + std::to_string(totals.released) +
              " left-marked=" + std::to_string(totals.left) + ", not " +
              std::to_string(x.released) + " and " + std::to_string(marked) + "\n";
    if (closest.empty() || diff.size() < closest.size()) closest = diff;
    if (diff.empty()) break;
  }
  bad += closest;

  // A second run sends nothing new: no record of a row the first released,
  // and, but for order headers whose first run stopped, none at all.
  const size_t sizes[3] = {0, ReadFileBytes(b.tree.buff() + "/SndDnl1.buf").size(),
                           ReadFileBytes(b.tree.buff() + "/SndDnl2.buf").size()};
  RunDownload(c.marker, t.keyword);
  std::set<std::string> waiting;  // the keys of rows still marked, as a body holds them
  for (const GenRow& r : c.rows)
    if (after.count(r.key) && after.at(r.key).at(dwn) == marker) waiting.insert(BodyKey(t, r));
  for (const ModelRecord& r : Records(b.tree, sizes, &bad))
    if (!stopped || !waiting.count(r.key)) bad += "the second run sent " + ShowRecord(r) + "\n";
  return bad;
}

rc::Gen<GenCase> Cases() {
  return rc::gen::exec([] { return Generate(*rc::gen::inRange(0, 6)); });
}

RC_GTEST_PROP(DownloadModel, EveryValidRowFlowsAndNothingElseChanges, ()) {
  const GenCase c = *Cases();
  const std::string bad = RunCase(c, false);
  RC_ASSERT(bad == "");
}

RC_GTEST_PROP(DownloadModel, EmptyTextStoredAsNullChangesNothing, ()) {
  if (Test_OnServer()) return;  // the embedded database stands in for Oracle
  const GenCase c = *Cases();
  const std::string bad = RunCase(c, true);
  RC_ASSERT(bad == "");
}

// ---- another program at work while the download runs

// What another program does to a row after one of the download's commits.
enum class Op : uint8_t { kRemark, kUnmark, kDelete, kOtherMarker };
struct Mutation {
  int after_commit;  // the download's commit it follows (1, 2, ...)
  int row;
  Op op;
  bool pending = false;  // the row was fetched but not yet released then
};

// The text column whose value a record shows, and where its body shows it.
struct Content {
  std::string column;
  size_t at, width;
};
Content ContentOf(const TableCase& t) {
  const std::string r = t.record;
  if (r == "PNR") return {"PrvKst", 8, 7};
  if (r == "UBG") return {"UbgBez", 5, 30};
  if (r == "APP") return {"AppBz1", 17, 30};
  return {std::string(t.prefix) + (r == "APK" ? "Bz1" : "Bez"), r == "APK" ? 12u : 10u, 30};
}

struct Interleaving {
  GenCase c;
  std::vector<Mutation> muts;  // at most one a row
  std::vector<Mutation>* applied = nullptr;
  Bench* bench = nullptr;
  int commits = 0;
  time_t clock = 0;  // the program's, fixed; a second later at each commit
};
Interleaving* g_run = nullptr;

std::string Where(const TableCase& t, const GenRow& r) { return t.Where(r.key); }

// The commit hook: the mutations due after this commit, each noted with
// whether its row was still waiting for its release.
void AfterCommit() {
  Interleaving& w = *g_run;
  ++w.commits;
  // Another program marks with the database's time, a second after the
  // download's last step.
  Plat_SetClock(++w.clock);
  struct tm tm;
  Plat_LocalTime(w.clock, &tm);
  char when[24];
  strftime(when, sizeof when, "'%Y-%m-%d %H:%M:%S'", &tm);
  const TableCase& t = ReleasingTables()[w.c.table];
  for (Mutation m : w.muts) {
    if (m.after_commit != w.commits) continue;
    const GenRow& r = w.c.rows[static_cast<size_t>(m.row)];
    const auto now =
        w.bench->tree.Query("SELECT " + t.Dwn() + " FROM " + t.Table() + " WHERE " + Where(t, r));
    m.pending = !now.empty() && now[0][0] == "M1";
    const std::string v = "'v" + std::to_string(m.row + 1) + "'",
                      set = "UPDATE " + t.Table() + " SET ";
    const std::string dat = std::string(t.prefix) + "Dat = " + when;
    const std::string content = ContentOf(t).column + " = " + v;
    switch (m.op) {
      case Op::kRemark:
        w.bench->tree.Exec(set + t.Dwn() + " = 'M1', " + t.Dna() + " = 'AEN', " + content + ", " +
                           dat + " WHERE " + Where(t, r));
        break;
      case Op::kUnmark:
        w.bench->tree.Exec(set + t.Dwn() + " = NULL, " + t.Dna() + " = NULL WHERE " + Where(t, r));
        break;
      case Op::kDelete:
        w.bench->tree.Exec("DELETE FROM " + t.Table() + " WHERE " + Where(t, r));
        break;
      case Op::kOtherMarker:
        w.bench->tree.Exec(set + t.Dwn() + " = 'M2', " + t.Dna() + " = 'AEN', " + content + ", " +
                           dat + " WHERE " + Where(t, r));
        break;
    }
    w.applied->push_back(m);
  }
}

// The entry a release writes when it finds its row changed by m (made
// while the row waited for its release); "" for none.
std::string EntryOf(const TableCase& t, const GenRow& r, Op op) {
  const std::string rec = t.record, frei = std::string(t.prefix) + "_Frei|";
  switch (op) {
    case Op::kUnmark:
      return frei + "Zeile bereits freigegeben|1403";
    case Op::kOtherMarker:
      return frei + "Zeile geaendert, bleibt markiert|0";
    case Op::kRemark:  // the same marks: its change time tells
      if (*r.dna != "AEN") return frei + "Zeile geaendert, bleibt markiert|0";
      return frei + "Zeile geaendert, bleibt markiert|1403";
    case Op::kDelete:
      if (rec == "PNR") return "PrvDnl|Fehler bei Prv_PKeyReadk|1403";
      if (rec == "APP") return *r.dna == "LOE" ? "App_Frei|Fehler bei Apk_PKeyDel|1403" : "";
      return std::string(t.prefix) + "Dnl|Fehler bei " + t.prefix + "_PKeyUpd|1403";
  }
  return "";
}

Interleaving GenerateInterleaving() {
  Interleaving w;
  w.c.table = *rc::gen::inRange(0, 6);
  const TableCase& t = ReleasingTables()[w.c.table];
  w.c.group_rows = *rc::gen::element(1, 2, 3);
  w.c.held = *rc::gen::arbitrary<bool>();
  const int n = *rc::gen::inRange(1, 9);
  for (int i = 0; i < n; ++i) {
    GenRow r;
    r.key = Key(t, i, 0, false);
    r.dwn = "M1";
    r.dna = *rc::gen::element<std::string>("NEU", "AEN", "LOE");
    r.fbe = *rc::gen::element<std::string>("FB01", "FB02");
    r.name = "Name";
    r.awa = *rc::gen::inRange(1, 4);
    w.c.rows.push_back(r);
    if (*rc::gen::inRange(0, 3) == 0) continue;  // two rows in three meet another program
    const Op op = *rc::gen::element(Op::kRemark, Op::kUnmark, Op::kDelete, Op::kOtherMarker);
    if (op == Op::kDelete && std::string(t.record) == "APK") continue;  // it ends the download
    w.muts.push_back({*rc::gen::inRange(1, 4), i, op});
  }
  return w;
}

// How rapidcheck shows a failing interleaving.
void showValue(const Interleaving& w, std::ostream& os) {
  ::showValue(w.c, os);
  for (const Mutation& m : w.muts)
    os << "  after commit " << m.after_commit << ": row " << m.row << " op " << int(m.op) << "\n";
}

// The download runs with the mutations made between its commits, then once
// more on its own: no row is lost (a row released carries the content its
// last record showed, unless another program emptied its marks), none is
// left marked, and each mutation that met its row waiting for the release
// is logged as the release's finding, and nothing else is.
std::string RunInterleaving(Interleaving w) {
  Bench& b = TheBench(false);
  const TableCase& t = ReleasingTables()[w.c.table];
  const Content content = ContentOf(t);
  Load(b.tree, w.c);
  b.tree.Exec("UPDATE " + t.Table() + " SET " + content.column + " = 'v0'");
  std::vector<Mutation> applied;
  w.applied = &applied;
  w.bench = &b;
  g_run = &w;
  w.clock = time(nullptr);
  Plat_SetClock(w.clock);
  Db_SetCommitHook(AfterCommit);
  int first;
  {
    const Grouping grouping(w.c);
    first = RunDownload("M1", t.keyword);
  }
  Db_SetCommitHook(nullptr);
  // The second run a second after the last change, on the same clock: on
  // the real one it could read its start in the second before a change
  // time the fixed clock had put ahead, and take that change for a newer
  // one.
  Plat_SetClock(++w.clock);
  const std::vector<std::string> log = LogEntries(b.tree.log());
  const int second = RunDownload("M1", t.keyword);
  Plat_SetClock(0);
  std::vector<std::string> want;
  for (const Mutation& m : applied) {
    const std::string e = m.pending ? EntryOf(t, w.c.rows[static_cast<size_t>(m.row)], m.op) : "";
    if (!e.empty()) want.push_back(e);
  }
  std::string bad = Diff("log entries", log, want, ShowEntry);
  if (first != (want.empty() ? 0 : EXIT_FAILURES_LOGGED) || second != 0)
    bad += "exit statuses " + std::to_string(first) + " and " + std::to_string(second) + "\n";
  if (LogEntries(b.tree.log()).size() != log.size()) bad += "the second run logged\n";

  // The last record of each key, by body.
  std::map<std::string, std::string> last;  // key in the body -> content in the body
  for (int g = 1; g <= 2; ++g) {
    const std::string bytes = ReadFileBytes(b.tree.buff() + "/SndDnl" + std::to_string(g) + ".buf");
    for (size_t at = 0; at + 552 <= bytes.size(); at += 552) {
      const std::string body = bytes.substr(at + 111, 438);
      if (bytes.substr(at + 90, 3) == "AWN") continue;
      std::string v = body.substr(content.at, content.width);
      last[body.substr(t.key_at, t.key_width)] = v.substr(0, v.find(' '));
    }
  }
  std::string dwn = t.Dwn(), col = content.column;
  std::transform(dwn.begin(), dwn.end(), dwn.begin(), ::tolower);
  std::transform(col.begin(), col.end(), col.begin(), ::tolower);
  const Snapshot now = Take(b, t.Table(), std::string(t.record) == "APP" ? 2 : 1);
  for (size_t i = 0; i < w.c.rows.size(); ++i) {
    const GenRow& r = w.c.rows[i];
    const Mutation* m = nullptr;
    for (const Mutation& a : applied) m = a.row == static_cast<int>(i) ? &a : m;
    const std::string body_key = BodyKey(t, r);
    auto row = now.find(r.key);
    if (row == now.end()) {
      if (!(m && m->op == Op::kDelete) && !(last.count(body_key) && *r.dna == "LOE"))
        bad += "row " + r.key + " gone without its deletion sent\n";
      continue;
    }
    const std::string marks = row->second.at(dwn), has = row->second.at(col);
    if (marks == "M1") bad += "row " + r.key + " left marked\n";
    if (marks != "<NULL>" || (m && m->op == Op::kUnmark)) continue;  // another marker's, or let go
    if (!last.count(body_key) || last[body_key] != has)
      bad += "row " + r.key + " released with " + has + ", its last record showing " +
             (last.count(body_key) ? last[body_key] : "none") + "\n";
  }
  return bad;
}

RC_GTEST_PROP(DownloadModel, AnotherProgramAtWorkLosesNoRow, ()) {
  const Interleaving w = *rc::gen::exec(GenerateInterleaving);
  const std::string bad = RunInterleaving(w);
  RC_ASSERT(bad == "");
}

// The cases the properties once failed on, shrunk, kept as they were.
GenRow Marked(const std::string& key, Text dna, Ksg ksg = Ksg::kOne, Text fbe = "FB01") {
  GenRow r;
  r.key = key;
  r.dwn = "M1";
  r.dna = dna;
  r.fbe = fbe;
  r.ksg = ksg;
  return r;
}

TEST(CounterexampleTest, CasesTheModelOnceCaught) {
  struct Case {
    const char* what;
    GenCase c;
  } cases[] = {
      {"an empty action code is released", {0, "M1", {Marked("000000001000", "")}}},
      {"a NULL action code is released", {4, "M1", {Marked("1000", std::nullopt)}}},
      {"a marker blank in its first 8 characters is refused", {0, "        X", {}}},
      {"a group the cursor repeats deletes once",
       {2, "M1", {Marked("0000001000", "LOE", Ksg::kTwo)}}},
      {"a repeated group no terminal serves counts once",
       {2, "M1", {Marked("0000001000", "AEN", Ksg::kTwo, "")}}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCase(c.c, false), "") << c.what;
}

TEST(CounterexampleTest, InterleavingsTheModelOnceCaught) {
  struct Case {
    const char* what;
    int table;
    Text dna;
    Op op;
  } cases[] = {
      {"a reason un-marked while it waits for its release", 4, "AEN", Op::kUnmark},
      {"a reason deleted while it waits for its release", 4, "AEN", Op::kDelete},
      {"a group marked again alike while it waits", 2, "AEN", Op::kRemark},
  };
  for (const Case& c : cases) {
    Interleaving w;
    w.c.table = c.table;
    w.c.group_rows = 1;
    for (int i = 0; i < 3; ++i)
      w.c.rows.push_back(Marked(Key(ReleasingTables()[c.table], i, 0, false), c.dna));
    w.muts.push_back({1, 2, c.op});
    EXPECT_EQ(RunInterleaving(w), "") << c.what;
  }
}

}  // namespace
