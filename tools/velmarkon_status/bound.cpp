// velmarkon-status: its bounds. A monitoring system that starts the tool
// every minute must get an answer in time, or processes and database
// connections pile up. Every database call is bounded as the program's are
// (VELMARKON_DB_TIMEOUT, support/watch.h): the call that does not answer is
// handed to the tool's handler, which writes the report with what it read
// and ends the process. --nagios as a whole has the plugin's --timeout: when
// it runs out, one line "VELMARKON UNKNOWN - ..." and exit status 3.
//
// Whoever writes the answer (the main thread, the handler of a stalled call,
// the whole bound) holds the output for the rest of the process, so that
// two answers never mix.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/watch.h"
#include "tools/velmarkon_status/report.h"

namespace {

// Made once and never freed: a bound still waiting when the process ends
// must not find them gone.
struct Shared {
  std::mutex output;
  std::mutex wake_mutex;
  std::condition_variable wake;
  bool answered = false;
};
Shared* g_shared = new Shared;
std::atomic<const char*> g_doing{"starting"};
long g_whole_seconds = 0;

void WholeBound(std::chrono::steady_clock::time_point until) {
  {
    std::unique_lock<std::mutex> lock(g_shared->wake_mutex);
    if (g_shared->wake.wait_until(lock, until, [] { return g_shared->answered; })) return;
  }
  if (!g_shared->output.try_lock()) return;  // the answer is being written: it ends the process
  printf("VELMARKON UNKNOWN - no answer within %ld s (--timeout) while %s\n", g_whole_seconds,
         g_doing.load());
  fflush(stdout);
  std::_Exit(3);
}

}  // namespace

void Bound_Start(int32_t db_seconds, void (*stalled)(const char* what)) {
  Watch_Start(db_seconds * 1000, stalled);
}

void Bound_Whole(long seconds) {
  g_whole_seconds = seconds;
  std::thread(WholeBound, std::chrono::steady_clock::now() + std::chrono::seconds(seconds))
      .detach();
}

void Bound_Answer() {
  g_shared->output.lock();  // held until the process ends
  {
    std::lock_guard<std::mutex> lock(g_shared->wake_mutex);
    g_shared->answered = true;
  }
  g_shared->wake.notify_all();
}

void Bound_Doing(const char* what) { g_doing = what; }

void Bound_Stop() { Watch_Stop(); }
