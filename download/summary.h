// What one table download did, counted as it goes and told at its end: the
// summary line on standard output, the totals the run history keeps, and,
// while it runs long, a progress line on standard error. The clock the
// downloads read (their groups' age, their duration) is here too.
#pragma once

#include <cstdint>
#include <cstdio>

// One download's counts.
struct DnlRun {
  const char* name;
  const char* table;
  bool releases;
  const char *date = "", *time = "", *marker = "";  // the run's, for the messages
  int32_t fetched = 0, released = 0, left = 0;
  int32_t marked = 0;           // rows carrying the marker when it began (-1: not known)
  int32_t elsewhere = 0;        // rows another program released before this run could
  int32_t repeats = 0;          // later copies of rows the cursor delivered before
  int32_t unfetched = 0;        // marked rows the cursor could not deliver
  int32_t reported_before = 0;  // log entries asked for before the download
  int64_t begun_ms = 0;         // when it began (Dnl_NowMs)
  int64_t say_at_ms = 0;        // when its next progress line is due, from begun_ms
};

// A download begins: its counts are set, the writer's counts of records per
// file start afresh, the terminal configuration is read afresh.
void Dnl_Start(DnlRun* run, const char* name, const char* table, bool releases);
// A progress line when one is due: from Dnl_ProgressMs() on, one line
// "TABLE: N of M rows done in S s (R rows/s, F failures), about T s left"
// per that interval (10 s), M the rows marked when it began. Read
// at the ends of groups, so never more than once per row.
void Dnl_Progress(DnlRun* run);
// The download ends: what it leaves marked (-1 when the rows carrying the
// marker could not be counted, at its start nor at its end: a lock held the
// table), its summary line, its totals.
void Dnl_Finish(DnlRun* run);

// The run summary: one line per table download to this stream (none when
// nullptr, the default; the program sets stdout). The line ends with the
// download's duration, " seconds=12.3".
void Dnl_SetSummary(FILE* out);

// What the table downloads of a run did, for the run history: the summary
// line's numbers and the duration of each, in the order they ran (the first
// DNL_TOTALS of them). Dnl_ForgetTotals at a run's start.
enum { DNL_TOTALS = 8, DNL_CAUSE_TEXT = 161 };
struct DnlTotals {
  char table[10];
  int32_t fetched, written, released, left, failures;
  int64_t ms;
  int32_t unfetched;           // marked rows the cursor could not deliver
  char cause[DNL_CAUSE_TEXT];  // the first failure the download said
};
void Dnl_ForgetTotals();
const DnlTotals* Dnl_Totals(int i);  // nullptr past the last

// The clock a download reads (milliseconds, monotonic).
int64_t Dnl_NowMs();
