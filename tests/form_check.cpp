// Reading the monitoring forms back (see form_check.h).
#include "tests/form_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>

#include "tests/test_env.h"
#include "tools/utf8.h"

namespace {

// Recursive-descent reader over a string it borrows by reference, so the text must outlive the
// reader; i_ is the read position and why_ holds the reason the last failing step gave, which
// Document reports together with the position where reading stopped.
class JsonReader {
 public:
  explicit JsonReader(const std::string& t) : s_(t) {}

  // The UTF-8 check runs over the whole text before any parsing, so String can later copy
  // non-escaped bytes as they stand; after that, exactly one value must be followed by nothing but
  // whitespace.
  bool Document(JsonValue* out, std::string* error) {
    for (size_t i = 0; i < s_.size();) {
      const size_t n =
          Utf8Length(reinterpret_cast<const unsigned char*>(s_.data()) + i, s_.size() - i);
      // A length of 0 marks a byte that starts no valid sequence; otherwise i jumps over the whole
      // sequence.
      if (n == 0) return Fail("a byte that is not UTF-8", i, error);
      i += n;
    }
    // The comma operator runs Space only after a value was read, so text left after it fails the
    // document.
    if (!Value(out, 0) || (Space(), i_ != s_.size())) return Fail(why_, i_, error);
    return true;
  }

 private:
  bool Fail(const std::string& why, size_t at, std::string* error) {
    *error = why + " at byte " + std::to_string(at) + ": \"" + s_.substr(at, 40) + "\"";
    return false;
  }
  // Returns false so that a caller can write `return No(...)` and keep the reason in one step.
  bool No(const char* why) {
    why_ = why;
    return false;
  }
  void Space() {
    while (i_ < s_.size() && strchr(" \t\r\n", s_[i_])) ++i_;
  }
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Reads exactly four hex digits at i_ and moves past them; for example "00e9" gives 0xE9.
  bool Unit(unsigned* u) {
    *u = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      if (i_ >= s_.size() || Hex(s_[i_]) < 0) return No("\\u without four hex digits");
      *u = *u * 16 + static_cast<unsigned>(Hex(s_[i_]));
    }
    return true;
  }
  // Encodes a code point as UTF-8; for example 0xE9 gives 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9
  // & 0x3F is 0x29.
  static void Put(std::string* out, unsigned cp) {
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | cp >> 6);
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | cp >> 12);
      *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | cp >> 18);
      *out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool String(std::string* out) {
    if (!Eat('"')) return No("a string expected");
    out->clear();
    while (i_ < s_.size() && s_[i_] != '"') {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c < 0x20) return No("a control character in a string");
      if (c != '\\') {
        *out += s_[i_++];
        continue;
      }
      if (++i_ >= s_.size()) return No("a string that ends in a backslash");
      const char e = s_[i_++];
      const char* plain = strchr("\"\\/bfnrt", e);
      // The escape letter's place in "\"\\/bfnrt" picks the character at the same place in the
      // second table; for example 'n' is at index 5, which gives '\n'.
      if (plain) {
        *out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
        continue;
      }
      if (e != 'u') return No("an escape JSON does not have");
      unsigned u = 0;
      if (!Unit(&u)) return false;
      if (u >= 0xDC00 && u <= 0xDFFF) return No("a lone low surrogate");
      if (u >= 0xD800 && u <= 0xDBFF) {
        unsigned low = 0;
        if (s_.compare(i_, 2, "\\u") != 0) return No("a lone high surrogate");
        i_ += 2;
        if (!Unit(&low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return No("a high surrogate without its low one");
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      }
      Put(out, u);
    }
    if (i_ >= s_.size()) return No("a string without its end");
    ++i_;
    return true;
  }
  bool Number(std::string* out) {
    // The anchored pattern takes the longest grammatical prefix, so "01" reads as "0" and a lone
    // "-" fails.
    static const std::regex kNumber(R"(^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    std::smatch m;
    const std::string rest = s_.substr(i_, 64);
    if (!std::regex_search(rest, m, kNumber)) return No("a value expected");
    *out = m[0];
    i_ += out->size();
    return true;
  }
  bool Value(JsonValue* v, int depth) {
    // Caps nesting at 64 levels, which bounds the recursion on hostile input.
    if (depth > 64) return No("nested too deep");
    Space();
    if (i_ >= s_.size()) return No("a value expected");
    const char c = s_[i_];
    if (c == '"') {
      v->kind = JsonValue::kString;
      return String(&v->text);
    }
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      v->kind = object ? JsonValue::kObject : JsonValue::kArray;
      ++i_;
      if (Eat(object ? '}' : ']')) return true;
      // Keys already seen in this object; a repeated key fails, and members keep the order they
      // were written in.
      std::set<std::string> keys;
      do {
        JsonValue item;
        std::string key;
        if (object) {
          if (!String(&key) || !Eat(':')) return No("a member expected");
          if (!keys.insert(key).second) return No("a key given twice");
        }
        if (!Value(&item, depth + 1)) return false;
        if (object)
          v->members.emplace_back(key, item);
        else
          v->items.push_back(item);
      } while (Eat(','));
      // A trailing comma, as in "[1,]", already fails in Value, since no value follows it.
      return Eat(object ? '}' : ']') || No("a list or object without its end");
    }
    // Literals match by prefix, so "nullx" reads null and leaves "x" for the caller to refuse.
    for (const char* w : {"true", "false", "null"})
      if (s_.compare(i_, strlen(w), w) == 0) {
        i_ += strlen(w);
        v->kind = w[0] == 'n' ? JsonValue::kNull : JsonValue::kBool;
        v->b = w[0] == 't';
        return true;
      }
    v->kind = JsonValue::kNumber;
    return Number(&v->text);
  }

  const std::string& s_;
  size_t i_ = 0;
  std::string why_;
};

}  // namespace

// Returns the first member with that key; a static empty value stands in for one that is missing,
// so lookups such as v["a"][0] can be chained without checks.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue kNone;
  for (const auto& [k, v] : members)
    if (k == key) return v;
  return kNone;
}

const JsonValue& JsonValue::operator[](size_t i) const {
  static const JsonValue kNone;
  return i < items.size() ? items[i] : kNone;
}

long long JsonValue::Int() const { return kind == kNumber ? atoll(text.c_str()) : 0; }

// out is reset first, so nothing from an earlier value survives; after a failure it may hold
// whatever was read before the error.
bool JsonParse(const std::string& text, JsonValue* out, std::string* error) {
  *out = JsonValue();
  return JsonReader(text).Document(out, error);
}

// Every line, including the last, must end in '\n'; blank lines and '#' lines are skipped. The key
// is the whole series text, and group 5 is the value; for example `up{job="a"} 1` maps
// "up{job=\"a\"}" to "1".
bool PromParse(const std::string& text, std::map<std::string, std::string>* samples,
               std::string* error) {
  // name{label="value",...} value: a value's escapes are \\, \" and \n alone.
  static const std::regex kSample(
      R"(^([a-zA-Z_:][a-zA-Z0-9_:]*(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\[\\"n])*",?)*\})?) ([-+0-9.eE]+|NaN|[+-]Inf)$)");
  samples->clear();
  size_t at = 0;
  for (size_t nl; at < text.size(); at = nl + 1) {
    nl = text.find('\n', at);
    if (nl == std::string::npos) return *error = "no line end at the end", false;
    const std::string line = text.substr(at, nl - at);
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    if (!std::regex_match(line, m, kSample)) return *error = "does not read: " + line, false;
    // A series counts as given twice only when it is written with the same labels in the same
    // order.
    if (!samples->emplace(m[1], m[5]).second) return *error = "given twice: " + line, false;
  }
  return true;
}

std::string PromtoolCheck(const std::string& text) {
#if defined(_WIN32)
  // The exposition text is built by the same code on both systems; promtool
  // checks it in the native build, the cross build has no promtool to run.
  (void)text;
  return "";
#else
  // Returns "skip" when the shell cannot find promtool on PATH.
  if (system("command -v promtool >/dev/null 2>&1") != 0) return "skip";
  // The temporary folder holds the input and output files for the length of the call.
  TempFolder dir("vkprom");
  const std::string in = dir.path() + "/metrics.prom", out = dir.path() + "/promtool.out";
  WriteFileBytes(in, text);
  // The paths are single-quoted for the shell, and promtool's output and errors both go to the out
  // file.
  const int rc = system(("promtool check metrics <'" + in + "' >'" + out + "' 2>&1").c_str());
  return rc == 0 ? "" : ReadFileBytes(out) + " (promtool status " + std::to_string(rc) + ")";
#endif
}

// One regex covers the whole output, including its single trailing newline; group 2 takes the text
// lazily up to " | ", and group 4 takes the performance data.
bool NagiosParse(const std::string& out, int status, NagiosLine* line, std::string* error) {
  static const char* const kStates[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  static const std::regex kLine(
      R"(^VELMARKON (OK|WARNING|CRITICAL|UNKNOWN) - ([^|\n]*?)( \| ([^|\n]*))?\n$)");
  static const std::regex kPerf(
      R"(^('[^'=]+'|[^' =]+)=(-?[0-9.]+|U)(s|ms|us|%|B|KB|MB|TB|c)?(;[-0-9.:~@]*){0,4}$)");
  std::smatch m;
  // The range check comes before kStates[status], which it indexes; for example status 2 requires
  // CRITICAL.
  if (status < 0 || status > 3) return *error = "exit status " + std::to_string(status), false;
  if (!std::regex_match(out, m, kLine)) return *error = "not one plugin line: " + out, false;
  line->state = m[1];
  line->text = m[2];
  if (line->state != kStates[status])
    return *error = line->state + " with exit status " + std::to_string(status), false;
  line->perf.clear();
  const std::string perf = m[4];
  // Items are split on single spaces, so a double space produces an empty item that fails the
  // pattern. For example "time=12ms;100;200" maps "time" to "12ms", and with no '|' there are no
  // items at all.
  for (size_t at = 0; at < perf.size();) {
    size_t sp = perf.find(' ', at);
    if (sp == std::string::npos) sp = perf.size();
    const std::string item = perf.substr(at, sp - at);
    std::smatch p;
    if (!std::regex_match(item, p, kPerf)) return *error = "performance data: " + item, false;
    if (!line->perf.emplace(p[1], std::string(p[2]) + std::string(p[3])).second)
      return *error = "performance label twice: " + item, false;
    at = sp + 1;
  }
  return true;
}
