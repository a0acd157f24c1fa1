// The configuration writer and POSIX file modes: the file holds the database
// login, so a new one is for its owner alone, and a replaced one keeps the
// owner, the group and the mode it had (Windows files have no such modes).
// The password typed at a terminal does not show, also not afterwards.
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
#include <iterator>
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

// Replaced by root, or by an account (uid 4321, group 4321, also in 4322
// where `member`), a file keeps its owner, group and mode; an account that
// cannot give the new file those leaves the file as it was. Nothing is left
// beside it either way.
TEST(IniWriterOwnerTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (!Plat_IsRoot()) GTEST_SKIP() << "the test gives files to other accounts, which needs root";
  const struct {
    bool root;  // root replaces it, else the account
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool member;
    int32_t want;
  } cases[] = {
      {true, 4321, 4322, 0640, false, INIW_OK},     {true, 0, 4322, 02640, false, INIW_OK},
      {false, 4321, 4321, 0600, false, INIW_OK},    {false, 4321, 4322, 0660, true, INIW_OK},
      {false, 4321, 4322, 0660, false, INIW_OWNER}, {false, 0, 4321, 0660, false, INIW_OWNER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root ? "root, " : "account, ") + std::to_string(c.uid) + ":" +
                 std::to_string(c.gid) + (c.member ? " member" : ""));
    TempFolder dir("vk-ini-owner-");
    const std::string path = dir.path() + "/korvantis.ini";
    ASSERT_EQ(IniW_SetEntry(path.c_str(), "PASS", "old"), INIW_OK);
    ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const gid_t groups[] = {4321, 4322};
      if (!c.root &&
          (setgroups(c.member ? 2 : 1, groups) != 0 || setgid(4321) != 0 || setuid(4321) != 0))
        _exit(100);
      _exit(-IniW_SetEntry(path.c_str(), "PASS", "new"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(-WEXITSTATUS(status), c.want);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ValueOf(path, "PASS"), c.want == INIW_OK ? "new" : "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// The tool on a terminal of the test's own: the password prompt with the
// echo off, the echo on again after the line or a signal at the prompt (the
// file then as it was); another key asked for by its name, with the echo.
TEST(IniPromptTest, ThePasswordDoesNotShowAndTheEchoComesBack) {
  const struct {
    const char* key;
    const char* prompt;
    bool echo;   // while typing
    int signal;  // sent at the prompt; 0: "s3cret" typed
  } cases[] = {{"PASS", "Password: ", false, 0},
               {"PASS", "Password: ", false, SIGINT},
               {"PASS", "Password: ", false, SIGTERM},
               {"LOGIN", "LOGIN: ", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " signal " + std::to_string(c.signal));
    TempFolder dir("vk-ini-prompt-");
    const std::string path = dir.path() + "/korvantis.ini";
    ASSERT_EQ(IniW_SetEntry(path.c_str(), c.key, "before"), INIW_OK);
    int tty = -1;
    const pid_t pid = forkpty(&tty, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl(VK_BINARY_DIR "/velmarkon-ini", "velmarkon-ini", "set", path.c_str(), c.key, "-",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // What the terminal shows, read until it shows text or the tool closed
    // it (text ""), at most 30 s.
    std::string shown;
    auto shows = [&](const std::string& text) {
      for (int waited = 0; waited < 30000; waited += 100) {
        if (!text.empty() && shown.find(text) != std::string::npos) return true;
        struct pollfd p = {tty, POLLIN, 0};
        char buf[256];
        const ssize_t n = poll(&p, 1, 100) > 0 ? read(tty, buf, sizeof buf) : 0;
        if (n < 0) return text.empty();  // the tool's end closed
        shown.append(buf, static_cast<size_t>(n));
      }
      return false;
    };
    auto echo = [&] {
      struct termios t;
      return tcgetattr(tty, &t) == 0 && (t.c_lflag & ECHO) != 0;
    };
    EXPECT_TRUE(shows(c.prompt)) << shown;
    EXPECT_EQ(echo(), c.echo);
    if (c.signal != 0)
      kill(pid, c.signal);
    else
      EXPECT_EQ(write(tty, "s3cret\n", 7), 7);
    EXPECT_TRUE(shows(""));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(echo());
    close(tty);
    EXPECT_EQ(status, c.signal != 0 ? c.signal : 0) << shown;  // ended by it, or exit 0
    EXPECT_EQ(ValueOf(path, c.key), c.signal != 0 ? "before" : "s3cret");
    EXPECT_EQ(shown.find("s3cret") != std::string::npos, c.echo && c.signal == 0) << shown;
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
