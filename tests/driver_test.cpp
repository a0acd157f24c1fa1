// The run driver with doubles in place of the table downloads: arguments,
// keywords, the dispatch order, result rules, log entries and exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "run/download_main.h"
#include "support/test_seams.h"
#include "tests/test_env.h"

namespace {

// What the doubles saw and what they answer.
struct Script {
  // Each double appends its name and arguments followed by one blank, so a test checks the calls
  // and their order with a single string comparison.
  std::string trace;
  // A table's entry is what its download double returns; zero, the value SetUp leaves, is success.
  int32_t result[8] = {};  // by table, in the fixed order
  // Read copies req into the caller's request only when this is zero; otherwise the caller's
  // request stays untouched.
  int32_t read_rc = 0;
  int32_t reset_rc = 0;
  UpdateRequest req;
};
// The doubles are plain function pointers with no context, so they share this one global; SetUp
// replaces it before every test.
Script g;

// Indices into Script::result and the names in Dnl, in the same order as the entries of kDoubles.
enum { APK, APP, APG, APL, UBG, PRV, KSG };

// One instance per table, so each entry of kDoubles gets its own pointer; T picks the trace name
// and the result.
template <int T>
int32_t Dnl(const char* date, const char* time, const char* marker) {
  static const char* names[] = {"Apk", "App", "Apg", "Apl", "Ubg", "Prv", "Ksg"};
  // The driver must hand over an 8-character date and a 6-character time for every download.
  EXPECT_EQ(strlen(date), 8u);
  EXPECT_EQ(strlen(time), 6u);
  g.trace += std::string(names[T]) + "_Dnl(" + marker + ") ";
  return g.result[T];
}

// The letter names the table in the trace; from and to are written as received, blanks included,
// so the trace also shows each field's width.
template <char C>
void Sel(const char* marker, char* from, char* to) {
  g.trace += std::string(1, C) + "_Sel(" + marker + "," + from + "," + to + ") ";
}

// The App table's selection takes a second pair of bounds, which come from the entry's op_from and
// op_to.
void AppSel(const char* marker, char* of, char* ot, char* pf, char* pt) {
  g.trace += std::string("App_Sel(") + marker + "," + of + "," + ot + "," + pf + "," + pt + ") ";
}

int32_t Read(UpdateRequest* req) {
  g.trace += "Upd_PKeyReadk ";
  if (g.read_rc == 0) *req = g.req;
  return g.read_rc;
}

int32_t Reset() {
  g.trace += "Upd_PKeyUpd ";
  return g.reset_rc;
}

// Yields a lambda that returns the named field of an UpdateRequest, so each entry names its start
// and end columns.
#define FIELD(f) [](UpdateRequest& q) -> char* { return q.f; }

// The program's tables with doubles in their places.
const DownloadEntries kDoubles = {
    .tables =
        {
            {.keyword = "Kvs501Apk", .dnl_name = "Apk_Dnl", .dnl = Dnl<APK>,
             .sel_name = "Auk_To_Apk", .sel = Sel<'K'>, .op_sel = nullptr, .from = FIELD(UpdAkv),
             .to = FIELD(UpdAkb), .op_from = nullptr, .op_to = nullptr, .width = 12},
            {.keyword = "Kvs504App", .dnl_name = "App_Dnl", .dnl = Dnl<APP>, .sel_name = "App_Sel",
             .sel = nullptr, .op_sel = AppSel, .from = FIELD(UpdAav), .to = FIELD(UpdAab),
             .op_from = FIELD(UpdApv), .op_to = FIELD(UpdApb), .width = 12},
            {.keyword = "Kvs530Apg", .dnl_name = "Apg_Dnl", .dnl = Dnl<APG>, .sel_name = "Apg_Sel",
             .sel = Sel<'G'>, .op_sel = nullptr, .from = FIELD(UpdAgv), .to = FIELD(UpdAgb),
             .op_from = nullptr, .op_to = nullptr, .width = 10},
            {.keyword = "Kvs531Apl", .dnl_name = "Apl_Dnl", .dnl = Dnl<APL>, .sel_name = "Apl_Sel",
             .sel = Sel<'L'>, .op_sel = nullptr, .from = FIELD(UpdAlv), .to = FIELD(UpdAlb),
             .op_from = nullptr, .op_to = nullptr, .width = 10},
            {.keyword = "Kvs521Ubg", .dnl_name = "Ubg_Dnl", .dnl = Dnl<UBG>, .sel_name = "Ubg_Sel",
             .sel = Sel<'U'>, .op_sel = nullptr, .from = FIELD(UpdUgv), .to = FIELD(UpdUgb),
             .op_from = nullptr, .op_to = nullptr, .width = 5},
            {.keyword = "Kvs510Prv", .dnl_name = "Prv_Dnl", .dnl = Dnl<PRV>, .sel_name = "Prv_Sel",
             .sel = Sel<'P'>, .op_sel = nullptr, .from = FIELD(UpdPvv), .to = FIELD(UpdPvb),
             .op_from = nullptr, .op_to = nullptr, .width = 8},
            {.keyword = "Kvs537Ksg", .dnl_name = "Ksg_Dnl", .dnl = Dnl<KSG>, .sel_name = nullptr,
             .sel = nullptr, .op_sel = nullptr, .from = FIELD(UpdKsv), .to = FIELD(UpdKsb),
             .op_from = nullptr, .op_to = nullptr, .width = 5},
        },
    .Upd_PKeyReadk = Read,
    .Upd_PKeyUpd = Reset,
};

void Blank(UpdateRequest* r) {
  // Every field as the reset leaves it: blanks of the column's full width.
  auto fill = [](char* f, size_t size) {
    // size counts the terminator, so the field gets size - 1 blanks and then its terminator.
    memset(f, ' ', size - 1);
    f[size - 1] = '\0';
  };
#define F(x) fill(r->x, sizeof r->x)
  F(UpdAkv);
  F(UpdAkb);
  F(UpdAav);
  F(UpdAab);
  F(UpdApv);
  F(UpdApb);
  F(UpdAlv);
  F(UpdAlb);
  F(UpdAgv);
  F(UpdAgb);
  F(UpdUgv);
  F(UpdUgb);
  // No entry in kDoubles reads this pair, so a value here requests nothing, as the last case at
  // 282 checks.
  F(UpdAuv);
  F(UpdAub);
  F(UpdPvv);
  F(UpdPvb);
  F(UpdKsv);
  F(UpdKsb);
#undef F
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh Script clears the trace, results, return codes and request left by an earlier test.
    g = Script{};
    Blank(&g.req);
    tree_.CreateDb();
  }
  int Run(std::vector<const char*> args) {
    // The program name becomes argv[0], so Run({}) gives argc 1 and Run({"M1"}) gives argc 2.
    args.insert(args.begin(), "velmarkon");
    return Download_Main(static_cast<int>(args.size()), args.data(), &kDoubles);
  }
  // The entries written to the tree's log file; a successful run leaves it empty.
  std::vector<std::string> Log() { return LogEntries(tree_.log()); }
  TestTree tree_;
};

TEST_F(DriverTest, SingleTableRunsCallTheirDownload) {
  struct Case {
    const char* keyword;
    const char* trace;
  } cases[] = {
      {"Kvs501Apk", "Apk_Dnl(M1) "}, {"Kvs504App", "App_Dnl(M1) "}, {"Kvs530Apg", "Apg_Dnl(M1) "},
      {"Kvs531Apl", "Apl_Dnl(M1) "}, {"Kvs521Ubg", "Ubg_Dnl(M1) "}, {"Kvs510Prv", "Prv_Dnl(M1) "},
      {"Kvs537Ksg", "Ksg_Dnl(M1) "},
  };
  // Each keyword calls only its own download, with no request read and no reset.
  for (const Case& c : cases) {
    g.trace.clear();
    EXPECT_EQ(Run({"M1", c.keyword}), 0);
    EXPECT_EQ(g.trace, c.trace);
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(DriverTest, ArgumentsAreCutToTheirFields) {
  // The marker is cut to 8 characters (ABCDEFGHIJKL becomes ABCDEFGH) and the keyword to 9, so the
  // trailing X does not stop Kvs501Apk from matching.
  EXPECT_EQ(Run({"ABCDEFGHIJKL", "Kvs501ApkX"}), 0);
  EXPECT_EQ(g.trace, "Apk_Dnl(ABCDEFGH) ");
}

TEST_F(DriverTest, WrongArgumentCountFails) {
  // No arguments and three arguments both fail before anything runs; each failed run writes two
  // entries, four in all.
  EXPECT_EQ(Run({}), ExitFor(255, -1));
  EXPECT_EQ(Run({"M1", "Kvs501Apk", "extra"}), ExitFor(255, -1));
  EXPECT_EQ(g.trace, "");
  std::vector<std::string> want = {
      "Download_Main|Anzahl der Parametern|-1", "Download_Main|fehlerhaft beendet|-1",
      "Download_Main|Anzahl der Parametern|-1", "Download_Main|fehlerhaft beendet|-1"};
  EXPECT_EQ(Log(), want);
}

// An empty or blank marker would take the rows that carry none (and an
// update-request run would write it into every requested row): refused
// before the update request is read or anything runs.
TEST_F(DriverTest, BlankMarkerIsRefused) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{""}, {"   "}, {"", "Kvs501Apk"}}) {
    // The log is removed for each case, so Log() holds only that case's two entries.
    std::remove(tree_.log().c_str());
    EXPECT_EQ(Run(args), ExitFor(255, -1));
    std::vector<std::string> want = {"Download_Main|Downloadkennung fehlt|-1",
                                     "Download_Main|fehlerhaft beendet|-1"};
    EXPECT_EQ(Log(), want);
  }
  EXPECT_EQ(g.trace, "");
}

// A bound from the environment that is no whole number within its range
// (a unit, a sign, a blank, a fraction, an exponent, too large to read) is
// refused before anything runs, as a wrong argument is, with a line that
// names the variable, the value and the range; unset or empty is the
// default.
TEST_F(DriverTest, BoundsFromTheEnvironmentOutsideTheirRangeRefuseTheRun) {
  // Each refused value must fail; each taken pair gives a value and what it must yield, where ""
  // yields the bound's default.
  const struct {
    const char* name;
    const EnvBound* bound;
    std::vector<const char*> refused;
    std::vector<std::pair<const char*, int64_t>> taken;
  } vars[] = {
      {"VELMARKON_DB_TIMEOUT",
       &kDbTimeoutBound,
       {"0", "-1", "1e9", "abc", "5s", "2.5", "86401", "+5", " 5", "99999999999999999999"},
       {{"", 120}, {"1", 1}, {"86400", 86400}, {"007", 7}}},
      {"VELMARKON_LOG_MAX_BYTES",
       &kLogMaxBytesBound,
       {"0", "-1", "abc", "1e3", "10 ", "1k", "1000000001", "99999999999999999999"},
       {{"", 450000}, {"1", 1}, {"1000000000", 1000000000}}},
  };
  std::string err;
  // Sets the variable only around one full run and captures stderr; it is unset afterwards, so
  // later runs see the default again.
  auto run = [&](const char* name, const char* value) {
    std::remove(tree_.log().c_str());
    g.trace.clear();
    Plat_SetEnv(name, value);
    testing::internal::CaptureStderr();
    const int status = Run({"M1", "Kvs521Ubg"});
    err = testing::internal::GetCapturedStderr();
    Plat_SetEnv(name, nullptr);
    return status;
  };
  for (const auto& v : vars) {
    // Taken pairs keep their value; refused values are added with -1, which marks them as expected
    // to fail.
    std::vector<std::pair<const char*, int64_t>> values = v.taken;  // -1: refused
    for (const char* value : v.refused) values.emplace_back(value, -1);
    for (const auto& [value, want] : values) {
      SCOPED_TRACE(std::string(v.name) + "=\"" + value + "\"");
      int64_t taken = 0;
      Plat_SetEnv(v.name, value);
      // Run_EnvBound alone: true only for taken values, and on a refusal taken holds the bound's
      // default.
      EXPECT_EQ(Run_EnvBound(*v.bound, &taken), want >= 0);
      EXPECT_EQ(taken, want >= 0 ? want : v.bound->dflt);
      const std::string said = std::string(v.name) + "=\"" + value + "\" is refused";
      // The full run: a taken value runs the Ubg download and exits 0; a refused one exits like a
      // wrong argument, with no download.
      EXPECT_EQ(run(v.name, value), want >= 0 ? 0 : ExitFor(255, -1)) << err;
      EXPECT_EQ(g.trace, want >= 0 ? "Ubg_Dnl(M1) " : "");
      EXPECT_EQ(Log(), want >= 0 ? std::vector<std::string>{}
                                 : std::vector<std::string>{
                                       "Download_Main|Umgebungsvariable ungueltig|-1"});
      // stderr names the variable and its value only when the value is refused.
      EXPECT_EQ(err.find(said) != std::string::npos, want < 0) << err;
    }
  }
  // The range and the default, as the operator reads them.
  run("VELMARKON_DB_TIMEOUT", "5s");
  EXPECT_EQ(err,
            "velmarkon: VELMARKON_DB_TIMEOUT=\"5s\" is refused: a whole number of seconds from 1 "
            "to 86400 is expected (unset: 120); nothing done\n");
}

TEST_F(DriverTest, UnknownKeywordFailsTheRun) {
  // Keywords match case-sensitively, so the lowercase form is unknown.
  EXPECT_EQ(Run({"M1", "kvs501apk"}), ExitFor(255, -1));
  EXPECT_EQ(g.trace, "");
  std::vector<std::string> want = {"Get_Download|Download->unbekannte Tabelle|0",
                                   "Download_Main|fehlerhaft beendet|-1"};
  EXPECT_EQ(Log(), want);
}

TEST_F(DriverTest, ResultOfTheDownloadIsTheExitStatus) {
  g.result[APP] = 1403;
  // 1403 mod 256 = 123, the POSIX status; Windows keeps 1403 itself.
  EXPECT_EQ(Run({"M1", "Kvs504App"}), ExitFor(123, 1403));
  g.result[APP] = -1;
  EXPECT_EQ(Run({"M1", "Kvs504App"}), ExitFor(255, -1));
}

// Without a keyword the request is read, each requested table gets its selection and then its
// download in the order of kDoubles, and the request is reset last.
TEST_F(DriverTest, UpdateRequestRunsWhatIsRequestedInTheFixedOrder) {
  struct Case {
    const char* name;
    void (*fill)(UpdateRequest*);
    const char* trace;
  } cases[] = {
      {"nothing requested", [](UpdateRequest*) {}, "Upd_PKeyReadk Upd_PKeyUpd "},
      {"order headers only", [](UpdateRequest* r) { memcpy(r->UpdAkv, "000000000001", 12); },
       "Upd_PKeyReadk K_Sel(M1,000000000001,            ) Apk_Dnl(M1) Upd_PKeyUpd "},
      {"everything",
       [](UpdateRequest* r) {
         // Ksg has no selection, so its request yields only Ksg_Dnl; App's selection gets both of
         // its pairs, the second one 5 wide.
         memcpy(r->UpdAkv, "1", 1);
         memcpy(r->UpdAav, "2", 1);
         memcpy(r->UpdApv, "00010", 5);
         memcpy(r->UpdAgv, "3", 1);
         memcpy(r->UpdAlv, "4", 1);
         memcpy(r->UpdUgv, "5", 1);
         memcpy(r->UpdPvv, "6", 1);
         memcpy(r->UpdKsv, "7", 1);
       },
       "Upd_PKeyReadk K_Sel(M1,1           ,            ) Apk_Dnl(M1) "
       "App_Sel(M1,2           ,            ,00010,     ) App_Dnl(M1) "
       "G_Sel(M1,3         ,          ) Apg_Dnl(M1) L_Sel(M1,4         ,          ) Apl_Dnl(M1) "
       "U_Sel(M1,5    ,     ) Ubg_Dnl(M1) P_Sel(M1,6       ,        ) Prv_Dnl(M1) Ksg_Dnl(M1) "
       "Upd_PKeyUpd "},
      {"only end fields and other pairs",
       [](UpdateRequest* r) {
         // An end field alone requests nothing, not even for Ksg.
         memcpy(r->UpdAkb, "999999999999", 12);
         memcpy(r->UpdAuv, "1", 1);
         memcpy(r->UpdKsb, "1", 1);
       },
       "Upd_PKeyReadk Upd_PKeyUpd "},
  };
  for (const Case& c : cases) {
    Blank(&g.req);
    c.fill(&g.req);
    g.trace.clear();
    EXPECT_EQ(Run({"M1"}), 0) << c.name;
    EXPECT_EQ(g.trace, c.trace) << c.name;
  }
  // The explicit ALL is the same run.
  Blank(&g.req);
  memcpy(g.req.UpdUgv, "A", 1);
  g.trace.clear();
  EXPECT_EQ(Run({"M1", "ALL"}), 0);
  EXPECT_EQ(g.trace, "Upd_PKeyReadk U_Sel(M1,A    ,     ) Ubg_Dnl(M1) Upd_PKeyUpd ");
  EXPECT_TRUE(Log().empty());
}

TEST_F(DriverTest, FailingDownloadIsNotHiddenByTheStepsAfterIt) {
  memcpy(g.req.UpdAkv, "1", 1);
  memcpy(g.req.UpdUgv, "1", 1);
  // Apk fails, yet Ubg still runs and the request is still reset; the exit status is Apk's -3114,
  // not the 0 of the later steps.
  g.result[APK] = -3114;
  EXPECT_EQ(Run({"M1"}), ExitStatus(-3114));
  EXPECT_EQ(g.trace,
            "Upd_PKeyReadk K_Sel(M1,1           ,            ) Apk_Dnl(M1) "
            "U_Sel(M1,1    ,     ) Ubg_Dnl(M1) Upd_PKeyUpd ");
  g.result[APK] = 0;
  // With every download succeeding, a failed reset alone decides the status and is logged.
  g.reset_rc = -54;
  EXPECT_EQ(Run({"M1"}), ExitStatus(-54));
  EXPECT_EQ(Log().back(), "Download_Main|Upd_PKeyUpd|-54");
}

TEST_F(DriverTest, MissingRequestIsReportedTwiceAndNotReset) {
  // A failed read stops the run before any download and before the reset; both the read and the
  // end of the run are logged.
  g.read_rc = 1403;
  EXPECT_EQ(Run({"M1"}), ExitFor(123, 1403));
  EXPECT_EQ(g.trace, "Upd_PKeyReadk ");
  std::vector<std::string> want = {"Download_Main|Upd_PKeyReadk|1403",
                                   "Download_Main|fehlerhaft beendet|1403"};
  EXPECT_EQ(Log(), want);
}

TEST_F(DriverTest, FailedConnectEndsTheRunWithItsCode) {
  // Points the connection at an unreachable database, so the run fails at connect: no double is
  // called and only the connect's entry is logged.
  tree_.WriteConfig("bde", "secret", "sqlite:nowhere.db");
  EXPECT_EQ(Run({"M1", "Kvs501Apk"}), ExitStatus(-12154));
  // On POSIX the low byte of -12154 is 134, so a failed connect never exits 0.
  EXPECT_NE(ExitStatus(-12154), 0);
  EXPECT_EQ(g.trace, "");
  std::vector<std::string> want = {"dbConnect|Connect mit DB fehlgeschlagen|-12154"};
  EXPECT_EQ(Log(), want);
}

TEST_F(DriverTest, ProgramBuildWiresNoDoubles) {
  // Entries the program is built without make the run fail, never succeed.
  DownloadEntries none = kDoubles;
  none.tables[0].dnl = nullptr;
  const char* args[] = {"velmarkon", "M1", "Kvs501Apk"};
  EXPECT_EQ(Download_Main(3, args, &none), ExitFor(255, -1));
  EXPECT_EQ(Log().back(), "Apk_Dnl|nicht verfuegbar|-1");
}

// POSIX: the low byte, never 0 for a failure. Windows: the result itself,
// all 32 bits of it.
TEST(DriverRules, ExitStatusIsTheLowByteOnPosixAndTheResultOnWindows) {
  // Worked examples: -942 + 4*256 = 82 and -12154 + 48*256 = 134. When the low byte is 0 (256,
  // -256, INT32_MIN), the status is 1 instead.
  struct {
    int32_t result;
    int posix;
  } cases[] = {{0, 0}, {-1, 255},     {1403, 123},   {256, 1},    {-256, 1},      {-942, 82},
               {5, 5}, {-12154, 134}, {-12609, 191}, {-12283, 5}, {INT32_MIN, 1}, {INT32_MAX, 255}};
  for (auto c : cases) EXPECT_EQ(ExitStatus(c.result), ExitFor(c.posix, c.result)) << c.result;
}

TEST(DriverRules, StartFieldSortsAfterItsBlanks) {
  struct {
    const char* field;
    bool after;
  } cases[] = {
      {"", false},      {"     ", false}, {"   ", false},  {"    1", true},     {"1", true},
      {"     x", true}, {"\x01", false},  {" \xE4", true}, {"    \x1f", false},
  };
  // Compared byte by byte with 5 blanks, unsigned: bytes below a blank sort before, 0xE4 sorts
  // after, and a field made only of blanks, whatever its length, does not sort after.
  for (auto c : cases) EXPECT_EQ(SortsAfterBlanks(c.field, 5), c.after) << '"' << c.field << '"';
}

}  // namespace
