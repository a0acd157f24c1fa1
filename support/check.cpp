// A failed assertion (see check.h).
#include "support/check.h"

#include <cstdio>
#include <cstdlib>

// Flushed before abort, so the message is out before the process ends.
void Vk_AssertFailed(const char* what, const char* file, int line) {
  fprintf(stderr, "velmarkon: internal check failed at %s:%d: %s\n", file, line, what);
  fflush(stderr);
  abort();
}
