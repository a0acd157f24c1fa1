// Date and time stamps: fixed-width digit strings of the local time.
#pragma once

#include <cstdint>

// Mode 1: date ddmmyyyy, time HHMMSS; 2: date ddmmyyyyHHMMSS, time empty;
// 3: date yyyymmdd, time HHMMSS; 4: date yyyymmddHHMMSS, time empty;
// any other mode: both empty. date must hold 40 bytes, time 9. Returns 0.
int32_t Get_DateTime(char* date, char* time, int32_t mode);

// True when stamp is "yyyymmddHHMMSS" of a date the calendar has (month 1-12,
// the day within its month, February 29 only in a leap year) and a time of
// day (hour 0-23, minute and second 0-59). Readers of stamps that others
// wrote (the log, the state files) tell a time from text that only looks
// like one.
bool Dt_StampValid(const char* stamp);
