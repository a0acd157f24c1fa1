// The model of one table download (see model.h).
#include "tests/props/model.h"

#include <algorithm>

#include "support/cp1252.h"

namespace {

std::string Cp1252(const std::string& utf8) {
  // One byte more than the input is reserved, and the length the converter returns then trims the
  // buffer to the converted text.
  std::string out(utf8.size() + 1, '\0');
  out.resize(Cp1252_FromUtf8(utf8.data(), utf8.size(), out.data(), out.size()));
  return out;
}

std::string Pad(const std::string& s, size_t w) {
  // Strings already at least w long come back unchanged and are never cut, so Pad("AB", 4) gives
  // "AB  " and Pad("ABCDE", 4) gives "ABCDE".
  return s.size() < w ? s + std::string(w - s.size(), ' ') : s;
}

// An absent value never matches, not even an empty v.
bool Is(const Text& t, const char* v) { return t && *t == v; }

// The terminal group that serves a production area (the tests' groups).
int GroupOf(const Text& fbe) {
  if (Is(fbe, "FB01")) return 1;
  if (Is(fbe, "FB02") || Is(fbe, "FB03")) return 2;
  return 0;
}

// How many times the workplace-group cursor delivers a group: once per
// assignment valid today (valid-to today included).
int Copies(Ksg k) {
  switch (k) {
    case Ksg::kOne:
    case Ksg::kEndsToday:
      return 1;
    case Ksg::kTwo:
      return 2;
    default:
      return 0;
  }
}

// The workplace's lookup of its group's one cost centre valid past today.
int32_t Lookup(Ksg k) {
  // Only kOne finds a cost centre (0); kTwo yields -2112, and every other value yields 1403.
  if (k == Ksg::kOne) return 0;
  return k == Ksg::kTwo ? -2112 : 1403;
}

std::string Entry(const std::string& fn, const std::string& message, int32_t code) {
  return fn + "|" + message + "|" + std::to_string(code);
}

}  // namespace

std::string RunMarker(const GenCase& c) {
  const std::string m = c.marker.substr(0, 8);
  // A marker that is empty or all blanks becomes "", so only rows whose dwn is present and empty
  // match it.
  return m.find_first_not_of(' ') == std::string::npos ? "" : m;
}

GenRow Stored(const GenRow& r, const Storage& s) {
  GenRow out = r;
  // Only the four text fields change: an empty string becomes absent when the storage cannot keep
  // empty strings.
  if (!s.empty_is_null) return out;
  for (Text* t : {&out.dwn, &out.dna, &out.fbe, &out.name})
    if (t->has_value() && (*t)->empty()) t->reset();
  return out;
}

std::string ShownKey(const TableCase& t, const GenRow& r) {
  // APP keys must have at least 12 characters, or substr(12) throws std::out_of_range.
  if (std::string(t.record) == "APP") return Cp1252(r.key.substr(0, 12) + "/" + r.key.substr(12));
  return Cp1252(r.key);
}

std::string BodyKey(const TableCase& t, const GenRow& r) {
  // APP bodies use fixed columns of 12 and 5; an overlong part still widens the record because Pad
  // does not cut.
  if (std::string(t.record) == "APP")
    return Pad(Cp1252(r.key.substr(0, 12)), 12) + Pad(Cp1252(r.key.substr(12)), 5);
  return Pad(Cp1252(r.key), t.key_width);
}

std::vector<std::vector<const GenRow*>> Delivered(const GenCase& c, const Storage& s) {
  const bool groups = std::string(ReleasingTables()[c.table].record) == "MAG";
  std::vector<const GenRow*> rows;
  for (const GenRow& r : c.rows) {
    if (!Is(r.dwn, RunMarker(c).c_str())) continue;
    // Only MAG tables repeat a row, once per group copy, so kTwo rows appear twice and rows with
    // no current assignment disappear.
    for (int i = groups ? Copies(r.ksg) : 1; i > 0; --i) rows.push_back(&r);
  }
  auto rank = [&](const GenRow* r) {
    // Rows without an area rank 0 (first) or 2 (last), depending on storage. With areas FB02, none
    // and FB01 and null_first false, the order is FB01, FB02, then the row with no area.
    return std::make_pair(r->fbe ? 1 : (s.null_first ? 0 : 2), r->fbe.value_or(""));
  };
  // The stable sort keeps input order within an area, which is the order the copies were pushed.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const GenRow* a, const GenRow* b) { return rank(a) < rank(b); });
  std::vector<std::vector<const GenRow*>> areas;
  for (const GenRow* r : rows) {
    // Equal ranks are adjacent after sorting, so each run of equal ranks becomes one area.
    if (areas.empty() || rank(areas.back()[0]) != rank(r)) areas.emplace_back();
    areas.back().push_back(r);
  }
  return areas;
}

RowOutcome Outcome(const GenCase& c, const GenRow& r, const Storage& s, bool first) {
  (void)s;
  const TableCase& t = ReleasingTables()[c.table];
  const std::string table = t.record, dnl = t.dnl, key = ShownKey(t, r);
  const std::string dna = Cp1252(r.dna.value_or(""));
  RowOutcome o;
  auto not_sent = [&](int32_t code) {
    o.log.push_back(Entry(dnl, t.SendFailure(), code));
    // Only a failed APK send stops the download; other tables go on with their next row.
    o.stops = table == "APK";
  };
  switch (r.bad) {
    case Bad::kKeyChar:  // a key without a Windows-1252 form would address another row
      not_sent(-12703);
      return o;
    case Bad::kDnaChar:
      o.log.push_back(Entry(dnl, t.ReadFailure() + " " + key, -12703));
      return o;
    case Bad::kNumber:
      o.log.push_back(Entry(dnl, t.ReadFailure() + " " + key, -1455));
      return o;
    case Bad::kNone:
      break;
  }
  if (table == "MAS" && Lookup(r.ksg) != 0) {
    not_sent(Lookup(r.ksg));
    return o;
  }
  const int group = GroupOf(r.fbe);
  if (group == 0) {  // no terminal group serves the area
    o.log.push_back(Entry("ReadFile", "IP-Ermitteln", 1403));
    not_sent(1403);
    // PNR looks up the terminal group twice, once for each of its two records, so a missing group
    // logs twice.
    if (table == "PNR") o.log.push_back(Entry("ReadFile", "IP-Ermitteln", 1403));  // its second
    return o;
  }
  auto action = [](const std::string& a) {
    // Right-aligns the action in three columns: "" becomes three blanks and "AB" becomes " AB".
    return std::string(3 - std::min<size_t>(3, a.size()), ' ') + a;
  };
  const std::string body_key = BodyKey(t, r);
  if (table == "PNR") {
    // PNR sends its own record and an AWN record; the PNR record says LOE only when the action is
    // LOE and awa is 3, and AEN otherwise.
    o.records.push_back({group, "PNR", (dna == "LOE" && r.awa == 3) ? "LOE" : "AEN", body_key});
    o.records.push_back({group, "AWN", action(dna), body_key});
  } else {
    o.records.push_back({group, table, action(dna), body_key});
  }
  if (!first) return o;  // a later copy of a row this download released
  const bool loe = dna == "LOE";
  if (table == "PNR")
    o.fate = !loe ? Fate::kUnmarked : r.awa == 3 ? Fate::kDeleted : Fate::kWithdrawn;
  else
    o.fate = loe ? Fate::kDeleted : Fate::kUnmarked;
  // APP rows also set afo: -1 for LOE, 1 for NEU, 0 otherwise.
  if (table == "APP") o.afo = loe ? -1 : dna == "NEU" ? 1 : 0;
  return o;
}
