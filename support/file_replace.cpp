// Replacing a small file as a whole (see file_replace.h).
#include "support/file_replace.h"

#include <cstdio>
#include <random>

#include "support/platform.h"

int32_t File_Replace(const char* path, const char* head, size_t head_len, const char* tail,
                     size_t tail_len, bool durable) {
  // Only a regular file is replaced: a pipe or a device at the name is
  // somebody else's (a folder refuses the rename by itself).
  PlatStat st;
  int32_t err = Plat_Stat(path, &st);
  if (err != 0) return err;
  if (st.kind == PLAT_OTHER) return PLAT_NOT_REGULAR;

  char tmp[300];
  // A name of its own, so that two programs ending at once do not share it.
  unsigned tag = static_cast<unsigned>(Plat_Now());
  try {
    tag ^= std::random_device()();
  } catch (...) {
    // no source of randomness: the time alone
  }
  int tn = snprintf(tmp, sizeof tmp, "%s.%08x.tmp", path, tag);
  if (tn < 0 || static_cast<size_t>(tn) >= sizeof tmp) return -1;
  PlatFile f;
  err = Plat_Open(tmp, PLAT_WRITE | PLAT_NEW | PLAT_NO_FOLLOW, &f);
  if (err != 0) return err;
  size_t done = 0;
  if (head_len > 0) err = Plat_Write(f, head, head_len, &done);
  if (err == 0 && tail_len > 0) err = Plat_Write(f, tail, tail_len, &done);
  if (err == 0 && durable) err = Plat_DataSync(f);  // on the disk before its name is
  const int32_t closed = Plat_Close(f);
  if (err == 0) err = closed;
  // Closed before the rename, which Windows refuses for an open file.
  if (err == 0) err = Plat_Rename(tmp, path);
  if (err != 0) Plat_Remove(tmp);
  return err;
}
