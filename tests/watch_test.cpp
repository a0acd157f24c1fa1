// The watcher of calls that wait for another party: a call that outlasts the
// limit is taken over and handed to the handler with its name; a call that
// returns in time is not, however many there are.
#include "support/watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/platform.h"

namespace {

std::atomic<int> g_expired{0};
std::string g_what;

void Expired(const char* what) {
  g_what = what;
  ++g_expired;
}

TEST(WatchTest, OnlyACallThatOutlastsTheLimitIsTakenOver) {
  struct Case {
    const char* what;
    int calls;
    int32_t call_ms;
    bool taken;
  } cases[] = {
      {"many short calls", 40, 10, false},
      {"one long call", 1, 700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_expired = 0;
    g_what.clear();
    Watch_Start(300, Expired);
    bool left = true;
    for (int i = 0; i < c.calls; ++i) {
      Watch_Enter(c.what);
      Plat_SleepMs(c.call_ms);
      left = Watch_Leave() && left;
    }
    Watch_Stop();
    EXPECT_EQ(left, !c.taken);
    EXPECT_EQ(g_expired, c.taken ? 1 : 0);
    EXPECT_EQ(g_what, c.taken ? c.what : "");
  }
}

}  // namespace
