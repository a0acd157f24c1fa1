// A run as root in a tree of another account (see tree_owner.h).
#include "run/tree_owner.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/platform.h"

namespace {

// An argument as a POSIX shell takes it back: plain words as they are,
// anything else in single quotes.
std::string ShellWord(const char* arg) {
  bool plain = *arg != '\0';
  for (const char* p = arg; *p; ++p)
    plain = plain && (isalnum(static_cast<unsigned char>(*p)) || strchr("_.:/=+-", *p));
  if (plain) return arg;
  std::string quoted(1, '\'');
  for (const char* p = arg; *p; ++p) {
    if (*p == '\'')
      quoted.append("'\\''");
    else
      quoted.push_back(*p);
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

bool Run_RootInOthersTree(int argc, const char* const* argv) {
  if (!Plat_IsRoot()) return false;
  for (const char* dir : {".", PLAT_MSG_DIR, PLAT_SND_DIR}) {
    char user[64], group[64];
    bool foreign = false;
    if (Plat_Owner(dir, user, group, sizeof user, &foreign) != 0 || !foreign) continue;
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    std::string again("runuser -u ");
    again.append(ShellWord(user)).append(" -- velmarkon");
    for (int i = 1; i < argc; ++i) again.append(" ").append(ShellWord(argv[i]));
    fprintf(stderr,
            "velmarkon: run as root in %s, whose folder %s belongs to %s: nothing done (the "
            "files a run makes there would be root's, which the account's own runs cannot "
            "write); run it as that account: %s\n",
            ec ? "the working folder" : here.c_str(), dir, user, again.c_str());
    return true;
  }
  return false;
}
