// The statements every downloaded table has (see table.h).
#include "db/table.h"

#include <cstring>

int32_t Tbl_Fetched(int32_t rc, bool row_failed, HvList out, const void* host, void* row,
                    size_t size) {
  if (rc == 0 || row_failed) Sql_Deliver(out.hv, out.n, host, row, size);
  return rc;
}

void Tbl_CopyFields(HvList fields, const void* host, const void* from, void* to) {
  const char* base = static_cast<const char*>(host);
  for (int i = 0; i < fields.n; ++i) {
    const HostVar& hv = fields.hv[i];
    const size_t at = static_cast<size_t>(static_cast<const char*>(hv.addr) - base);
    const char* src = static_cast<const char*>(from) + at;
    // A text as far as its end; what its field held behind it is not the row's.
    const size_t n = hv.type == HV_STRING ? strnlen(src, hv.size - 1) : hv.size;
    memcpy(static_cast<char*>(to) + at, src, n);
  }
}
