// Message log: the program's only channel for reporting failures.
//
// Every failure is handed over as a LogEntry; Msg_Write appends one plain-text
// entry (Windows-1252, CR LF line ends) to the log file, opening and closing
// the file for every entry so that other programs may read it at any time.
// A run that writes more than 3000 entries rotates the log to its ".old" file;
// so does the first entry after Msg_Init when the log is already larger than
// 3000 entries' worth (Msg_SetMaxBytes), so that it stays bounded across runs.
#pragma once

#include <cstdint>

// Message kinds, bits of LogEntry::MsgArt.
enum : int32_t {
  DMSG = 1,
  SMSG = 2,
  FMSG = 4,
  WMSG = 8,
  CMSG = 16,
};

struct LogEntry {
  const char* Funktion;  // name of the reporting operation
  const char* Message;   // may be empty
  int32_t MsgArt;        // bit set of kinds
  int32_t ErrorCode;
  const void* Data;  // written after the entry when the kind has DMSG
  uint32_t DataLength;
  const char* SysText;  // carried with SMSG entries, not printed
};

// Sets level and file name (nullptr: "msg.dat"); derives the ".old" name.
// A name longer than 64 characters (62 without an extension) is refused:
// the log then keeps its previous name.
void Msg_Init(int32_t level, const char* file_name);

// Appends one entry; never reports its own failures.
void Msg_Write(const LogEntry* entry);

// The size past which the first entry after Msg_Init rotates the log it
// finds: 3000 entries of 150 bytes, what a typical entry takes (an FMSG
// entry is 114 bytes and its function name, message and code). Kept across
// Msg_Init; bytes below 1 give the default.
enum : int64_t { MSG_MAX_BYTES = 3000 * 150 };
void Msg_SetMaxBytes(int64_t bytes);

// Marks a message text that reaches Msg_Report through a variable, so that
// the test of the log's catalogue (docs/messages.md) finds it in the code.
#define MSG_TEXT(text) text

// Entries held back and written together (a table download whose rows fail
// alike writes thousands): while held, Msg_Write keeps each entry (it is
// counted as reported at once) and Msg_Flush writes them, in as few opens
// and syncs as the rotation allows; at the latest when room runs out and
// when holding ends. What is held when the process is killed is lost with
// it (the rows they tell of stay marked and are logged again by the next
// run).
void Msg_Hold(bool hold);
void Msg_Flush();

// Convenience for the program's own reports: kind FMSG.
void Msg_Report(const char* funktion, const char* message, int32_t error_code);

// Entries asked for since the start of the process (with a kind the level
// lets through). A run that reported anything did not do all it was asked.
int32_t Msg_Reported();
