// Terminal address lookup: the terminal group that serves a production area.
//
// The terminal configuration is read once per table download into a copy of
// the process's own (IP_Forget starts a new one); every record's lookup is
// served from it. Ranges compare as text, character by character in the
// order of their Unicode code points, as the databases sort their text.
//
// Groups are tried in the order of their file numbers and the first that
// covers the key wins. A group row with a value that cannot be read, a file
// number below 1 or no address fails only the keys whose lookup reaches it:
// the keys it covers, or, when its ranges themselves cannot be read, every
// key that no group before it covers. A copy that cannot be read at all
// fails every lookup of the download with that code, without reading again.
#pragma once

#include <cstdint>

#include "db/cfg.h"
#include "support/result.h"

// The result of a lookup that found a group unfit to receive records (file
// number below 1, no address).
enum : int32_t { IP_GROUP_UNFIT = -1 };

// Fills row with the group of the lowest file number whose range 1 or 2
// covers routing_key (both ends included). Returns 0, or why not, reported
// as "ReadFile" / "IP-Ermitteln" with the statement's code (1403 when no
// group covers the key, a value's code when the group that would decide
// cannot be read), or IP_GROUP_UNFIT reported as "ReadFile" /
// "Terminalgruppe ohne Dateinummer" or "Terminalgruppe ohne Adresse" with
// the group's file number; why, for people, goes into res.
int32_t IP_Ermitteln(CfgRow* row, const char* routing_key, RowResult* res = nullptr);

// True when a fit group serves routing_key (the same lookup, reporting
// nothing).
bool IP_Covers(const char* routing_key);
// The file number of the group that serves routing_key; 0 when none does
// (nothing is reported).
int32_t IP_FileNumber(const char* routing_key);

// The lookup for the preflight, reporting nothing: 0, 1403, a value's code
// or IP_GROUP_UNFIT, as IP_Ermitteln; *groups gets the number of groups whose
// ranges cover routing_key (more than one: the lowest file number wins).
int32_t IP_Check(const char* routing_key, int* groups);

// The next lookup reads the terminal configuration afresh.
void IP_Forget();
