// The download program's entry: the help or the version, or one run (its
// command line checked first by the driver), recorded in the state file and
// the run history next to the log when it ends. Started as root in a tree
// that belongs to another account, it does nothing and says so.
#include "run/download_main.h"
#include "run/last_run.h"
#include "run/tree_owner.h"
#include "run/usage.h"
#include "support/platform.h"

int main(int argc, char** argv) {
  Plat_StartProcess();  // a write beyond the file-size limit fails, as on a full disk
  int status = 0;
  if (Run_InfoOnly(argc, argv, &status)) return status;  // --help, --version
  // Root in a tree of the schedule's account: nothing written, not even the log.
  if (Run_RootInOthersTree(argc, argv)) return EXIT_RUN_LOCKED;
  Run_SetRecorder(LastRun_Record);  // recorded before the run lock is let go
  return Download_Main(argc, argv, &kProgramEntries);
}
