// Tests of the message log: entry bytes, kinds and level, detail text bounds,
// file names, rotation and waiting on a lock held by another process.
#include "support/msg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/platform.h"
#include "support/test_seams.h"
#include "tests/file_holder.h"
#include "tests/test_env.h"

namespace {

using testkit::LocalClock;

// Uses the error_code overload, so removing a path that does not exist passes silently instead of
// throwing; the cases use it to start from no log.
void Remove(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// Counts entries by the three-byte marker each one opens with; each match moves the search past
// its three bytes, so two entries give 2.
size_t CountEntries(const std::string& text) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find("\xFE\r\n", pos)) != std::string::npos; pos += 3) ++n;
  return n;
}

// The entry head at the fixed test clock, up to and including "MsgArt_____: ".
const std::string kHead = "\xFE\r\nSystem-Date: 07.03.24\r\nSystem-Time: 09:05:02\r\nMsgArt_____: ";

// Builds an entry's tail after the kind names. The leading CR LF ends the kind line. Detail("x",
// "Fn", 3) gives "\r\nMessage____: x\r\nFunktion___: Fn\r\nErrorCode__: 3\r\n".
std::string Detail(const std::string& message, const std::string& funktion, int code) {
  return "\r\nMessage____: " + message + "\r\nFunktion___: " + funktion +
         "\r\nErrorCode__: " + std::to_string(code) + "\r\n";
}

// Each test gets a fresh temporary folder with a Msg subfolder, a fixed clock that makes every
// head equal kHead, and the log opened at level 7.
class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Plat_MakeDir((dir_ + "/Msg").c_str()), 0);
    log_ = dir_ + "/Msg/Velmarkon.Txt";
    old_ = dir_ + "/Msg/Velmarkon.old";
    Plat_SetClock(LocalClock(2024, 3, 7, 9, 5, 2));
    Msg_Init(7, log_.c_str());
  }
  void TearDown() override {
    Plat_SetClock(0);
    // Clock 0 and level 0 with a null name put back the real clock and the default log, so later
    // tests do not inherit this test's state.
    Msg_Init(0, nullptr);
  }

  TempFolder tmp_{"vkmsg"};
  // Initialized from tmp_, which must stay declared first, since members are initialized in
  // declaration order.
  std::string dir_ = tmp_.path();
  std::string log_;
  std::string old_;
};

TEST_F(MsgTest, EntriesAreAppendedByteForByte) {
  LogEntry entry = {"Apk_Dnl", "S\xE4tze nicht gefunden", FMSG, 1403, nullptr, 0, nullptr};
  Msg_Write(&entry);
  // Msg_Report writes an FMSG entry. An empty message still gives a Message line, empty after its
  // label.
  Msg_Report("Download_Main", "", -1);

  EXPECT_EQ(ReadFileBytes(log_),
            "\xFE\r\n"
            "System-Date: 07.03.24\r\n"
            "System-Time: 09:05:02\r\n"
            "MsgArt_____: FMSG \r\n"
            "Message____: S\xE4tze nicht gefunden\r\n"
            "Funktion___: Apk_Dnl\r\n"
            "ErrorCode__: 1403\r\n"
            "\xFE\r\n"
            "System-Date: 07.03.24\r\n"
            "System-Time: 09:05:02\r\n"
            "MsgArt_____: FMSG \r\n"
            "Message____: \r\n"
            "Funktion___: Download_Main\r\n"
            "ErrorCode__: -1\r\n");
  // Msg_Count counts the entries in the current log file; the rotation tests show it falling back
  // to 1 after a rotation.
  EXPECT_EQ(Msg_Count(), 2);
}

TEST_F(MsgTest, KindsAndLevel) {
  // The embedded NUL shows the data bytes are written by their length of 4, not as a C string.
  const std::string data("D\0ta", 4);
  struct Case {
    int32_t level;
    int32_t art;
    bool written;
    std::string kind_text;
    std::string tail;  // after the detail text
  };
  // Kind names are always listed in the order DMSG SMSG FMSG WMSG CMSG, whatever order the bits
  // were combined in, and -1 names every kind. At level FMSG the data tail is left out.
  const Case cases[] = {
      {7, WMSG, false, "", ""},
      {7, CMSG, false, "", ""},
      {7, 0, false, "", ""},
      {0, FMSG, false, "", ""},
      {7, FMSG | WMSG, true, "FMSG WMSG ", ""},
      {7, DMSG | FMSG, true, "DMSG FMSG ", data + "\r\n"},
      {7, SMSG, true, "SMSG ", "\r\n\r\n"},
      {7, -1, true, "DMSG SMSG FMSG WMSG CMSG ", data + "\r\n\r\n\r\n"},
      {FMSG, DMSG | FMSG, true, "DMSG FMSG ", ""},
      {31, CMSG, true, "CMSG ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " MsgArt " << c.art);
    Remove(log_);
    // Each case starts from no log and its own level, so an entry not written must leave no file
    // at all and a count of 0.
    Msg_Init(c.level, log_.c_str());
    LogEntry entry = {"Fn", "Text", c.art, 5, data.data(), 4, "system"};
    Msg_Write(&entry);
    if (!c.written) {
      EXPECT_FALSE(FileExists(log_));
      EXPECT_EQ(Msg_Count(), 0);
      continue;
    }
    EXPECT_EQ(ReadFileBytes(log_), kHead + c.kind_text + Detail("Text", "Fn", 5) + c.tail);
    EXPECT_EQ(Msg_Count(), 1);
  }
}

// The detail text holds 99 characters: 47 are labels and line ends, then the code's digits, and
// the rest is shared. Code -1 (2 digits) with "Download_Main" (13) leaves 99-47-2-13 = 37 for the
// message. With INT_MIN (11 digits), 41 remain, split 21/20.
TEST_F(MsgTest, DetailTextStaysWithinItsBuffer) {
  const std::string long_msg(150, 'm');
  const std::string long_fn(150, 'f');
  struct Case {
    std::string message;
    std::string funktion;
    int32_t code;
    std::string expected_message;
    std::string expected_funktion;
  };
  // 99 characters in all: 47 fixed, the code, the rest shared.
  const Case cases[] = {
      {"", "ReadFile", 0, "", "ReadFile"},
      {"x", "", INT_MIN, "x", ""},
      {std::string(37, 'm'), "Download_Main", -1, std::string(37, 'm'),
       "Download_Main"},  // just fits
      {long_msg, "Download_Main", -1, std::string(99 - 47 - 2 - 13, 'm'), "Download_Main"},
      {"kurz", long_fn, 0, "kurz", std::string(99 - 47 - 1 - 4, 'f')},
      {long_msg, long_fn, INT_MIN, std::string(21, 'm'), std::string(20, 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_message + "/" + c.expected_funktion);
    Remove(log_);
    Msg_Report(c.funktion.c_str(), c.message.c_str(), c.code);
    std::string detail = Detail(c.expected_message, c.expected_funktion, c.code);
    // Guards the case table itself against expectations beyond the bound.
    EXPECT_LE(detail.size(), 99u);
    EXPECT_EQ(ReadFileBytes(log_), kHead + "FMSG " + detail);
  }
}

TEST_F(MsgTest, NullTextsAreWrittenEmpty) {
  LogEntry entry = {nullptr, nullptr, FMSG, 7, nullptr, 0, nullptr};
  Msg_Write(&entry);
  // A null entry writes nothing, so the log holds only the one entry with empty texts.
  Msg_Write(nullptr);
  EXPECT_EQ(ReadFileBytes(log_), kHead + "FMSG " + Detail("", "", 7));
}

TEST(MsgNames, RotationNameAndLimits) {
  struct Case {
    std::string name;
    bool accepted;
    std::string old_name;
  };
  // The rotation name replaces the last dot's extension in the final component, or appends ".old"
  // where none is there ("a.b/log" → "a.b/log.old"). The bounds: 64 characters with an extension
  // are kept and 65 refused; without one, 62 are kept and 63 refused.
  const Case cases[] = {
      {"./Msg/Velmarkon.Txt", true, "./Msg/Velmarkon.old"},
      {"msg.dat", true, "msg.old"},
      {"a.b/log", true, "a.b/log.old"},
      {"x.tar.gz", true, "x.tar.old"},
      {"./log", true, "./log.old"},
      {std::string(60, 'a') + ".Txt", true, std::string(60, 'a') + ".old"},
      {std::string(61, 'a') + ".Txt", false, ""},
      {std::string(62, 'a'), true, std::string(62, 'a') + ".old"},
      {std::string(63, 'a'), false, ""},
      {std::string(63, 'a') + ".", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting prev.log first shows that a refused name leaves the previous file and rotation names
    // in force.
    Msg_Init(7, "prev.log");
    Msg_Init(7, c.name.c_str());
    EXPECT_EQ(Msg_FileName(), c.accepted ? c.name : std::string("prev.log"));
    EXPECT_EQ(Msg_OldFileName(), c.accepted ? c.old_name : std::string("prev.old"));
  }
  Msg_Init(7, nullptr);
  EXPECT_STREQ(Msg_FileName(), "msg.dat");
  EXPECT_STREQ(Msg_OldFileName(), "msg.old");
  Msg_Init(7, "x.log");
  // An empty name falls back to msg.dat, as a null one does.
  Msg_Init(7, "");
  EXPECT_STREQ(Msg_FileName(), "msg.dat");
  Msg_Init(0, nullptr);
}

TEST_F(MsgTest, DefaultFileIsMsgDatInWorkingDirectory) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  Msg_Init(7, nullptr);
  Msg_Report("Fn", "default", 3);
  std::string content = ReadFileBytes(dir_ + "/msg.dat");
  // Restored right after the read, so later tests resolve relative names as before.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(content, kHead + "FMSG " + Detail("default", "Fn", 3));
}

TEST_F(MsgTest, RotatesOnTheEntryAfterThe3001st) {
  {
    // The stale file shows that 3001 entries do not yet rotate, and that a rotation replaces it.
    std::ofstream stale(old_, std::ios::binary);
    stale << "stale";
  }
  char text[16];
  for (int i = 1; i <= 3001; ++i) {
    snprintf(text, sizeof text, "E%d", i);
    Msg_Report("Fn", text, i);
  }
  EXPECT_EQ(Msg_Count(), 3001);
  EXPECT_EQ(ReadFileBytes(old_), "stale");
  std::string first = ReadFileBytes(log_);
  EXPECT_EQ(CountEntries(first), 3001u);

  Msg_Report("Fn", "E3002", 3002);
  EXPECT_EQ(Msg_Count(), 1);
  // The 3002nd entry moves the full log to the rotation file and starts a new log holding only
  // itself.
  EXPECT_EQ(ReadFileBytes(old_), first);
  EXPECT_EQ(ReadFileBytes(log_), kHead + "FMSG " + Detail("E3002", "Fn", 3002));
}

// Entries held back and written together land as they would one by one: the
// log rotated at the same entry.
TEST_F(MsgTest, HeldEntriesAreWrittenAsOneByOne) {
  std::string one_by_one[2];
  for (bool hold : {false, true}) {
    std::remove(log_.c_str());
    std::remove(old_.c_str());
    Msg_Init(FMSG, log_.c_str());
    // Both passes write the same 3004 entries. Without the hold, the 3001 before the rotation end
    // in the old file and 3 stay in the log.
    Msg_Hold(hold);
    for (int i = 1; i <= 3004; ++i) Msg_Report("Fn", "E", i);
    // Held: the first 2048 went when the room for them ran out, the rest wait.
    EXPECT_EQ(CountEntries(ReadFileBytes(log_)), hold ? 2048u : 3u);
    // Releasing the hold writes the waiting entries. The rotation falls after the 3001st, as in
    // the unheld pass, so only the sizes of each pass's own files need comparing.
    Msg_Hold(false);
    EXPECT_EQ(Msg_Count(), 3);
    const std::string both[2] = {ReadFileBytes(old_), ReadFileBytes(log_)};
    if (!hold) {
      one_by_one[0] = both[0];
      one_by_one[1] = both[1];
    } else {
      EXPECT_EQ(CountEntries(both[0]), 3001u);
      EXPECT_EQ(both[0].size(), one_by_one[0].size());
      EXPECT_EQ(both[1].size(), one_by_one[1].size());
    }
  }
}

// A log that earlier runs left larger than the bound goes to the rotation
// file at the first entry after Msg_Init, as a full one does; a log within
// it, or grown past it by this run's entries, is appended to.
TEST_F(MsgTest, RotatesALogLeftTooLargeAtTheFirstEntry) {
  // The found size must exceed the bound strictly: 2001 over 2000 rotates, 2000 does not. A log of
  // 100 under a bound of 150 is appended to by both entries, though the first takes it past 150.
  struct Case {
    int64_t before;  // bytes of the log found; -1: none
    int64_t max;     // 0: the default
    bool rotated;
  } cases[] = {{2001, 2000, true},
               {2000, 2000, false},
               {-1, 2000, false},
               {100, 150, false},  // the first entry takes it past 150
               {MSG_MAX_BYTES + 1, 0, true},
               {MSG_MAX_BYTES, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Remove(old_);
    Remove(log_);
    const std::string earlier(c.before > 0 ? static_cast<size_t>(c.before) : 0, 'x');
    if (c.before >= 0) WriteFileBytes(log_, earlier);
    Msg_Init(7, log_.c_str());
    Msg_SetMaxBytes(c.max);
    Msg_Report("Fn", "first", 1);
    Msg_Report("Fn", "second", 2);
    const std::string entries =
        kHead + "FMSG " + Detail("first", "Fn", 1) + kHead + "FMSG " + Detail("second", "Fn", 2);
    EXPECT_EQ(ReadFileBytes(log_), c.rotated ? entries : earlier + entries);
    // "-" stands for no rotation file having been made.
    EXPECT_EQ(FileExists(old_) ? ReadFileBytes(old_) : "-", c.rotated ? earlier : "-");
  }
  Msg_SetMaxBytes(0);
}

TEST_F(MsgTest, RotationOfAMissingLogStartsANewOne) {
  for (int i = 0; i < 3001; ++i) Msg_Report("Fn", "x", i);
  // The log vanishes after it filled, so the rotation finds nothing to move: no old file appears,
  // and the count restarts at 1.
  Remove(log_);
  Msg_Report("Fn", "after", 0);
  EXPECT_EQ(Msg_Count(), 1);
  EXPECT_EQ(ReadFileBytes(log_), kHead + "FMSG " + Detail("after", "Fn", 0));
  EXPECT_FALSE(FileExists(old_));
}

TEST_F(MsgTest, UnwritableLogDropsTheEntry) {
  Msg_Init(7, (dir_ + "/missing/log.txt").c_str());
  Msg_Report("Fn", "lost", 1);
  EXPECT_EQ(Msg_Count(), 0);
  // The missing folder is not created; the entry is dropped, and Msg_Count stays 0.
  EXPECT_FALSE(FileExists(dir_ + "/missing/log.txt"));
}

// The holder is another writer of the log: it appends its own line before
// it lets go, and the waiting entry follows.
TEST_F(MsgTest, WaitsWhileAnotherProcessHoldsTheLog) {
  // Holds the locked log for 700 ms, then appends its own line and lets go.
  FileHolder holder(log_, PLAT_READ | PLAT_WRITE | PLAT_CREATE | PLAT_LOCK, 700, "held\r\n");
  ASSERT_EQ(holder.OpenError(), 0);
  // Msg_Unwritten counts entries that could not be written; it must not grow, since the wait
  // succeeded.
  const int32_t unwritten = Msg_Unwritten();

  auto start = std::chrono::steady_clock::now();
  Msg_Report("Fn", "waited", 9);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();

  EXPECT_EQ(holder.Release(), 0);
  EXPECT_GE(waited, 333);
  EXPECT_EQ(Msg_Count(), 1);
  EXPECT_EQ(Msg_Unwritten(), unwritten);
  // The holder's line comes first, so the entry went in only after the lock was released.
  EXPECT_EQ(ReadFileBytes(log_), "held\r\n" + kHead + "FMSG " + Detail("waited", "Fn", 9));
}

// A log held longer than the wait allows: the entry is not written (it goes
// to stderr and counts as unwritten), and the wait ends at its bound.
TEST_F(MsgTest, GivesUpOnALogHeldLongerThanTheWait) {
  FileHolder holder(log_, PLAT_READ | PLAT_WRITE | PLAT_CREATE | PLAT_LOCK, 20000);
  ASSERT_EQ(holder.OpenError(), 0);
  // The 1000 ms wait is far shorter than the holder's 20000 ms, so the report must give up.
  Msg_SetLockWait(1000);
  const int32_t unwritten = Msg_Unwritten();
  const int64_t start = Plat_MonotonicMs();
  Msg_Report("Fn", "lost", 9);
  const int64_t waited = Plat_MonotonicMs() - start;
  Msg_SetLockWait(10000);
  // The wait lasts at least its bound and well under the holder's time, so it ends at the bound.
  EXPECT_GE(waited, 999);
  EXPECT_LT(waited, 5000);
  EXPECT_EQ(Msg_Unwritten(), unwritten + 1);
  EXPECT_EQ(Msg_Count(), 0);
  EXPECT_EQ(holder.Release(), 0);
  // Nothing reached the file: the lost entry went elsewhere and was counted unwritten.
  EXPECT_EQ(ReadFileBytes(log_), "");
}

}  // namespace
