// Two runs that share a database and a send-buffer folder (two download
// trees of one site, or a run by hand beside the scheduled one in a copy of
// the tree) never wait on each other: started together, each with its own
// marker, again and again, both end cleanly, every row released, each
// record sent once. Their rows go to the same two files, group after group.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/platform.h"
#include "tests/table_cases.h"
#include "tests/test_server.h"

namespace {

TEST(TwoRunsTest, RunsSharingTheirDatabaseAndSendBuffersNeverWaitOnEachOther) {
  constexpr int kRounds = 20, kRows = 2000;
  GroupsTree tree;
  // Both working folders reach the one database: the embedded one by way of
  // the first folder's name, download.
  if (!Test_OnServer())
    tree.WriteConfig(tree.login().c_str(), tree.pass().c_str(), "sqlite:../download/bde.db");
  const std::string other = tree.work() + "2";
  std::filesystem::create_directories(other + "/Msg");
  const std::string program = std::string(VK_BINARY_DIR) + "/velmarkon";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Marker A for the rows 0000 to 1999, B for 2000 to 3999; the areas
    // alternate between the two terminal groups.
    tree.Exec("DELETE FROM Kvs521Ubg");
    tree.Exec(
        "INSERT INTO Kvs521Ubg (UbgUbg, UbgKnz, UbgFbe, UbgBez, UbgDna, UbgDwn) WITH RECURSIVE "
        "n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(2 * kRows - 1) +
        ") SELECT substr('0000' || i, length('0000' || i) - 3, 4), 1, CASE WHEN i % 2 = 0 THEN "
        "'FB01' ELSE 'FB02' END, "
        "'Grund', 'AEN', CASE WHEN i < " +
        std::to_string(kRows) + " THEN 'A' ELSE 'B' END FROM n");
    const std::string a = "cd '" + tree.work() + "' && exec '" + program + "' A Kvs521Ubg",
                      b = "cd '" + other + "' && exec '" + program + "' B Kvs521Ubg";
    const char* run_a[] = {"/bin/sh", "-c", a.c_str(), nullptr};
    const char* run_b[] = {"/bin/sh", "-c", b.c_str(), nullptr};
    int64_t pa = 0, pb = 0;
    ASSERT_EQ(Plat_Spawn(run_a, &pa), 0);
    ASSERT_EQ(Plat_Spawn(run_b, &pb), 0);
    int sa = -1, sb = -1;
    ASSERT_EQ(Plat_Wait(pa, 120000, &sa), 0);
    ASSERT_EQ(Plat_Wait(pb, 120000, &sb), 0);
    EXPECT_EQ(sa, 0);
    EXPECT_EQ(sb, 0);
    EXPECT_EQ(tree.Value("SELECT count(*) FROM Kvs521Ubg WHERE UbgDwn IS NOT NULL"), "0");
    if (HasFailure()) break;
  }
  // Every row's record once, in the file of its area's group.
  std::map<std::string, int> sent;
  for (int group : {1, 2})
    for (const SentRecord& r : SentRecords(tree, group)) {
      const int key = std::stoi(r.body.substr(1, 4));
      EXPECT_EQ(group, key % 2 + 1) << r.body;
      ++sent[r.body.substr(1, 4)];
    }
  EXPECT_EQ(sent.size(), static_cast<size_t>(2 * kRows));
  for (const auto& [key, n] : sent) EXPECT_EQ(n, kRounds) << key;
}

}  // namespace
