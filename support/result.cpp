// A row step's result beside its code (see result.h).
#include "support/result.h"

#include <cstdarg>
#include <cstdio>

#include "support/text.h"

// Clears all flags and the cause, so nothing of the previous row carries into the next.
void Res_Clear(RowResult* r) {
  r->code = 0;
  r->row_only = r->key_failed = r->released_before = false;
  r->cause[0] = '\0';
}

void Res_Cause(RowResult* r, const char* fmt, ...) {
  if (!r) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(r->cause, sizeof r->cause, fmt, ap);
  va_end(ap);
}

void Res_TakeCause(RowResult* r, char (&out)[RES_CAUSE], const char* fallback) {
  CopyText(out, r->cause[0] ? r->cause : fallback);
  // Emptied so that a second take yields the fallback unless a step sets a new cause in between.
  r->cause[0] = '\0';
}
