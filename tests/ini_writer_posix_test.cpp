// The configuration writer and POSIX file modes: the file holds the database
// login, so a new one is for its owner alone, and a replaced one keeps the
// owner, the group and the mode it had (Windows files have no such modes),
// so that the account that reads it still can. The password typed at a
// terminal does not show, and the terminal shows what is typed again
// afterwards, also when a signal ends velmarkon-ini at its prompt.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/ini_writer.h"
#include "support/platform.h"
#include "tests/test_env.h"

namespace {

TEST(IniWriterModeTest, NewFileIsTheOwnersAndAReplacedOneKeepsItsMode) {
  char tmp[512];
  ASSERT_EQ(Plat_MakeTempDir("vk-ini-mode-", tmp, sizeof tmp), 0);
  const std::string path = std::string(tmp) + "/korvantis.ini";
  struct stat st;
  ASSERT_EQ(IniW_SetEntry(path.c_str(), "LOGIN", "scott"), INIW_OK);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(IniW_SetEntry(path.c_str(), "PASS", "tiger"), INIW_OK);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

// The deciphered value of key in the file at path ("<none>" when missing).
std::string ValueOf(const std::string& path, const char* key) {
  struct Found {
    const char* key;
    std::string value;
  } found = {key, "<none>"};
  IniW_Scan(
      path.c_str(),
      [](const IniWPair* p, void* ctx) {
        Found* f = static_cast<Found*>(ctx);
        if (p->status == INIW_PAIR_OK && strcmp(p->entry.key, f->key) == 0)
          f->value = p->entry.value;
      },
      &found);
  return found.value;
}

// Names in the folder other than the configuration file: a temporary file
// left behind.
int Leftovers(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    n += e.path().filename() != "korvantis.ini";
  return n;
}

// Root (as velmarkon-ini runs at set-up) replaces files of any owner: the
// new file is the old one's account's and group's, with its mode.
TEST(IniWriterOwnerTest, RootKeepsTheOwnerGroupAndModeOfAReplacedFile) {
  if (!Plat_IsRoot()) GTEST_SKIP() << "only root gives a file to another account";
  const struct {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {
      {4321, 4322, 0640}, {0, 4322, 0640}, {4321, 4321, 0600}, {0, 0, 0644}, {4321, 0, 02640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.uid) + ":" + std::to_string(c.gid) + " " +
                 std::to_string(c.mode));
    TempFolder dir("vk-ini-owner-");
    const std::string path = dir.path() + "/korvantis.ini";
    ASSERT_EQ(IniW_SetEntry(path.c_str(), "LOGIN", "bde"), INIW_OK);
    ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(IniW_SetEntry(path.c_str(), "PASS", "tiger"), INIW_OK);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ValueOf(path, "PASS"), "tiger");
    EXPECT_EQ(Leftovers(dir.path()), 0);
  }
}

// Another account may replace a file only where the new one can be the old
// one's: its own file, in one of its groups. Otherwise the file stays as it
// was and nothing is left beside it.
TEST(IniWriterOwnerTest, AnAccountThatCannotGiveTheOwnerLeavesTheFileAsItWas) {
  if (!Plat_IsRoot()) GTEST_SKIP() << "the test takes on other accounts, which needs root";
  const uid_t kUser = 4321;
  const gid_t kOwn = 4321, kOther = 4322;
  const struct {
    const char* what;
    uid_t uid;
    gid_t gid;
    bool member_of_other;  // the account is in group kOther
    int32_t want;
  } cases[] = {
      {"its own file", kUser, kOwn, false, INIW_OK},
      {"its own file in another group of its", kUser, kOther, true, INIW_OK},
      {"its own file in a group it is not in", kUser, kOther, false, INIW_OWNER},
      {"root's file it may write", 0, kOwn, false, INIW_OWNER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("vk-ini-account-");
    const std::string path = dir.path() + "/korvantis.ini";
    ASSERT_EQ(IniW_SetEntry(path.c_str(), "PASS", "old"), INIW_OK);
    ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string before = ReadFileBytes(path);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const gid_t groups[] = {kOwn, kOther};
      if (setgroups(c.member_of_other ? 2 : 1, groups) != 0 || setgid(kOwn) != 0 ||
          setuid(kUser) != 0)
        _exit(100);
      _exit(-IniW_SetEntry(path.c_str(), "PASS", "new"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(-WEXITSTATUS(status), c.want);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(ValueOf(path, "PASS"), c.want == INIW_OK ? "new" : "old");
    if (c.want != INIW_OK) {
      EXPECT_EQ(ReadFileBytes(path), before);
    }
    EXPECT_EQ(Leftovers(dir.path()), 0);
  }
}

// velmarkon-ini started on a terminal of the test's own.
class OnTerminal {
 public:
  explicit OnTerminal(const std::string& path, const char* key) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      const std::string program = VK_BINARY_DIR "/velmarkon-ini";
      execl(program.c_str(), program.c_str(), "set", path.c_str(), key, "-",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }
  // What the terminal shows, read until it shows text (or, for "", until
  // velmarkon-ini closed it), at most 30 s.
  bool ShowsWithin(const std::string& text) {
    for (int waited = 0; waited < 30000; waited += 100) {
      if (!text.empty() && shown_.find(text) != std::string::npos) return true;
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return text.empty();  // the other end closed
      shown_.append(buf, static_cast<size_t>(n));
    }
    return false;
  }
  bool Echo() const {
    struct termios t;
    return tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }
  void Type(const std::string& text) {
    EXPECT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Signal(int sig) { kill(pid_, sig); }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return status;
  }
  const std::string& shown() const { return shown_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string shown_;
};

// The password is asked for with its echo off; a signal at the prompt ends
// velmarkon-ini with the echo on again and the file as it was. Another key
// is asked for by its name, and shows as it is typed.
TEST(IniPromptTest, ThePasswordDoesNotShowAndTheEchoComesBack) {
  const struct {
    const char* key;
    const char* prompt;
    bool echo;   // while typing
    int signal;  // sent at the prompt instead of a line; 0: "s3cret" typed
  } cases[] = {
      {"PASS", "Password: ", false, 0},       {"PASS", "Password: ", false, SIGINT},
      {"PASS", "Password: ", false, SIGTERM}, {"PASS", "Password: ", false, SIGHUP},
      {"LOGIN", "LOGIN: ", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " signal " + std::to_string(c.signal));
    TempFolder dir("vk-ini-prompt-");
    const std::string path = dir.path() + "/korvantis.ini";
    ASSERT_EQ(IniW_SetEntry(path.c_str(), c.key, "before"), INIW_OK);
    OnTerminal tty(path, c.key);
    ASSERT_TRUE(tty.started());
    ASSERT_TRUE(tty.ShowsWithin(c.prompt)) << tty.shown();
    EXPECT_EQ(tty.Echo(), c.echo);
    if (c.signal != 0)
      tty.Signal(c.signal);
    else
      tty.Type("s3cret\n");
    EXPECT_TRUE(tty.ShowsWithin(""));
    const int status = tty.Wait();
    EXPECT_TRUE(tty.Echo());
    if (c.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      EXPECT_EQ(ValueOf(path, c.key), "before");
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tty.shown();
      EXPECT_EQ(ValueOf(path, c.key), "s3cret");
      EXPECT_EQ(tty.shown().find("s3cret") != std::string::npos, c.echo) << tty.shown();
    }
    EXPECT_EQ(Leftovers(dir.path()), 0);
  }
}

// From a pipe the line is read as it comes, without a prompt.
TEST(IniPromptTest, FromAPipeNothingIsAsked) {
  TempFolder dir("vk-ini-pipe-");
  const std::string path = dir.path() + "/korvantis.ini", err = dir.path() + "/err";
  const std::string cmd = "printf 'tiger\\n' | '" VK_BINARY_DIR "/velmarkon-ini' set '" + path +
                          "' PASS - 2>'" + err + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(err), "");
  EXPECT_EQ(ValueOf(path, "PASS"), "tiger");
}

}  // namespace
