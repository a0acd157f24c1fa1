// A run started as root in a working tree that belongs to another account
// (the account the schedule runs it as) would leave files of root's there:
// the log, the state file and the history, the run lock, the send buffers,
// the embedded database's journal. That account's own runs could then no
// longer write them. Such a run is refused before it writes anything.
#pragma once

// The folders a run writes in: the working folder, ./Msg and ../Comm/Buff.
// True when this process runs as root and one of them that exists belongs
// to another account: standard error then names the folder and its owner
// and gives the command line as that account runs it (argv[0] is the
// program's name). False otherwise, and always on Windows.
bool Run_RootInOthersTree(int argc, const char* const* argv);
