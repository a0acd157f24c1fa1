// Files the program writes at fixed names, given a second name of another
// file (a hard link). Where the program appends or holds the file (the
// log, a send buffer, the run lock) the name is refused as a symbolic link
// is, before anything is written, with the system's text and what to do,
// and the rows stay marked; where it replaces the file as a whole (the
// state file, the history, the log's rotation file) the name gets a file of
// its own. Either way the other file stays as it was: here the
// configuration, which the run reads through its own name all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/download_main.h"
#include "run/run_lock.h"
#include "sendbuf/snddnl.h"
#include "support/platform.h"
#include "tests/run_program.h"
#include "tests/test_env.h"

namespace {

namespace fs = std::filesystem;

TEST(FileLinksTest, AFileWithASecondNameIsNeverWrittenThrough) {
  char text[160];
  const std::string linked = std::to_string(PLAT_LINKED);
  const std::string why = std::string(": ") + Plat_ErrorText(PLAT_LINKED, text, sizeof text) +
                          " (a hard link: the file has another name as well; remove this name";
  const std::string unsent = "Ubg_Dnl|Fehler beim Senden von UbgS\xE4tze|-1";
  struct Case {
    const char* name;  // the second name, in the working folder
    const char* args;
    const char* env;
    int status;
    std::string said;              // on stderr
    std::vector<std::string> log;  // when the log is not the linked name
    int marked;                    // of the 2 rows
  } cases[] = {
      {"../Comm/Buff/SndDnl1.buf",
       "M1 Kvs521Ubg",
       "",
       EXIT_FAILURES_LOGGED,
       "Kvs521Ubg: 2 rows not sent: " SND_DIR PLAT_SEP "SndDnl1.buf" + why,
       {"CreateFile|Datei oeffnen|" + linked, unsent, "CreateFile|Datei oeffnen|" + linked, unsent},
       2},
      {"Msg/Velmarkon.Txt",
       "M1 kvs521ubg",
       "",
       ExitFor(255, -1),
       "log entry not written to " MSG_FILE_PATH + why,
       {},
       2},
      {"velmarkon.lck",
       "M1 Kvs521Ubg",
       "",
       EXIT_RUN_LOCKED,
       "the run lock " RUN_LOCK_FILE " cannot be taken" + why,
       {"Download_Main|Sperrdatei nicht geoeffnet|" + linked},
       2},
      {"Msg/Velmarkon.run", "M1 Kvs521Ubg", "", 0, "", {}, 0},
      {"Msg/Velmarkon.hist", "M1 Kvs521Ubg", "", 0, "", {}, 0},
      {"Msg/Velmarkon.old",
       "M1 kvs521ubg",
       "VELMARKON_LOG_MAX_BYTES=1",
       ExitFor(255, -1),
       "",
       {"Get_Download|Download->unbekannte Tabelle|0", "Download_Main|fehlerhaft beendet|-1"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree tree;
    tree.CreateDb();
    AddGroupPerArea(tree);
    tree.Exec(
        "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) VALUES "
        "('0001', 1, 'FB01', 'Grund', 'AEN', 'M1'), ('0002', 1, 'FB01', 'Grund', 'AEN', 'M1')");
    const std::string config = tree.root() + "/files/korvantis.ini";
    const std::string name = tree.work() + "/" + c.name;
    const std::string before = ReadFileBytes(config);
    WriteFileBytes(tree.log(), "earlier entries\r\n");
    fs::remove(name);
    fs::create_hard_link(config, name);

    Ran r = RunProgram("velmarkon", c.args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(ReadFileBytes(config), before);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    if (std::string(c.name) != "Msg/Velmarkon.Txt") {
      EXPECT_EQ(LogEntries(tree.log()), c.log);
    }
    EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn = 'M1'"),
              std::to_string(c.marked));
    // Refused: the name is left as it was, the configuration's second name.
    // Replaced: a file of its own.
    EXPECT_EQ(ReadFileBytes(name) == before, !c.said.empty());
  }
}

}  // namespace
