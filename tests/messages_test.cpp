// The catalogue of the log's entries (docs/messages.md, carried by the
// programs) against the code: every message and function name the program
// can write to the log is collected from its sources (the calls of
// Msg_Report, the log texts of the table descriptors, the texts marked
// MSG_TEXT) and must stand in the catalogue, a function beside its message.
#include "support/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/cp1252.h"
#include "tests/test_env.h"

namespace {

namespace fs = std::filesystem;

// A C string literal's text (its escapes undone, Windows-1252) as UTF-8.
std::string Literal(const std::string& body) {
  std::string bytes;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      bytes += body[i];
    } else if (body[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(body.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += body[++i] == 'n' ? '\n' : body[i];
    }
  }
  std::string utf8(3 * bytes.size() + 1, '\0');
  utf8.resize(Cp1252_ToUtf8(bytes.c_str(), utf8.data(), utf8.size()));
  return utf8;
}

// The string literals in text, adjacent ones joined.
std::vector<std::string> Literals(const std::string& text) {
  std::vector<std::string> out;
  bool joined = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      std::string s = Literal(text.substr(i + 1, end - i - 1));
      if (joined && !out.empty())
        out.back() += s;
      else
        out.push_back(s);
      joined = true;
      i = end;
    } else if (text[i] != ' ' && text[i] != '\n') {
      joined = false;
    }
  }
  return out;
}

// Source text with its comments blanked (strings kept).
std::string Code(const std::string& path) {
  std::string s = ReadFileBytes(path);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"' || s[i] == '\'') {
      const char q = s[i];
      for (++i; i < s.size() && s[i] != q; ++i)
        if (s[i] == '\\') ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') s[i++] = ' ';
    }
  }
  return s;
}

// The arguments of the call whose '(' is at open, split at its top-level commas.
std::vector<std::string> Arguments(const std::string& s, size_t open) {
  std::vector<std::string> args(1);
  int depth = 0;
  for (size_t i = open + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      size_t end = i + 1;
      while (s[end] != '"') end += s[end] == '\\' ? 2 : 1;
      args.back() += s.substr(i, end - i + 1);
      i = end;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      args.emplace_back();
      continue;
    }
    args.back() += c;
  }
  return args;
}

// What the code can write to the log.
struct Collected {
  std::set<std::string> messages, functions;
  std::set<std::pair<std::string, std::string>> pairs;  // both written as they stand
};

Collected Collect() {
  static const char* const kFunctionFields[] = {".name = ", ".dnl_name = ", ".sel_name = "};
  Collected c;
  for (const char* dir : {"run", "support", "db", "download", "sendbuf"}) {
    for (const auto& f : fs::recursive_directory_iterator(std::string(VK_SOURCE_DIR) + "/" + dir)) {
      const std::string path = f.path().string();
      if (path.ends_with("support/msg.cpp") || path.ends_with("support/msg.h")) continue;
      if (!path.ends_with(".cpp") && !path.ends_with(".h")) continue;
      const std::string s = Code(path);
      for (size_t at = s.find("Msg_Report("); at != std::string::npos;
           at = s.find("Msg_Report(", at + 1)) {
        std::vector<std::string> args = Arguments(s, at + 10);
        if (args.size() < 2) continue;
        std::vector<std::string> fns = Literals(args[0]), msgs = Literals(args[1]);
        c.functions.insert(fns.begin(), fns.end());
        c.messages.insert(msgs.begin(), msgs.end());
        for (const std::string& fn : fns)
          for (const std::string& m : msgs) c.pairs.insert({fn, m});
      }
      for (size_t at = s.find("MSG_TEXT("); at != std::string::npos;
           at = s.find("MSG_TEXT(", at + 1))
        for (const std::string& m : Literals(Arguments(s, at + 8)[0])) c.messages.insert(m);
      // The log texts of the table descriptors.
      for (size_t at = s.find('.'); at != std::string::npos; at = s.find('.', at + 1)) {
        const size_t eq = s.find(" = \"", at);
        if (eq == std::string::npos || eq - at > 16) continue;
        const std::string field = s.substr(at, eq + 3 - at);
        std::string value = Literals(s.substr(eq + 3, s.find_first_of(",\n", eq + 4) - eq - 3))[0];
        bool fn = false;
        for (const char* f : kFunctionFields) fn = fn || field == f;
        if (fn) c.functions.insert(value);
        if (field.find("failure = ") != std::string::npos) c.messages.insert(value);
      }
      // A release's entries: {function, message}.
      for (size_t at = s.find("_failed = {"); at != std::string::npos;
           at = s.find("_failed = {", at + 1)) {
        const size_t open = at + 10;
        std::vector<std::string> entry = Literals(s.substr(open, s.find('}', open) - open));
        if (entry.size() != 2) continue;
        c.functions.insert(entry[0]);
        c.messages.insert(entry[1]);
        c.pairs.insert({entry[0], entry[1]});
      }
    }
  }
  return c;
}

bool Lists(const MsgCatalogueEntry* e, const std::string& function) {
  const std::string list = e->functions;
  for (size_t at = list.find(function); at != std::string::npos; at = list.find(function, at + 1))
    if ((at == 0 || list[at - 1] == ' ') &&
        (at + function.size() == list.size() || list[at + function.size()] == ' '))
      return true;
  return false;
}

TEST(MessageCatalogueTest, EveryEntryTheCodeCanWriteIsInTheCatalogue) {
  const Collected c = Collect();
  ASSERT_GT(c.messages.size(), 60u);  // the collection itself works
  for (std::string m : c.messages) {
    if (m.ends_with(" %s")) m.resize(m.size() - 3);  // a key follows
    EXPECT_NE(Msg_CatalogueEntry(m.c_str()), nullptr) << "docs/messages.md lacks \"" << m << '"';
  }
  int n = 0;
  const MsgCatalogueEntry* all = Msg_Catalogue(&n);
  for (const std::string& fn : c.functions) {
    bool found = false;
    for (int i = 0; i < n; ++i) found = found || Lists(&all[i], fn);
    EXPECT_TRUE(found) << "docs/messages.md names no entry of the function " << fn;
  }
  for (const auto& [fn, m] : c.pairs) {
    const MsgCatalogueEntry* e = Msg_CatalogueEntry(m.c_str());
    if (e) {
      EXPECT_TRUE(Lists(e, fn)) << "docs/messages.md: \"" << m << "\" lacks " << fn;
    }
  }
}

}  // namespace
