// The download program's usage and help texts (see usage.h).
#include "run/usage.h"

#include <cstring>

#include "run/about.h"
#include "run/download_main.h"
#include "run/last_run.h"
#include "sendbuf/snddnl.h"
#include "support/ini.h"

namespace {

// The usage comes first in both outputs: Run_PrintUsage writes it alone, and Run_PrintHelp writes
// it before kHelp.
const char kUsage[] =
    "usage: velmarkon MARKER TABLE   download one table\n"
    "       velmarkon MARKER         update-request run (also: velmarkon MARKER ALL)\n"
    "       velmarkon --help | --version\n";

// The fixed paths as this platform writes them go in at the %s.
const char kHelp[] =
    "\n"
    "MARKER: the download marker (up to 8 characters, never starting with '-')\n"
    "        of the rows to send.\n"
    "TABLE:  Kvs501Apk Kvs504App Kvs530Apg Kvs531Apl Kvs521Ubg Kvs510Prv Kvs537Ksg\n"
    "\n"
    "Run in the working folder; it reads %s (LOGIN,\n"
    "PASS, NET8), appends to %s%sSndDnl<n>.buf, logs failures in\n"
    "%s (and, with their causes, on standard error) and\n"
    "records its end in %s.\n"
    "\n"
    "Exit status: 0 the run did all it was asked; 3 the run succeeded but a\n"
    "failure was logged (or a log entry or the state file could not be written);\n"
    "4 another run held the working folder for more than 10 minutes, or the run\n"
    "lock could not be taken; otherwise the run's result, as the log entry shows\n"
#if defined(_WIN32)
    "it: -12283 NET8 names a database back end this build does not contain; -1 a\n"
    "wrong command line, table keyword or VELMARKON_* value; 1403 no update\n"
    "request; -12609 the database did not answer within VELMARKON_DB_TIMEOUT\n"
    "seconds; -12154 database unknown or unreachable, -1017 login refused, -3114\n"
    "connection lost, ...\n"
#else
    "its low 8 bits: 5 NET8 names a database back end this build does not\n"
    "contain; 255 a wrong command line, table keyword or VELMARKON_* value; 123\n"
    "no update request; 191 the database did not answer within\n"
    "VELMARKON_DB_TIMEOUT seconds; 134 database unknown or unreachable, 7 login\n"
    "refused, 214 connection lost, ...\n"
#endif
    "See velmarkon(1) for every status and docs/messages.md for every log entry;\n"
    "velmarkon-status shows what waits and what the log says.\n";

}  // namespace

void Run_PrintUsage(FILE* out) { fputs(kUsage, out); }

void Run_PrintHelp(FILE* out) {
  fputs(kUsage, out);
  // kHelp serves as the format string. Its five %s take, in order, the ini file, the send-buffer
  // folder, the separator, the message file and the last-run file. The folder, the separator and
  // "SndDnl<n>.buf" together spell the buffer file's path. A literal percent sign added to kHelp
  // must be written %%, or it would take one of these arguments.
  fprintf(out, kHelp, INI_FILE_PATH, SND_DIR, PLAT_SEP, MSG_FILE_PATH, LAST_RUN_FILE_PATH);
}

bool Run_IsHelp(const char* arg) {
  // Each comparison is exact and case-sensitive, so "--HELP" or "-help" is not taken as a request
  // for help.
  return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0 || strcmp(arg, "-?") == 0 ||
         strcmp(arg, "/?") == 0;
}

bool Run_InfoOnly(int argc, const char* const* argv, int* status) {
  // Only a lone argument counts. "velmarkon --help X" returns false with *status untouched, so the
  // caller handles it as an ordinary command line.
  if (argc != 2) return false;
  if (Run_IsHelp(argv[1])) {
    Run_PrintHelp(stdout);
  } else if (strcmp(argv[1], "--version") == 0) {
    About_PrintVersion("velmarkon");
  } else {
    // Any other single argument, such as a bare MARKER, is left to the caller, and *status is not
    // written.
    return false;
  }
  *status = 0;
  return true;
}
