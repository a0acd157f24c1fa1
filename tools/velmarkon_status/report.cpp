// velmarkon-status: reading the report (see report.h).
#include "tools/velmarkon_status/report.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "db/session.h"
#include "run/download_main.h"
#include "sendbuf/snddnl.h"
#include "support/cp1252.h"
#include "support/datetime.h"
#include "support/messages.h"
#include "support/platform.h"

Encoding TerminalEncoding() {
  // The locale the environment names, in the order of precedence, even one
  // that is not installed; without one, the system's (on Windows
  // "Language_Country.1252").
  std::string name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(var);
    if (name.empty() && v && *v) name = v;
  }
  if (name.empty()) {
    const char* set = setlocale(LC_CTYPE, "");
    name = set ? set : "";
    setlocale(LC_CTYPE, "C");
  }
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos)
    return ENC_UTF8;
  if (name.find("1252") != std::string::npos) return ENC_CP1252;
  return ENC_ASCII;
}

std::string Show(const char* cp1252, Encoding enc) {
  std::string clean;
  for (const char* s = cp1252; *s; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    const bool control = c < 0x20 || c == 0x7F;
    clean += control || (enc == ENC_ASCII && c >= 0x80) ? '?' : *s;
  }
  if (enc != ENC_UTF8) return clean;
  std::string utf8(3 * clean.size() + 1, '\0');
  utf8.resize(Cp1252_ToUtf8(clean.c_str(), utf8.data(), utf8.size()));
  return utf8;
}

std::string Ascii(const char* utf8) {
  std::string out;
  for (const char* p = utf8; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) out += *p;
    if (c >= 0xC0) out += '?';  // a character's first byte; its others are left off
  }
  return out;
}

std::string JsonUtf8(const std::string& utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string Json(const char* cp1252) {
  std::string utf8(3 * strlen(cp1252) + 1, '\0');
  utf8.resize(Cp1252_ToUtf8(cp1252, utf8.data(), utf8.size()));
  return JsonUtf8(utf8);
}

std::string JsonCode(const char* code) {
  char* end = nullptr;
  const long v = strtol(code, &end, 10);
  return end != code && *end == '\0' ? std::to_string(v) : Json(code);
}

std::string When(const char* stamp) {
  if (strlen(stamp) != 14) return "";
  char out[20];
  snprintf(out, sizeof out, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", stamp, stamp + 4, stamp + 6, stamp + 8,
           stamp + 10, stamp + 12);
  return out;
}

time_t TimeOf(const char* stamp) {
  int v[6];
  if (strlen(stamp) != 14 ||
      sscanf(stamp, "%4d%2d%2d%2d%2d%2d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return -1;
  struct tm tm = {};
  tm.tm_year = v[0] - 1900;
  tm.tm_mon = v[1] - 1;
  tm.tm_mday = v[2];
  tm.tm_hour = v[3];
  tm.tm_min = v[4];
  tm.tm_sec = v[5];
  tm.tm_isdst = -1;
  return mktime(&tm);
}

namespace {

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

std::string Rfc3339(const char* stamp) {
  const time_t t = TimeOf(stamp);
  if (t == -1) return "";
  struct tm lt;
  Plat_LocalTime(t, &lt);
  // The local time read as if it were UTC, less the time: the offset.
  const long long local = DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1),
                                        static_cast<unsigned>(lt.tm_mday)) *
                              86400 +
                          lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
  const long long offset = local - static_cast<long long>(t);
  const long long a = offset < 0 ? -offset : offset;
  char out[40];
  snprintf(out, sizeof out, "%.4s-%.2s-%.2sT%.2s:%.2s:%.2s%c%02lld:%02lld", stamp, stamp + 4,
           stamp + 6, stamp + 8, stamp + 10, stamp + 12, offset < 0 ? '-' : '+', a / 3600,
           a % 3600 / 60);
  return out;
}

namespace {

bool Blank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

void Attention(Report* r, int bit, const std::string& text) {
  r->status |= bit;
  r->attention.push_back(text);
}

void ReadFailed(Report* r, const char* table, int32_t rc) {
  char text[96];
  snprintf(text, sizeof text, "%s: cannot be read (result %d)", table, rc);
  Attention(r, ATT_DB, text);
}

void ReadDatabase(Report* r, const Options& o) {
  r->connect_rc = dbConnect();
  if (r->connect_rc != 0) {
    r->connect_cause = Db_ConnectCause();
    char text[400];
    snprintf(text, sizeof text, "database: cannot connect (result %d): %s", r->connect_rc,
             Db_ConnectCause());
    Attention(r, ATT_DB, text);
    // Every part keeps its place, with the connect's result.
    for (TableReport& t : r->tables) t.rc = r->connect_rc;
    r->upd_rc = r->connect_rc;
    return;
  }
  for (int t = 0; t < STATUS_TABLES; ++t) {
    TableReport& tr = r->tables[t];
    tr.rc = Status_OpenWaiting(t);
    if (tr.rc != 0) {
      ReadFailed(r, tr.name, tr.rc);
      continue;
    }
    WaitingRows g = {};
    char oldest_stale[15] = "";
    while ((tr.rc = Status_FetchWaiting(t, &g.g)) == 0) {
      const long age = Report_Age(*r, g.g.oldest);
      g.stale = o.stale_hours >= 0 && age > o.stale_hours * 3600LL;
      tr.groups.push_back(g);
      if (g.stale && (!oldest_stale[0] || strcmp(g.g.oldest, oldest_stale) < 0))
        memcpy(oldest_stale, g.g.oldest, sizeof oldest_stale);
    }
    if (oldest_stale[0]) {
      char text[128];
      snprintf(text, sizeof text, "%s: rows marked longer than %ld hours, the oldest since %s",
               tr.name, o.stale_hours, When(oldest_stale).c_str());
      Attention(r, ATT_STALE, text);
    }
    const int32_t close_rc = Status_CloseWaiting(t);
    if (tr.rc == 1403) tr.rc = close_rc;
    if (tr.rc != 0) ReadFailed(r, tr.name, tr.rc);
  }
  r->upd_rc = Upd_PKeyReadk(&r->req);
  if (r->upd_rc == 0) r->stamp_rc = Status_ReadRequestStamp(r->upd_at, r->upd_by);
  if (r->upd_rc != 0 && r->upd_rc != 1403) ReadFailed(r, "Kvs543Upd", r->upd_rc);
  dbDisconnect();  // read only: the session ends without a change
}

void ReadSendBuffers(Report* r) {
  r->buf_rc = Snd_Scan(SND_DIR, nullptr, 0);
  if (r->buf_rc > 0) {
    r->bufs.resize(static_cast<size_t>(r->buf_rc));
    r->buf_rc = Snd_Scan(SND_DIR, r->bufs.data(), r->buf_rc);
    if (r->buf_rc >= 0 && static_cast<size_t>(r->buf_rc) < r->bufs.size())
      r->bufs.resize(static_cast<size_t>(r->buf_rc));  // a file went away in between
  }
  if (r->buf_rc < 0) {
    r->bufs.clear();
    Attention(r, ATT_SENDBUF, SND_DIR ": cannot be read");
    return;
  }
  for (const SndFileInfo& f : r->bufs) {
    char text[128];
    if (f.rc != 0) {
      snprintf(text, sizeof text, "%s: cannot be read", f.name);
      Attention(r, ATT_SENDBUF, text);
    } else if (f.tail != 0) {
      snprintf(text, sizeof text, "%s: torn, %d byte(s) after the last whole record", f.name,
               f.tail);
      Attention(r, ATT_SENDBUF, text);
    }
  }
}

void ReadLog(Report* r, const Options& o) {
  r->run_rc = LastRun_Read(LAST_RUN_FILE_PATH, &r->run);
  r->last.resize(static_cast<size_t>(o.log_n));
  r->log_rc = LogRead(MSG_FILE_PATH, r->run.clean_end, r->last.data(), o.log_n, &r->log);
  r->last.resize(static_cast<size_t>(r->log.kept));
  if (r->log_rc == -1) {
    Attention(r, ATT_LOG, MSG_FILE_PATH ": cannot be read");
  } else if (r->log.newer > 0) {
    char text[128];
    snprintf(text, sizeof text, "%d log entr%s %s", r->log.newer, r->log.newer == 1 ? "y" : "ies",
             r->run.clean_end[0] ? "after the last clean run" : "and no clean run on record");
    Attention(r, ATT_LOG, text);
  }
  if (o.max_run_age < 0) return;
  const long age = r->run_rc == 0 ? Report_Age(*r, r->run.end) : -1;
  char text[128];
  if (age < 0)
    snprintf(text, sizeof text, "no run on record (--max-run-age %ld minutes)", o.max_run_age);
  else if (age > o.max_run_age * 60LL)
    snprintf(text, sizeof text, "the last run ended %ld minutes ago, more than %ld", age / 60,
             o.max_run_age);
  else
    return;
  Attention(r, ATT_RUN_AGE, text);
}

}  // namespace

std::vector<RangePair> Ranges(const UpdateRequest& q) {
  const RangePair all[] = {
      {"UpdAkv", "UpdAkb", "order headers", q.UpdAkv, q.UpdAkb},
      {"UpdAav", "UpdAab", "order operations (order)", q.UpdAav, q.UpdAab},
      {"UpdApv", "UpdApb", "order operations (operation)", q.UpdApv, q.UpdApb},
      {"UpdAgv", "UpdAgb", "workplace groups", q.UpdAgv, q.UpdAgb},
      {"UpdAlv", "UpdAlb", "workplaces", q.UpdAlv, q.UpdAlb},
      {"UpdUgv", "UpdUgb", "interruption reasons", q.UpdUgv, q.UpdUgb},
      {"UpdAuv", "UpdAub", "(not used by a run)", q.UpdAuv, q.UpdAub},
      {"UpdPvv", "UpdPvb", "personnel", q.UpdPvv, q.UpdPvb},
      {"UpdKsv", "UpdKsb", "cost centres", q.UpdKsv, q.UpdKsb},
  };
  std::vector<RangePair> out;
  for (const RangePair& p : all)
    if (!Blank(p.from) || !Blank(p.to)) out.push_back(p);
  return out;
}

long Report_Age(const Report& r, const char* stamp) {
  const time_t t = TimeOf(stamp);
  return t == -1 ? -1 : static_cast<long>(difftime(r.now_t, t));
}

const char* Report_Hint(const LogEntryText& e) {
  const MsgCatalogueEntry* c = Msg_CatalogueEntry(Show(e.message, ENC_UTF8).c_str());
  return c ? c->hint : nullptr;
}

void Report_Read(Report* r, const Options& o) {
  for (int t = 0; t < STATUS_TABLES; ++t) r->tables[t].name = kStatusTables[t];
  char unused[9];
  Get_DateTime(r->now, unused, 4);
  r->now_t = TimeOf(r->now);
  std::error_code ec;
  r->folder = std::filesystem::current_path(ec).string();
  ReadDatabase(r, o);
  ReadSendBuffers(r);
  ReadLog(r, o);
}
