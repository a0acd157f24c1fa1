// The hand-over of the send-buffer files to the communication program on
// POSIX (docs/hand-over.md). A consumer that follows it, taking the files
// while runs go on, gets every released row's record, whole. Consumers that
// do not follow it: one that holds a file makes the run wait; one that
// renames or cuts a file without its lock makes the run keep the rows whose
// records it took away marked (one log entry), and the next run sends them;
// no run writes a gap of NUL bytes behind a cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/frame.h"
#include "run/download_main.h"
#include "tests/fault_fs.h"
#include "tests/file_holder.h"
#include "tests/program_run.h"
#include "tests/test_env.h"

namespace {

namespace fs = std::filesystem;

// Interruption reasons first, first + 1, ... marked "M1"; odd ones for
// terminal group 1 (area FB01), even ones for group 2, or all for group 1.
void Reasons(const TestTree& tree, int first, int count, bool both_groups) {
  std::string sql =
      "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) VALUES ";
  for (int i = first; i < first + count; ++i) {
    char row[64];
    snprintf(row, sizeof row, "%s('%04d', 1, 'FB0%d', 'Grund', 'AEN', 'M1')", i == first ? "" : ",",
             i, both_groups && i % 2 == 0 ? 2 : 1);
    sql += row;
  }
  tree.Exec(sql);
}

// The reason numbers of the records read; broken counts what is no whole,
// well-formed record ('$' first, "*\r\n" last, no NUL byte).
struct Received {
  std::multiset<std::string> keys;
  int broken = 0;
  void Take(const std::string& bytes) {
    if (bytes.size() % 552 != 0) ++broken;
    for (size_t at = 0; at + 552 <= bytes.size(); at += 552) {
      const std::string rec = bytes.substr(at, 552);
      if (rec[0] != '$' || rec.compare(549, 3, "*\r\n") != 0 || rec.find('\0') != std::string::npos)
        ++broken;
      else if (rec.compare(90, 3, "UBG") == 0)
        keys.insert(rec.substr(112, 4));
    }
  }
};

// A consumer as docs/hand-over.md has it: takes a send-buffer file's lock
// without waiting and makes sure the name is still the file it locked;
// then, holding the lock a while as a slow consumer would, either renames
// the file to a work name of its own, lets go and reads the work file, or
// reads the file and cuts it to nothing, and lets go. It does both, by turns.
class Consumer {
 public:
  explicit Consumer(const std::string& dir) : dir_(dir) {}
  void Pass() {
    for (int group : {1, 2}) {
      const std::string name = dir_ + "/SndDnl" + std::to_string(group) + ".buf";
      const std::string work = dir_ + "/taken.dat";
      const int fd = open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat held, named;
      const bool mine = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
                        stat(name.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                        held.st_dev == named.st_dev;
      if (mine) {
        Plat_SleepMs(5);
        if (++taken_ % 2 == 0) {
          std::string bytes;
          char buf[65536];
          for (ssize_t n; (n = pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()))) > 0;)
            bytes.append(buf, static_cast<size_t>(n));
          got.Take(bytes);
          EXPECT_EQ(ftruncate(fd, 0), 0);
        } else if (rename(name.c_str(), work.c_str()) != 0) {
          ADD_FAILURE() << "rename " << name;
        }
      }
      close(fd);  // lets go of the lock
      if (mine && taken_ % 2 != 0) {
        got.Take(ReadFileBytes(work));
        fs::remove(work);
      }
    }
  }
  Received got;

 private:
  std::string dir_;
  int taken_ = 0;
};

TEST(HandOverTest, AConsumerThatFollowsTheProtocolGetsEveryReleasedRecordWhole) {
  TestTree tree;
  tree.CreateDb();
  AddGroupPerArea(tree);
  Consumer consumer(tree.buff());
  std::atomic<bool> stop{false};
  std::thread taker([&] {
    while (!stop) consumer.Pass();
  });
  const int kRuns = 10, kRows = 400;
  for (int run = 0; run < kRuns; ++run) {
    Reasons(tree, 1 + run * kRows, kRows, true);
    ProgramRun program;
    program.args = {"M1", "Kvs521Ubg"};
    ProgramResult r = RunProgram(program);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  stop = true;
  taker.join();
  consumer.Pass();  // what the last run left
  EXPECT_EQ(consumer.got.broken, 0);
  auto released = tree.Query("SELECT UbgUbg FROM Kvs521Ubg WHERE UbgDwn IS NULL");
  EXPECT_EQ(released.size(), static_cast<size_t>(kRuns * kRows));
  for (const auto& row : released) EXPECT_GE(consumer.got.keys.count(row[0]), 1u) << row[0];
}

TEST(HandOverTest, ConsumersThatHoldRenameOrCutAFileLoseNoRowTheRunReleases) {
  struct Case {
    const char* what;
    int32_t hold_ms;  // a consumer holds SndDnl1.buf this long from the start
    // done to SndDnl1.buf (path) without its lock, just before the run's
    // sixth record goes to it (the second of the second group of four)
    void (*act)(const std::string& path);
    int ms_at_least;
    std::vector<std::string> log;  // of the first run
    int marked;                    // rows marked after the first run (5 to 8)
    int first_kept;                // the first row whose record must reach a file
  } cases[] = {
      {"holds it for 2 s", 2000, nullptr, 1500, {}, 0, 1},
      {"renames it away",
       0,
       [](const std::string& p) { fs::rename(p, p + ".taken"); },
       0,
       {"FlushFileBuffers|Datei ersetzt oder gekuerzt|1"},
       4,
       1},
      // Rows 1 to 4 were released before: their records are lost.
      {"cuts it to nothing",
       0,
       [](const std::string& p) { fs::resize_file(p, 0); },
       0,
       {"FlushFileBuffers|Datei ersetzt oder gekuerzt|1"},
       4,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTree tree;
    tree.CreateDb();
    AddGroupPerArea(tree);
    Reasons(tree, 1, 10, false);
    const std::string buf = tree.buff() + "/SndDnl1.buf";
    WriteFileBytes(buf, "");
    const char* args[] = {"velmarkon", "M1", "Kvs521Ubg"};
    Dnl_SetGroup(4, 60000);
    int status = -1;
    const int64_t start = Plat_MonotonicMs();
    {
      FaultFs faults;
      int writes = 0;
      faults.before = [&](FaultOp op, const std::string& path) {
        if (c.act && op == FAULT_WRITE && path.find("SndDnl1") != std::string::npos &&
            ++writes == 6)
          c.act(path);
      };
      std::unique_ptr<FileHolder> holder;
      if (c.hold_ms > 0)
        holder = std::make_unique<FileHolder>(buf, PLAT_WRITE | PLAT_NO_SHARE, c.hold_ms);
      status = Download_Main(3, args, &kProgramEntries);
    }
    EXPECT_GE(Plat_MonotonicMs() - start, c.ms_at_least);
    EXPECT_EQ(status, c.log.empty() ? 0 : EXIT_FAILURES_LOGGED);
    EXPECT_EQ(LogEntries(tree.log()), c.log);
    EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'M1'"),
              std::to_string(c.marked));
    // The next run sends what stayed marked.
    EXPECT_EQ(Download_Main(3, args, &kProgramEntries), 0);
    Dnl_SetGroup(256, 1000);
    EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'M1'"), "0");
    Received got;
    got.Take(ReadFileBytes(buf));
    got.Take(FileExists(buf + ".taken") ? ReadFileBytes(buf + ".taken") : "");
    EXPECT_EQ(got.broken, 0);
    for (int i = c.first_kept; i <= 10; ++i) {
      char key[16];
      snprintf(key, sizeof key, "%04d", i);
      EXPECT_GE(got.keys.count(key), 1u) << key;
    }
  }
}

}  // namespace
