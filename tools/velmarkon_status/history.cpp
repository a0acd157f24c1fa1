// velmarkon-status --history: the runs the program recorded (the history
// file beside its log), newest first, as text or one JSON document.
#include <cstdio>
#include <string>

#include "run/run_history.h"
#include "tools/velmarkon_status/report.h"

// --history: the runs of the history, newest first. 0, or 1 when the
// history cannot be read or the report not written.
int PrintHistoryText(Encoding enc) {
  static RunHistEntry runs[RUN_HIST_RUNS];
  int n = 0;
  const int32_t rc = RunHist_Read(RUN_HIST_FILE_PATH, runs, RUN_HIST_RUNS, &n);
  printf("Runs (%s), newest first\n", RUN_HIST_FILE_PATH);
  // RunHist_Read's 1403 is shown as an empty history and -1 as unreadable; the loop below still
  // prints whatever n entries were filled.
  if (rc == 1403) printf("  no run on record\n");
  if (rc == -1) printf("  cannot be read\n");
  // Static storage keeps the RUN_HIST_RUNS entries off the stack, and each call reuses the same
  // array.
  for (int i = n - 1; i >= 0; --i) {
    const RunHistEntry& e = runs[i];
    // Durations show whole seconds and truncated tenths: 12345 ms gives 12 and 345/100 = 3,
    // printed "12.3 s".
    printf("  %s  %5lld.%lld s  status %-3d  %s\n", When(e.start).c_str(),
           static_cast<long long>(e.ms / 1000), static_cast<long long>(e.ms % 1000 / 100),
           static_cast<int>(e.status), Show(e.args, enc).c_str());
    if (e.cause[0]) printf("      cause: %s\n", Show(e.cause, enc).c_str());
    for (int t = 0; t < e.tables; ++t) {
      const RunHistTable& x = e.table[t];
      char rate[24] = "-";
      // The 1000LL widens the product before dividing: 500 rows fetched in 2000 ms give 250
      // rows/s. A zero duration leaves "-" and avoids dividing by zero.
      if (x.ms > 0) snprintf(rate, sizeof rate, "%lld", x.fetched * 1000LL / x.ms);
      printf(
          "      %-9s fetched=%d written=%d released=%d left-marked=%d failures=%d  %lld.%lld s  "
          "%s rows/s\n",
          Show(x.table, enc).c_str(), x.fetched, x.written, x.released, x.left, x.failures,
          static_cast<long long>(x.ms / 1000), static_cast<long long>(x.ms % 1000 / 100), rate);
      if (x.unfetched > 0)
        printf("                marked rows its cursor could not deliver: %d\n", x.unfetched);
      if (x.cause[0]) printf("                first failure: %s\n", Show(x.cause, enc).c_str());
    }
  }
  // A failed flush, such as a closed output pipe, makes the report fail. Otherwise only an
  // unreadable history returns 1; an empty one returns 0.
  if (fflush(stdout) != 0) return 1;
  return rc == -1 ? 1 : 0;
}

// --history --json: the same as one JSON document, the newest run first.
int PrintHistoryJson() {
  static RunHistEntry runs[RUN_HIST_RUNS];
  int n = 0;
  const int32_t rc = RunHist_Read(RUN_HIST_FILE_PATH, runs, RUN_HIST_RUNS, &n);
  auto seconds = [](int64_t ms) {
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
  };
  std::string s = "{\n  \"program\": \"velmarkon-status\",\n  \"format_version\": " +
                  std::to_string(kJsonFormatVersion) + ",\n";
  // "present" is false only for 1403 and "readable" only for -1, matching the two text notes.
  s += "  \"file\": " + Json(RUN_HIST_FILE_PATH) +
       ", \"present\": " + (rc != 1403 ? "true" : "false") +
       ", \"readable\": " + (rc != -1 ? "true" : "false") + ",\n  \"runs\": [";
  for (int i = n - 1; i >= 0; --i) {
    const RunHistEntry& e = runs[i];
    // The first run opens on a new line and each later one adds a comma, so the array never has a
    // trailing comma.
    s += i == n - 1 ? "\n" : ",\n";
    // A missing start or end time becomes JSON null rather than an empty string.
    s += "    {\"start\": " + (e.start[0] ? JsonUtf8(Rfc3339(e.start)) : std::string("null")) +
         ", \"end\": " + (e.end[0] ? JsonUtf8(Rfc3339(e.end)) : std::string("null")) +
         ", \"seconds\": " + seconds(e.ms) + ", \"exit_status\": " + std::to_string(e.status) +
         ", \"arguments\": " + Json(e.args) +
         ", \"cause\": " + (e.cause[0] ? Json(e.cause) : std::string("null")) + ", \"tables\": [";
    for (int t = 0; t < e.tables; ++t) {
      const RunHistTable& x = e.table[t];
      s += t ? ", " : "";
      s += "{\"table\": " + JsonName(x.table) + ", \"fetched\": " + std::to_string(x.fetched) +
           ", \"written\": " + std::to_string(x.written) +
           ", \"released\": " + std::to_string(x.released) +
           ", \"left_marked\": " + std::to_string(x.left) +
           ", \"failures\": " + std::to_string(x.failures) + ", \"seconds\": " + seconds(x.ms) +
           ", \"rows_per_second\": " +
           (x.ms > 0 ? std::to_string(x.fetched * 1000LL / x.ms) : std::string("null")) +
           ", \"unfetched\": " + std::to_string(x.unfetched) +
           ", \"cause\": " + (x.cause[0] ? Json(x.cause) : std::string("null")) + "}";
    }
    s += "]}";
  }
  // With no runs the array closes straight after "[", giving "runs": [].
  s += n ? "\n  ]\n}\n" : "]\n}\n";
  fputs(s.c_str(), stdout);
  if (fflush(stdout) != 0) return 1;
  return rc == -1 ? 1 : 0;
}
