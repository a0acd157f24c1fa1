// Runs of the program for order headers and order operations on the
// embedded database: the records in each terminal group's send buffer byte
// for byte, the rows afterwards with the operation counts, and an
// update-request run that re-marks and sends both tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/download_main.h"
#include "support/platform.h"
#include "support/test_seams.h"
#include "tests/order_test_rows.h"
#include "tests/test_env.h"

namespace {

using namespace order_test;

// Fixture for whole program runs: each test gets a connected tree with its terminal groups and a
// platform clock fixed at one instant, and stamp_ holds that instant in local time in the form the
// records carry.
class OrderRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Connect();
    Groups(tree_);
    // The same seconds value goes to the clock and to the local-time conversion below, so stamp_
    // agrees with the time the run writes into its records.
    Plat_SetClock(1709798702);
    struct tm tm;
    Plat_LocalTime(1709798702, &tm);
    // Fourteen digits for a four-digit year plus the terminating NUL fill the 15 bytes of stamp_.
    strftime(stamp_, sizeof stamp_, "%Y%m%d%H%M%S", &tm);
  }
  // Each test sets the platform clock back to 0, undoing the value SetUp set.
  void TearDown() override { Plat_SetClock(0); }

  // The argument array always has three slots, but without a keyword the count is 2, so the
  // trailing nullptr is never counted; e.g. Run("M1") passes 2 and {"velmarkon", "M1", nullptr}.
  int Run(const char* marker, const char* keyword = nullptr) {
    const char* args[] = {"velmarkon", marker, keyword};
    return Download_Main(keyword ? 3 : 2, args, &kProgramEntries);
  }
  // Reads one terminal group's whole send buffer; group 3, for example, is buff() +
  // "/SndDnl3.buf".
  std::string File(int group) {
    return ReadFileBytes(tree_.buff() + "/SndDnl" + std::to_string(group) + ".buf");
  }

  TestTree tree_;
  char stamp_[15];
};

TEST_F(OrderRunTest, BothKeywordsSendReleaseAndCountTheOperations) {
  // Three headers carry marker M1 and one carries M2; the sixth argument is the stored operation
  // count (ApkAfo), which shows up in HeaderBody and in the rows checked after the runs.
  Header(tree_, "000000001000", "FB01", "M1", "NEU", 3, 0);
  Header(tree_, "000000001001", "FB02", "M1", "LOE", 3, 0);
  Header(tree_, "000000001002", "FB03", "M1", "AEN", 10, 2);
  Header(tree_, "000000001003", "FB04", "M2", "NEU", 3, 1);
  Operation(tree_, "000000001000", "00010", "FB01", "M1", "NEU");
  Operation(tree_, "000000001000", "00020", "FB02", "M1", "NEU", 10);
  Operation(tree_, "000000001002", "00010", "FB03", "M1", "LOE");
  Operation(tree_, "000000001002", "00020", "FB04", "M1", "AEN");
  Operation(tree_, "000000001003", "00010", "FB01", "M2", "NEU");

  // With the header table as keyword only headers are sent: 1000 and 1002 land in group 1, 1001 in
  // group 2, and 1003 under M2 stays behind.
  ASSERT_EQ(Run("M1", "Kvs501Apk"), 0);
  EXPECT_EQ(File(1), Record(1, stamp_, "APK", "NEU", HeaderBody("000000001000", 0, '3')) +
                         Record(1, stamp_, "APK", "AEN", HeaderBody("000000001002", 2, '0')));
  EXPECT_EQ(File(2), Record(2, stamp_, "APK", "LOE", HeaderBody("000000001001", 0, '3')));
  // No header goes to group 3, so its buffer does not exist yet.
  EXPECT_FALSE(FileExists(tree_.buff() + "/SndDnl3.buf"));

  ASSERT_EQ(Run("M1", "Kvs504App"), 0);
  // Each record is 552 bytes; the first two records of group 1 are the headers from the first run,
  // and the operation records must follow them unchanged.
  std::string apk1 = File(1).substr(0, 2 * 552);
  EXPECT_EQ(File(1),
            apk1 + Record(1, stamp_, "APP", "NEU", OperationBody("000000001000", "00010", '3')) +
                Record(1, stamp_, "APP", "LOE", OperationBody("000000001002", "00010", '3')));
  EXPECT_EQ(File(2).substr(552),
            Record(2, stamp_, "APP", "NEU", OperationBody("000000001000", "00020", '0')));
  // Group 3's buffer appears only now, holding the single operation of area FB04.
  EXPECT_EQ(File(3), Record(3, stamp_, "APP", "AEN", OperationBody("000000001002", "00020", '3')));

  std::string old = "2024-03-01 12:00:00";
  // Sent headers lose marker and action code and get a new change time; 1001 was sent as a delete
  // and is gone. Counts: 1000 goes from 0 to 2 through two NEU operations, and 1002 from 2 to 1
  // through one LOE, its AEN operation leaving the count alone.
  std::vector<std::vector<std::string>> headers = {
      {"000000001000", "<NULL>", "<NULL>", "2", "<now>"},  // two new operations
      {"000000001002", "<NULL>", "<NULL>", "1", "<now>"},  // one deleted, one changed
      {"000000001003", "M2", "NEU", "1", old},
  };
  // Index 4 is ApkDat, the column FreshRows shows as "<now>" when it was just written.
  EXPECT_EQ(FreshRows(tree_,
                      "SELECT ApkApk, ApkDwn, ApkDna, ApkAfo, ApkDat FROM Kvs501Apk ORDER BY 1", 4),
            headers);
  std::vector<std::vector<std::string>> operations = {
      {"000000001000", "00010", "<NULL>", "<NULL>", "<now>"},
      {"000000001000", "00020", "<NULL>", "<NULL>", "<now>"},
      {"000000001002", "00020", "<NULL>", "<NULL>", "<now>"},
      {"000000001003", "00010", "M2", "NEU", old},
  };
  EXPECT_EQ(
      FreshRows(tree_, "SELECT AppApk, AppApp, AppDwn, AppDna, AppDat FROM Kvs504App ORDER BY 1, 2",
                4),
      operations);
  EXPECT_EQ(LogEntries(tree_.log()), std::vector<std::string>{});

  // Nothing is left with the marker: a second run writes nothing.
  ASSERT_EQ(Run("M1", "Kvs501Apk"), 0);
  ASSERT_EQ(Run("M1", "Kvs504App"), 0);
  EXPECT_EQ(File(1).size(), 4u * 552);
  EXPECT_EQ(File(2).size(), 2u * 552);
  EXPECT_EQ(File(3).size(), 552u);
}

TEST_F(OrderRunTest, UpdateRequestRemarksAndSendsBothTables) {
  // Headers and operations are stored with an empty marker and action code, so only the update
  // request can bring them into the run.
  Header(tree_, "000000001000", "FB01", "", "", 3, 2);
  Header(tree_, "000000001001", "FB02", "", "", 9, 1);  // closed: not sent again
  Operation(tree_, "000000001000", "00010", "FB01", "", "");
  Operation(tree_, "000000001000", "00020", "FB02", "", "");
  Operation(tree_, "000000001001", "00010", "FB03", "", "");
  // Headers from 000000000001 on (taken whole); operations after
  // (000000001000, 00010) and before (000000001001, 00010).
  tree_.Exec(
      "INSERT INTO Kvs543Upd (UpdKey, UpdAkv, UpdAkb, UpdAav, UpdAab, UpdApv, UpdApb, UpdAlv, "
      "UpdAlb, UpdAgv, UpdAgb, UpdUgv, UpdUgb, UpdAuv, UpdAub, UpdPvv, UpdPvb, UpdKsv, UpdKsb) "
      "VALUES ('UPD', '000000000001', '000000000002', '000000001000', '000000001001', '00010', "
      "'00010', '          ', '          ', '          ', '          ', '     ', '     ', "
      "'     ', '     ', '        ', '        ', '     ', '     ')");

  // Without a keyword the run takes its work from the Kvs543Upd request and handles both tables.
  ASSERT_EQ(Run("M1"), 0);

  // Only header 1000 is sent, as AEN with its count 2; operation 1000/00020 is the only one
  // strictly between the request's operation bounds, and its area puts it in group 2.
  EXPECT_EQ(File(1), Record(1, stamp_, "APK", "AEN", HeaderBody("000000001000", 2, '3')));
  EXPECT_EQ(File(2), Record(2, stamp_, "APP", "AEN", OperationBody("000000001000", "00020", '3')));
  EXPECT_FALSE(FileExists(tree_.buff() + "/SndDnl3.buf"));
  // Header 1000 was re-marked under the re-marking user and then released; 1001 keeps its stored
  // user and count because it was never marked.
  std::vector<std::vector<std::string>> headers = {
      {"000000001000", "<NULL>", "KoraSys", "2"},
      {"000000001001", "<NULL>", "hans", "1"},
  };
  EXPECT_EQ(tree_.Query("SELECT ApkApk, ApkDwn, ApkErf, ApkAfo FROM Kvs501Apk ORDER BY 1"),
            headers);
  EXPECT_EQ(tree_.Value("SELECT COUNT(*) FROM Kvs504App WHERE AppErf = 'KoraSys'"), "1");
  // After the run the request's lower header bound reads back as twelve blanks.
  EXPECT_EQ(tree_.Value("SELECT UpdAkv FROM Kvs543Upd"), "            ");
  EXPECT_EQ(LogEntries(tree_.log()), std::vector<std::string>{});
}

}  // namespace
