// What the download program says about its command line: the usage (for a
// wrong command line, on standard error) and the help (--help, -h, -?, /?).
#pragma once

#include <cstdio>

void Run_PrintUsage(FILE* out);
void Run_PrintHelp(FILE* out);

// --help (or -h, -?, /?) and --version, each only as the single argument:
// printed to standard output, *status 0, true. False for anything else.
bool Run_InfoOnly(int argc, const char* const* argv, int* status);

// True for an argument that asks for the help.
bool Run_IsHelp(const char* arg);
