// Looking at the send-buffer files from outside (see snd_scan.h).
#include "sendbuf/snd_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "sendbuf/record_format.h"
#include "sendbuf/snddnl.h"
#include "support/platform.h"
#include "support/text.h"

namespace fs = std::filesystem;

namespace {

// The n of "SndDnl<n>.buf", or -1 for any other name.
int32_t FileNumber(const std::string& name) {
  const char* s = name.c_str();
  if (strncmp(s, "SndDnl", 6) != 0) return -1;
  s += 6;
  int64_t n = 0;
  int digits = 0;
  // Reading at most nine digits keeps n within 999,999,999, so it fits an int32_t; "SndDnl007.buf"
  // gives 7, while "SndDnl.buf" and "SndDnl7.bak" give -1.
  while (isdigit(static_cast<unsigned char>(*s))) {
    n = n * 10 + (*s++ - '0');
    if (++digits > 9) return -1;
  }
  if (digits == 0 || strcmp(s, ".buf") != 0) return -1;
  return static_cast<int32_t>(n);
}

}  // namespace

int32_t Snd_Inspect(const char* path, SndFileInfo* info) {
  // rc stays -1 on every early return, so a caller can tell a file that could not be read from one
  // that was.
  info->rc = -1;
  std::string name = fs::path(path).filename().string();
  Txt_Copy(info->name, sizeof info->name, name.c_str());
  info->number = FileNumber(name);
  info->size = info->records = 0;
  info->tail = 0;
  info->newest[0] = '\0';

  // Only a regular file is read: a pipe at the name must not make us wait.
  PlatFile f;
  if (Plat_Open(path, PLAT_READ | PLAT_REGULAR_ONLY, &f) != 0) return -1;
  int64_t size = 0;
  char stamp[REC_STAMP_WIDTH];
  size_t got = 0;
  int32_t rc = Plat_SeekEnd(f, &size);
  // Bytes after the last whole record count as the tail: 1114 bytes give 2 records and a tail of
  // 10 when REC_LEN is 552.
  const int64_t records = size / REC_LEN;
  // The stamp is read from the last whole record only, at its stamp offset.
  if (rc == 0 && records > 0) rc = Plat_Seek(f, (records - 1) * REC_LEN + REC_STAMP_OFFSET);
  if (rc == 0 && records > 0) rc = Plat_Read(f, stamp, sizeof stamp, &got);
  Plat_Close(f);
  if (rc != 0 || (records > 0 && got != sizeof stamp)) return -1;
  info->size = size;
  info->records = records;
  info->tail = static_cast<int32_t>(size % REC_LEN);
  info->rc = 0;
  if (records == 0) return 0;
  // A stamp with any non-digit leaves newest empty, but rc is still 0.
  for (char c : stamp)
    if (!isdigit(static_cast<unsigned char>(c))) return 0;
  memcpy(info->newest, stamp, sizeof stamp);
  info->newest[14] = '\0';
  return 0;
}

int32_t Snd_Scan(const char* dir, SndFileInfo* out, int32_t max) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return -1;
  std::vector<std::pair<int32_t, std::string>> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return -1;
    const std::string name = it->path().filename().string();
    const int32_t n = FileNumber(name);
    if (n >= 0 && it->is_regular_file(ec)) files.emplace_back(n, it->path().string());
  }
  // Sorting the pairs orders the files by their number.
  std::sort(files.begin(), files.end());
  int32_t i = 0;
  for (const auto& f : files) {
    if (i >= max) break;
    Snd_Inspect(f.second.c_str(), &out[i]);  // a failure stays in out[i].rc
    ++i;
  }
  // This is the count of every matching file, which can exceed max; only the first max are filled
  // in.
  return static_cast<int32_t>(files.size());
}
