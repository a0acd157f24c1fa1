// What monitoring reads of velmarkon-status, read back the way a monitoring
// system does, strictly: a JSON document (UTF-8 throughout, every escape
// and number by the grammar, no key twice in an object), the Prometheus
// text exposition (every sample line, each series once) and a Nagios
// plugin line (state, text, performance data by the plugin rules).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
  enum Kind { kMissing, kNull, kBool, kNumber, kString, kArray, kObject } kind = kMissing;
  bool b = false;
  std::string text;  // a string's value (UTF-8), a number as written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // A member or an item; a value of kind kMissing when there is none.
  const JsonValue& operator[](const std::string& key) const;
  const JsonValue& operator[](size_t i) const;
  long long Int() const;  // a number's value (0 for anything else)
};

// Parses text as one JSON document; false, with the reason and its place,
// when it is not one.
bool JsonParse(const std::string& text, JsonValue* out, std::string* error);

// The samples of an exposition, "name{labels}" to value as written; false,
// with the reason, for a line that does not read or a series given twice.
bool PromParse(const std::string& text, std::map<std::string, std::string>* samples,
               std::string* error);

// `promtool check metrics` on text: "" when it passes, its output when it
// does not, "skip" when promtool is not installed; "" in the Windows build,
// which has no promtool.
std::string PromtoolCheck(const std::string& text);

struct NagiosLine {
  std::string state;                        // "OK", "WARNING", "CRITICAL", "UNKNOWN"
  std::string text;                         // after "SERVICE STATE - ", up to the performance data
  std::map<std::string, std::string> perf;  // label to value (with its unit)
};

// Reads the output of a plugin that exited with status: one line "VELMARKON
// STATE - text | label=value[unit] ...", the state the one the status
// means, no '|' in the text, each performance label once. False, with the
// reason, otherwise.
bool NagiosParse(const std::string& out, int status, NagiosLine* line, std::string* error);
