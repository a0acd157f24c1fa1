// The watcher of calls that wait for another party (see watch.h).
//
// The call under way is a sequence number: odd while a call is under way.
// The watcher notes the number and the time it first saw it; when the same
// odd number is still there after the limit, it takes the call over by
// setting the number to kTaken, so that the call's own Watch_Leave can tell
// that it came too late and waits for the handler instead of going on.
#include "support/watch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/platform.h"

namespace {

constexpr uint64_t kTaken = ~uint64_t{0};

std::atomic<uint64_t> g_seq{0};
std::atomic<const char*> g_what{""};
std::atomic<bool> g_handled{false};

std::mutex g_mutex;
std::condition_variable g_wake;
bool g_stop = false;
std::thread g_watcher;

void Watcher(int32_t limit_ms, void (*expired)(const char*)) {
  const int32_t period = limit_ms / 4 < 1000 ? (limit_ms / 4 > 0 ? limit_ms / 4 : 1) : 1000;
  uint64_t seen = 0;
  int64_t since = 0;
  std::unique_lock<std::mutex> lock(g_mutex);
  while (!g_wake.wait_for(lock, std::chrono::milliseconds(period), [] { return g_stop; })) {
    uint64_t now = g_seq.load();
    if ((now & 1) == 0 || now == kTaken) {
      seen = 0;
      continue;
    }
    if (now != seen) {
      seen = now;
      since = Plat_MonotonicMs();
      continue;
    }
    if (Plat_MonotonicMs() - since < limit_ms) continue;
    if (!g_seq.compare_exchange_strong(now, kTaken)) continue;  // it has just returned
    lock.unlock();
    expired(g_what.load());
    g_handled = true;
    return;
  }
}

}  // namespace

void Watch_Start(int32_t limit_ms, void (*expired)(const char* what)) {
  Watch_Stop();
  g_seq = 0;
  g_handled = false;
  g_stop = false;
  g_watcher = std::thread(Watcher, limit_ms > 0 ? limit_ms : 1, expired);
}

void Watch_Stop() {
  if (!g_watcher.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stop = true;
  }
  g_wake.notify_all();
  g_watcher.join();
  g_seq = 0;
}

void Watch_Enter(const char* what) {
  g_what = what;
  uint64_t s = g_seq.load();
  if ((s & 1) == 0) g_seq.compare_exchange_strong(s, s + 1);
}

bool Watch_Leave() {
  uint64_t s = g_seq.load();
  if (s != kTaken && (s & 1) != 0 && g_seq.compare_exchange_strong(s, s + 1)) return true;
  if (s != kTaken && (s & 1) == 0) return true;  // not entered
  while (!g_handled) Plat_SleepMs(10);           // taken over: the handler decides
  g_seq = 0;
  g_handled = false;
  return false;
}
