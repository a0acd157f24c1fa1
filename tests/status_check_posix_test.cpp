// velmarkon-status --check as the account of the schedule: what that
// account cannot write fails the check with the path and the command that
// fixes it, and the check makes nothing, not even for a moment. Run as root
// (as the tests usually are) the tool runs as "nobody", and what root left
// belongs to root; run as another user, what that user may not write is
// taken away by its mode.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/platform.h"
#include "tests/run_program.h"
#include "tests/test_env.h"
#include "tests/test_server.h"

namespace {

namespace fs = std::filesystem;

// Runs velmarkon-status with args in the current folder, as uid/gid (when
// the test is root) or as the test's own user.
Ran StatusAs(uid_t uid, gid_t gid, const char* args) {
  TempFolder out("vkas");
  chmod(out.path().c_str(), 0777);
  const std::string path = std::string(VK_BINARY_DIR) + "/velmarkon-status";
  const std::string o = out.path() + "/out", e = out.path() + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fo = open(o.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int fe = open(e.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fo < 0 || fe < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0) _exit(120);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
      _exit(121);
    setenv("LC_ALL", "C.UTF-8", 1);
    // Under the sanitizers, the database driver's own leaks are not the tool's.
    setenv("LSAN_OPTIONS",
           "suppressions=" VK_SOURCE_DIR "/tests/lsan-programs.supp:print_suppressions=0", 1);
    execl(path.c_str(), path.c_str(), args, static_cast<char*>(nullptr));
    _exit(122);
  }
  Ran r{kNotEnded, "", ""};
  int status = 0;
  for (int64_t until = Plat_MonotonicMs() + 60000; pid > 0;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Plat_MonotonicMs() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    Plat_SleepMs(20);
  }
  r.out = ReadFileBytes(o);
  r.err = ReadFileBytes(e);
  return r;
}

// Every name in the tree with its time (folders too) and size.
std::map<std::string, std::string> Listing(const std::string& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat sb;
    if (lstat(entry.path().c_str(), &sb) != 0) continue;
    found[entry.path().string()] = std::to_string(sb.st_mtim.tv_sec) + "." +
                                   std::to_string(sb.st_mtim.tv_nsec) + " " +
                                   std::to_string(sb.st_size) + " " + std::to_string(sb.st_uid);
  }
  return found;
}

TEST(StatusCheckAsAccountTest, WhatTheAccountCannotWriteIsNamedWithItsFix) {
  const bool root = geteuid() == 0;
  const struct passwd* nobody = getpwnam("nobody");
  if (root && !nobody) GTEST_SKIP() << "no account \"nobody\" to run the check as";
  const uid_t uid = root ? nobody->pw_uid : geteuid();
  const gid_t gid = root ? nobody->pw_gid : getegid();

  struct Case {
    const char* what;
    bool embedded_only;
    const char* path;    // as the check names it, from the working folder
    const char* folder;  // the folder the file is in, from the working folder
    const char* line;    // the start of the problem's line
  } cases[] = {
      {"a send buffer left by another account", false, "../Comm/Buff/SndDnl3.buf", nullptr,
       "PROBLEM  send buffers      ../Comm/Buff/SndDnl3.buf: Permission denied"},
      {"the log left by another account", false, "./Msg/Velmarkon.Txt", nullptr,
       "PROBLEM  log folder        ./Msg/Velmarkon.Txt: Permission denied"},
      {"the database file", true, "bde.db", nullptr,
       "PROBLEM  database file     bde.db: Permission denied"},
      {"a side file of the database", true, "bde.db-wal", nullptr,
       "PROBLEM  database file     bde.db-wal: Permission denied"},
      {"the working folder", false, ".", ".", "PROBLEM  working folder    .: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTree tree;
    tree.CreateDb();
    AddGroupPerArea(tree);
    if (c.embedded_only && Test_OnServer()) continue;
    WriteFileBytes(tree.buff() + "/SndDnl3.buf", std::string(552, ' '));
    WriteFileBytes(tree.log(), "");
    WriteFileBytes(tree.work() + "/bde.db-wal", "");
    // Everything readable for the account; what the run writes its own.
    for (const auto& e : fs::recursive_directory_iterator(tree.root()))
      chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    chmod(tree.root().c_str(), 0755);
    for (const std::string& p :
         {tree.work(), tree.work() + "/Msg", tree.buff(), tree.log(), tree.buff() + "/SndDnl3.buf",
          tree.dbPath(), tree.work() + "/bde.db-wal"}) {
      const bool there = FileExists(p);  // the database file: embedded only
      ASSERT_EQ(root && there ? chown(p.c_str(), uid, gid) : 0, 0) << p;
    }
    // The spoil: back to root, or no write for its owner.
    const std::string target = tree.work() + "/" + c.path;
    const bool folder = c.folder != nullptr;
    const int spoiled =
        root ? chown(target.c_str(), 0, 0) : chmod(target.c_str(), folder ? 0555 : 0444);
    ASSERT_EQ(spoiled, 0) << target;
    const std::string abs = fs::weakly_canonical(target).string();
    const std::string fix = root ? "chown nobody " + abs + " (as root)"
                                 : std::string(folder ? "chmod u+wx " : "chmod u+w ") + abs;

    const auto before = Listing(tree.root());
    Ran r = StatusAs(uid, gid, "--check");
    EXPECT_EQ(Listing(tree.root()), before) << "the check made or changed something";
    chmod(target.c_str(), folder ? 0755 : 0644);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const size_t at = r.out.find(c.line);
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const size_t end = r.out.find('\n', r.out.find('\n', at) + 1);
    const std::string problem = r.out.substr(at, end - at);
    EXPECT_NE(problem.find(root ? " (it belongs to root)" : ""), std::string::npos) << problem;
    EXPECT_NE(problem.find("what to do: " + fix), std::string::npos) << problem;
  }
}

}  // namespace
