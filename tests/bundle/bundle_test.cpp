// The platform-free parts of the bundle's runner: the reading of listings
// and result files, the verdict, the journal of machine changes, the report
// and the SHA-256 of the program under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtest_results.h"
#include "machine_changes.h"
#include "report.h"
#include "sha256.h"

namespace tollimer::bundle {
namespace {

using testing::Journal;
using testing::RegistryBefore;
using testing::RegistryChange;

std::string Digest(const std::string& bytes, std::size_t piece = 0) {
  Sha256 hash;
  if (piece == 0) piece = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
  return hash.HexDigest();
}

TEST(Sha256Test, KnownDigests) {
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Digest(row.bytes), row.digest) << row.bytes.size() << " bytes";
    // Pieces that end inside a block, on its end and past it.
    for (std::size_t piece : {1u, 7u, 63u, 64u, 65u}) EXPECT_EQ(Digest(row.bytes, piece), row.digest) << piece;
  }
}

TEST(Sha256Test, EveryLengthAroundTheBlockEndGivesItsOwnDigest) {
  // The padding changes its shape at 55 and 56 bytes in a block.
  std::vector<std::string> digests;
  for (std::size_t length = 50; length <= 130; ++length) digests.push_back(Digest(std::string(length, 'x')));
  std::sort(digests.begin(), digests.end());
  EXPECT_EQ(std::unique(digests.begin(), digests.end()), digests.end());
  EXPECT_EQ(Digest(std::string(56, 'x')), Digest(std::string(56, 'x'), 13));
}

// A listing as GoogleTest 1.12 writes it (--gtest_list_tests with
// --gtest_output=xml), of suites of each kind.
std::string ListingFile(const std::string& suites) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"9\" name=\"AllTests\">\n" + suites +
         "</testsuites>\n";
}

std::string Suite(const std::string& name, const std::vector<std::string>& cases) {
  std::string suite = "  <testsuite name=\"" + name + "\" tests=\"" + std::to_string(cases.size()) + "\">\n";
  for (const std::string& c : cases) suite += "    <testcase name=\"" + c + "\" file=\"a.cpp\" line=\"3\" />\n";
  return suite + "  </testsuite>\n";
}

TEST(ListingTest, CasesOfEveryKindOfSuite) {
  const std::string listing = ListingFile(
      Suite("TextTest", {"Concat", "DISABLED_Broken"}) +
      "  <testsuite name=\"Rows/DecodeTest\" tests=\"2\">\n"
      "    <testcase name=\"Frame/0\" value_param=\"4-byte object &lt;01-00 00-00&gt;\" file=\"a.cpp\" "
      "line=\"9\" />\n"
      "    <testcase name=\"Frame/1\" value_param=\"4-byte object &lt;02-00 00-00&gt;\" file=\"a.cpp\" "
      "line=\"9\" />\n  </testsuite>\n" +
      Suite("Typed/0", {"Works"}) + Suite("DISABLED_Old", {"Any"}) + Suite("Rows/DISABLED_Suite", {"Case"}));
  const std::optional<Listing> parsed = ParseListingFile(listing);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->cases, (std::vector<std::string>{"TextTest.Concat", "Rows/DecodeTest.Frame/0",
                                                     "Rows/DecodeTest.Frame/1", "Typed/0.Works"}));
  EXPECT_EQ(parsed->disabled,
            (std::vector<std::string>{"TextTest.DISABLED_Broken", "DISABLED_Old.Any", "Rows/DISABLED_Suite.Case"}));
}

// A result file as GoogleTest 1.12 writes it.
std::string ResultFile(const std::string& cases) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<testsuites tests=\"3\" failures=\"1\" disabled=\"0\" errors=\"0\" time=\"0.1\" name=\"AllTests\">\n"
         "  <testsuite name=\"S\" tests=\"3\" failures=\"1\" disabled=\"0\" skipped=\"1\" errors=\"0\" "
         "time=\"0.1\">\n" +
         cases + "  </testsuite>\n</testsuites>\n";
}

const char kPass[] =
    "    <testcase name=\"Pass\" file=\"a.cpp\" line=\"3\" status=\"run\" result=\"completed\" "
    "time=\"0.\" timestamp=\"2026-01-01T00:00:00.000\" classname=\"S\" />\n";
const char kFail[] =
    "    <testcase name=\"Fail\" file=\"a.cpp\" line=\"5\" status=\"run\" result=\"completed\" time=\"0.\" "
    "classname=\"S\">\n"
    "      <failure message=\"a.cpp:6&#x0A;Expected: 1 &lt; 0\" type=\"\"><![CDATA[a.cpp:6\n"
    "Expected: 1 < 0 and ]]>]]&gt;<![CDATA[ more]]></failure>\n"
    "    </testcase>\n";
const char kNotApplicable[] =
    "    <testcase name=\"Gbk\" file=\"a.cpp\" line=\"9\" status=\"run\" result=\"skipped\" time=\"0.\" "
    "classname=\"S\">\n"
    "      <skipped message=\"a.cpp:10&#x0A;not applicable: needs code page 936\"><![CDATA[a.cpp:10\n"
    "not applicable: needs code page 936]]></skipped>\n"
    "    </testcase>\n";
const char kSkip[] =
    "    <testcase name=\"Skip\" file=\"a.cpp\" line=\"12\" status=\"run\" result=\"skipped\" time=\"0.\" "
    "classname=\"S\">\n"
    "      <skipped message=\"a.cpp:13&#x0A;later\"><![CDATA[a.cpp:13\nlater]]></skipped>\n"
    "    </testcase>\n";
const char kDisabled[] =
    "    <testcase name=\"DISABLED_Off\" file=\"a.cpp\" line=\"15\" status=\"notrun\" "
    "result=\"suppressed\" time=\"0.\" classname=\"S\" />\n";

TEST(ResultFileTest, ReadsEachKindOfCase) {
  const auto cases = ParseResultFile(ResultFile(std::string(kPass) + kFail + kNotApplicable + kSkip + kDisabled));
  ASSERT_TRUE(cases.has_value());
  ASSERT_EQ(cases->size(), 5u);
  EXPECT_EQ((*cases)[0].name, "S.Pass");
  EXPECT_TRUE((*cases)[0].ran);
  EXPECT_TRUE((*cases)[0].failures.empty());
  EXPECT_EQ((*cases)[1].failures, std::vector<std::string>{"Expected: 1 < 0 and ]]> more"});
  EXPECT_TRUE((*cases)[2].skipped);
  EXPECT_EQ((*cases)[2].skipMessage, "not applicable: needs code page 936");
  EXPECT_EQ((*cases)[3].skipMessage, "later");
  EXPECT_FALSE((*cases)[4].ran);
}

TEST(ResultFileTest, AFileThatIsNotWholeIsNoResultFile) {
  const std::string whole = ResultFile(kPass);
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"empty", ""},
      {"cut before the end", whole.substr(0, whole.size() - 20)},
      {"without its last end tag", whole.substr(0, whole.rfind("</testsuites>"))},
      {"cut inside a tag", whole.substr(0, whole.find("status=") + 9)},
      {"an unknown entity", ResultFile("    <testcase name=\"A&nbsp;\" status=\"run\" classname=\"S\" />\n")},
      {"two documents", whole + whole},
  };
  for (const auto& row : cases) EXPECT_FALSE(ParseResultFile(row.xml).has_value()) << row.name;
}

const std::string kListed = ListingFile(Suite("S", {"Pass", "Fail"}));

ProgramRun CleanRun() {
  ProgramRun run;
  run.name = "x_tests.exe";
  run.listingFileWritten = true;
  run.listingFile = ListingFile(Suite("S", {"Pass", "Gbk"}));
  run.resultFileWritten = true;
  run.resultFile = ResultFile(std::string(kPass) + kNotApplicable);
  run.output = "[ RUN      ] S.Pass\n[       OK ] S.Pass (0 ms)\n[ RUN      ] S.Gbk\n[  SKIPPED ] S.Gbk (0 ms)\n";
  return run;
}

TEST(JudgeTest, AWholeRunPassesAndNamesWhatWasNotApplicable) {
  const Verdict verdict = Judge(CleanRun());
  EXPECT_TRUE(verdict.passedRun()) << verdict.reasons.front();
  EXPECT_EQ(verdict.listed, 2);
  EXPECT_EQ(verdict.ran, 2);
  EXPECT_EQ(verdict.passed, 1);
  EXPECT_EQ(verdict.notApplicable, 1);
  ASSERT_EQ(verdict.notApplicableCases.size(), 1u);
  EXPECT_EQ(verdict.notApplicableCases[0].name, "S.Gbk");
  EXPECT_EQ(verdict.notApplicableCases[0].why, "needs code page 936");
}

TEST(JudgeTest, EachFaultFailsTheRunForItsReason) {
  const struct {
    const char* name;
    void (*fault)(ProgramRun&);
    const char* reason;
  } cases[] = {
      {"a failing case",
       [](ProgramRun& r) {
         r.listingFile = kListed;
         r.resultFile = ResultFile(std::string(kPass) + kFail);
         r.exitCode = 1;
       },
       "1 case failed"},
      {"a skip that does not say why",
       [](ProgramRun& r) {
         r.listingFile = ListingFile(Suite("S", {"Pass", "Skip"}));
         r.resultFile = ResultFile(std::string(kPass) + kSkip);
       },
       "1 case skipped without saying that they are not applicable"},
      {"a disabled case",
       [](ProgramRun& r) {
         r.listingFile = ListingFile(Suite("S", {"Pass", "Gbk", "DISABLED_Off"}));
         r.resultFile = ResultFile(std::string(kPass) + kNotApplicable + kDisabled);
       },
       "1 disabled case, never run: S.DISABLED_Off"},
      {"no cases",
       [](ProgramRun& r) {
         r.listingFile = ListingFile("");
         r.resultFile = ResultFile("");
       },
       "it listed no cases"},
      {"the listing failed", [](ProgramRun& r) { r.listingExitCode = 3; }, "listing its cases failed (exit code 3)"},
      {"a listed case that did not run", [](ProgramRun& r) { r.resultFile = ResultFile(kPass); },
       "ran 1 of the 2 cases listed; never ran: S.Gbk"},
      {"no listing file", [](ProgramRun& r) { r.listingFileWritten = false; },
       "listing its cases failed (exit code 0, no listing file)"},
      {"a case that was not listed", [](ProgramRun& r) { r.listingFile = ListingFile(Suite("S", {"Pass"})); },
       "ran cases that it did not list: S.Gbk"},
      {"no result file",
       [](ProgramRun& r) {
         r.resultFileWritten = false;
         r.exitCode = 0xC0000005;
       },
       "it stopped before its run was over: no result file (it was ended from outside, crashed or ended itself "
       "midway)"},
      // Ended from outside with the code that its ender chose.
      {"no result file, exit code 0", [](ProgramRun& r) { r.resultFileWritten = false; },
       "it stopped before its run was over: no result file (it was ended from outside, crashed or ended itself "
       "midway)"},
      {"a result file cut short", [](ProgramRun& r) { r.resultFile.resize(r.resultFile.size() / 2); },
       "its result file cannot be read"},
      {"a crash after the last case", [](ProgramRun& r) { r.exitCode = 0xC0000005; }, "exit code 0xc0000005"},
      {"stopped after its time",
       [](ProgramRun& r) {
         r.stoppedAfterTimeLimit = true;
         r.timeLimitSeconds = 60;
         r.resultFileWritten = false;
         r.exitCode = 1;
       },
       "it did not end by itself: stopped by the runner after 60 s, its time limit"},
      {"a process left running",
       [](ProgramRun& r) {
         r.leftRunning = {"tollimer_without_browser.exe, its window #32770 \"Tollimer\" \"failed\"", "recorder.exe"};
       },
       "2 processes that it started still running after it ended, ended by the runner: "
       "tollimer_without_browser.exe, its window #32770 \"Tollimer\" \"failed\"; recorder.exe"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ProgramRun run = CleanRun();
    row.fault(run);
    const Verdict verdict = Judge(run);
    EXPECT_FALSE(verdict.passedRun());
    EXPECT_NE(std::find(verdict.reasons.begin(), verdict.reasons.end(), row.reason), verdict.reasons.end())
        << ::testing::PrintToString(verdict.reasons);
  }
}

TEST(JudgeTest, AFailureComesWithItsMessagesAndTheOutputOfItsCase) {
  ProgramRun run = CleanRun();
  run.listingFile = kListed;
  run.resultFile = ResultFile(std::string(kPass) + kFail);
  run.output =
      "[ RUN      ] S.Pass\n[       OK ] S.Pass (0 ms)\n[ RUN      ] S.Fail\nopening the box\na.cpp:6: Failure\n"
      "[  FAILED  ] S.Fail (3 ms)\n[ RUN      ] S.Failing\nnot this one\n";
  const Verdict verdict = Judge(run);
  ASSERT_EQ(verdict.failures.size(), 1u);
  EXPECT_EQ(verdict.failures[0].name, "S.Fail");
  EXPECT_EQ(verdict.failures[0].failures, std::vector<std::string>{"Expected: 1 < 0 and ]]> more"});
  EXPECT_EQ(verdict.failures[0].output, "opening the box\na.cpp:6: Failure\n");
}

TEST(JudgeTest, ARunThatEndedInACaseNamesThatCaseAndHowItEnded) {
  const struct {
    const char* name;
    bool stopped;
    unsigned long exitCode;
    const char* how;
  } cases[] = {
      {"crashed", false, 0xC0000005,
       "the program stopped while this case ran, before its run was over (exit code 0xc0000005)"},
      {"ended from outside", false, 0,
       "the program stopped while this case ran, before its run was over (exit code 0)"},
      {"stopped after its time", true, 1,
       "the runner stopped the program while this case ran, after its time limit of 60 s"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ProgramRun run = CleanRun();
    run.resultFileWritten = false;
    run.stoppedAfterTimeLimit = row.stopped;
    run.timeLimitSeconds = 60;
    run.exitCode = row.exitCode;
    run.output = "[ RUN      ] S.Pass\n[       OK ] S.Pass (0 ms)\n[ RUN      ] S.Gbk\nabout to crash\n";
    const Verdict verdict = Judge(run);
    ASSERT_EQ(verdict.failures.size(), 1u);
    EXPECT_EQ(verdict.failures[0].name, "S.Gbk");
    EXPECT_EQ(verdict.failures[0].failures, std::vector<std::string>{row.how});
    EXPECT_EQ(verdict.failures[0].output, "about to crash\n");
    EXPECT_EQ(std::count(verdict.reasons.begin(), verdict.reasons.end(), "exit code 0"), 0)
        << "a stopped program reads as stopped";
  }
}

RegistryChange Change(const char* id, const char* key, const char* value, RegistryBefore before) {
  return {id, "ui_tests.exe", key, value, before};
}
RegistryBefore KeyAbsent(const char* key) { return {RegistryBefore::Kind::kKeyAbsent, key, 0, {}}; }
RegistryBefore ValueAbsent() { return {RegistryBefore::Kind::kValueAbsent, {}, 0, {}}; }
RegistryBefore Value(std::uint32_t type, std::string data) { return {RegistryBefore::Kind::kValue, {}, type, data}; }

bool Same(const RegistryChange& a, const RegistryChange& b) {
  return a.id == b.id && a.program == b.program && a.key == b.key && a.value == b.value &&
         a.before.kind == b.before.kind && a.before.absentKey == b.before.absentKey && a.before.type == b.before.type &&
         a.before.data == b.before.data;
}

TEST(JournalTest, EveryKindOfChangeReadsBackAsWritten) {
  const RegistryChange changes[] = {
      Change("7.1", "HKCU\\Software\\Classes\\tencent\\shell\\open\\command", "",
             KeyAbsent("HKCU\\Software\\Classes\\tencent")),
      Change("7.2", "HKCU\\Software\\Classes\\tencent", "URL Protocol", ValueAbsent()),
      Change("7.3", "HKCR\\http\\shell\\open\\command", "", Value(1, std::string("\"\0b\0\"\0\0\0", 8))),
      Change("7.4", "HKCU\\Software\\Classes\\.htm", "", Value(3, "")),
      Change("7.5", "HKCU\\Software\\Classes\\头像", "名字", Value(4, std::string("\x01\x00\x00\x00", 4))),
  };
  const testing::FolderChange folder{"7.folder", "ui_tests.exe", "C:\\Users\\张\\AppData\\Local\\Temp\\tollimer-7"};
  std::string text;
  for (const RegistryChange& change : changes) text += testing::ChangeLine(change);
  text += testing::FolderLine(folder);
  text += testing::UndoneLine("7.2");
  const Journal journal = testing::ReadJournal(text);
  ASSERT_EQ(journal.changes.size(), std::size(changes));
  for (std::size_t i = 0; i < std::size(changes); ++i) EXPECT_TRUE(Same(journal.changes[i], changes[i])) << i;
  ASSERT_EQ(journal.folders.size(), 1u);
  EXPECT_EQ(journal.folders[0].id, folder.id);
  EXPECT_EQ(journal.folders[0].program, folder.program);
  EXPECT_EQ(journal.folders[0].path, folder.path);
  EXPECT_EQ(journal.undone, std::set<std::string>{"7.2"});
  EXPECT_TRUE(journal.unreadable.empty());
}

TEST(JournalTest, LinesItCannotCarryOrReadAreNotTakenForChanges) {
  EXPECT_EQ(testing::ChangeLine(Change("1", "HKCU\\a\tb", "", ValueAbsent())), "");
  EXPECT_EQ(testing::ChangeLine(Change("1", "HKCU\\a", "line\nend", ValueAbsent())), "");
  EXPECT_EQ(testing::FolderLine({"1", "p", "C:\\t\ttab"}), "");
  EXPECT_EQ(testing::FolderLine({"1", "p", ""}), "");
  const std::string good = testing::ChangeLine(Change("1", "HKCU\\a", "", ValueAbsent()));
  const char* const bad[] = {
      "change\t2\tp\tHKCU\\a\t\tvalue\t1\tnothex",
      "change\t2\tp\tHKCU\\a\t\tvalue\t1\tabc",
      "change\t2\tp\tHKCU\\a\t\tvalue\tone\t00",
      "change\t2\tp\tHKCU\\a\t\tkey-absent\tHKCU\\b",  // the created key must hold the value's key
      "change\t2\tp\tHKCU\\a\t\tkey-absent",
      "change\t2\tp\tHKCU\\a\t\tsomething",
      "undone",
      "change\t2\tp\tHKCU\\a",  // a line cut short by the end of its program
      "folder\t3\tp",
      "folder\t3\tp\t",
      "folder\t3\tp\tC:\\t\textra",
  };
  std::string text = good;
  for (const char* line : bad) text += std::string(line) + "\n";
  const Journal journal = testing::ReadJournal(text);
  EXPECT_EQ(journal.changes.size(), 1u);
  EXPECT_EQ(journal.unreadable.size(), std::size(bad));
}

std::vector<std::string> Ids(const std::vector<RegistryChange>& changes) {
  std::vector<std::string> ids;
  for (const auto& change : changes) ids.push_back(change.id);
  return ids;
}

TEST(JournalTest, PendingChangesAreUndoneLatestFirst) {
  Journal journal;
  journal.changes = {Change("1", "HKCU\\a", "", ValueAbsent()), Change("2", "HKCU\\b", "", ValueAbsent()),
                     Change("3", "HKCU\\c", "", ValueAbsent())};
  journal.folders = {{"4", "p", "C:\\t\\tollimer-1"}, {"5", "p", "C:\\t\\tollimer-2"}};
  journal.undone = {"2", "4"};
  EXPECT_EQ(Ids(testing::Pending(journal)), (std::vector<std::string>{"3", "1"}));
  const std::vector<testing::FolderChange> folders = testing::PendingFolders(journal);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].id, "5");
  EXPECT_EQ(testing::PendingCount(journal), 3u);
}

TEST(JournalTest, EachValueIsCheckedAgainstTheFirstChangeToIt) {
  Journal journal;
  journal.changes = {
      Change("1", "HKCU\\Software\\Classes\\http\\shell\\open\\command", "", Value(1, "browser")),
      Change("2", "HKCU\\Software\\Classes\\HTTP\\shell\\open\\command", "", Value(1, "recorder")),  // the same value
      Change("3", "HKCU\\Software\\Classes\\tencent", "", KeyAbsent("HKCU\\Software\\Classes\\tencent")),
      Change("4", "HKCU\\Software\\Classes\\tencent", "URL Protocol", ValueAbsent()),  // inside the created key
      Change("5", "HKCU\\Software\\Classes\\tencent\\shell", "", ValueAbsent()),
      Change("6", "HKCU\\Software\\Classes\\tencentx", "", ValueAbsent()),                     // not inside it
      Change("7", "HKCU\\Software\\Classes\\http\\shell\\open\\command", "x", ValueAbsent()),  // another value
  };
  EXPECT_EQ(Ids(testing::FirstChanges(journal)), (std::vector<std::string>{"1", "3", "6", "7"}));
}

TEST(JournalTest, WhatWasThereReadsAsTextWhereItIsText) {
  EXPECT_EQ(testing::Describe(Value(1, std::string("h\0t\0m\0\0\0", 8))), "the value was this text (type 1): htm");
  // 张 in UTF-16, and half a pair of units.
  EXPECT_EQ(testing::Describe(Value(2, std::string("\x20\x5f\x00\xd8", 4))),
            "the value was this text (type 2): \xE5\xBC\xA0\xEF\xBF\xBD");
  EXPECT_EQ(testing::Describe(Value(3, "\x01\xfe")), "the value was of type 3, 2 bytes: 01fe");
  EXPECT_EQ(testing::Describe(KeyAbsent("HKCU\\x")), "the key HKCU\\x did not exist");
}

Report PassingReport() {
  Report report;
  report.program = {"tollimer.exe", "1.0.0.0", "ab12"};
  ProgramReport program{"ui_tests.exe", Judge(CleanRun()), 3, {}};
  const RegistryChange change =
      Change("1", "HKCU\\Software\\Classes\\http", "", KeyAbsent("HKCU\\Software\\Classes\\http"));
  program.changes.undone.push_back({change, true, false});
  program.changes.checks.push_back({change, true, {}});
  report.programs.push_back(program);
  return report;
}

TEST(ReportTest, ARunPassesOnlyWhenEveryProgramPassedAndEveryChangeWasUndone) {
  EXPECT_TRUE(Passed(PassingReport()));
  const struct {
    const char* name;
    void (*fault)(Report&);
  } cases[] = {
      {"no programs", [](Report& r) { r.programs.clear(); }},
      {"a program failed", [](Report& r) { r.programs[0].verdict.reasons.push_back("exit code 1"); }},
      {"interrupted", [](Report& r) { r.interrupted = true; }},
      {"a problem", [](Report& r) { r.problems.push_back("missing"); }},
      {"a change not undone", [](Report& r) { r.programs[0].changes.undone[0].undoneByTheTest = false; }},
      {"a value not as before", [](Report& r) { r.programs[0].changes.checks[0].holds = false; }},
      {"a journal line not read", [](Report& r) { r.programs[0].changes.unreadableLines.push_back("x"); }},
      {"a file left", [](Report& r) { r.programs[0].changes.leftFiles.push_back("C:\\t\\log.txt"); }},
      {"a file that could not be removed",
       [](Report& r) { r.programs[0].changes.stuckFiles.push_back("C:\\t\\log.txt"); }},
      {"a folder still there",
       [](Report& r) { r.programs[0].changes.folders.push_back({{"2", "ui_tests.exe", "C:\\t\\tollimer-2"}}); }},
      {"a run still going, or stopped from outside", [](Report& r) { r.inProgress = true; }},
      {"an earlier run's change not undone",
       [](Report& r) {
         r.leftByAnEarlierRun.checks.push_back({{}, false, "x"});
       }},
  };
  for (const auto& row : cases) {
    Report report = PassingReport();
    row.fault(report);
    EXPECT_FALSE(Passed(report)) << row.name;
    EXPECT_EQ(SummaryLine(report).rfind("PASSED", 0), std::string::npos) << row.name;
  }
  // Undone by the runner after the program left it is undone all the same.
  Report report = PassingReport();
  report.programs[0].changes.undone[0] = {report.programs[0].changes.undone[0].change, false, true};
  EXPECT_TRUE(Passed(report));
}

TEST(ReportTest, TheTextNamesEveryFailureWithItsOutputAndEveryCaseThatDidNotRun) {
  Report report = PassingReport();
  report.system = {"Windows 10.0 build 19045", 1252, 437, "en-US", 144, 1920, 1080};
  ProgramRun run = CleanRun();
  run.listingFile = ListingFile(Suite("S", {"Pass", "Fail", "Gbk"}));
  run.resultFile = ResultFile(std::string(kPass) + kFail + kNotApplicable);
  // A GBK text in the output, then a UTF-8 one.
  run.output = "[ RUN      ] S.Fail\nthe box said no \xD5\xC5 \xE5\xBC\xA0\n[  FAILED  ] S.Fail (1 ms)\n";
  run.exitCode = 1;
  report.programs.push_back({"lookup_tests.exe", Judge(run), 9, {}});
  // The same change made again and again is one line.
  const RegistryChange htm = Change("2", "HKCR\\.htm", "", Value(1, std::string("x\0\0\0", 4)));
  for (int time = 0; time < 3; ++time) report.programs[1].changes.undone.push_back({htm, true, false});
  report.programs[1].changes.undone.push_back({htm, false, true});
  // Without output of its own, a failure shows its message.
  run.output.clear();
  report.programs.push_back({"web_tests.exe", Judge(run), 1, {}});
  const std::string text = ReportText(report);
  for (const char* expected : {
           "FAILED: 1 of 3 test programs passed; their 8 cases: 3 passed, 2 failed, 3 not applicable on this "
           "machine (not run)\n",
           "tollimer.exe, version 1.0.0.0, SHA-256 ab12",
           "ANSI code page 1252, OEM code page 437, locale en-US",
           "screen 1920x1080 at 144 DPI (150%)",
           "lookup_tests.exe: 3 cases: 1 passed, 1 failed, 1 not applicable: FAILED (1 case failed; exit code 1)",
           "ui_tests.exe S.Gbk: needs code page 936",
           "  lookup_tests.exe S.Fail\n    Its output:\n    | the box said no \\xD5\\xC5 \xE5\xBC\xA0\n",
           "  web_tests.exe S.Fail\n    Expected: 1 < 0 and ]]> more\n",
           "set HKCU\\Software\\Classes\\http (default value); before, the key HKCU\\Software\\Classes\\http did not "
           "exist; undone by the test",
           "checked, as before: HKCU\\Software\\Classes\\http (default value)",
           "  lookup_tests.exe:\n    set 3 times HKCR\\.htm (default value); before, the value was this text (type 1): "
           "x; "
           "undone by the test\n    set HKCR\\.htm (default value); before, the value was this text (type 1): x; left "
           "by the program, undone by the runner\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

TEST(ReportTest, AnEarlierRunNamesOnlyWhatItLeftInPlace) {
  // Its journal had 39 changes, of which its tests had undone 34.
  Report report = PassingReport();
  report.earlierRunFound = true;
  for (int i = 0; i < 39; ++i) {
    const std::string key = "HKCU\\Software\\Classes\\k" + std::to_string(i);
    const RegistryChange change = Change("9", key.c_str(), "", KeyAbsent(key.c_str()));
    report.leftByAnEarlierRun.undone.push_back({change, i >= 5, i < 5});
  }
  const std::string text = ReportText(report);
  const std::string heading =
      "  Left by an earlier run that did not end, undone before this one began: 5 of the 39 changes in its journal "
      "were still in place (its tests had undone the other 34)\n";
  const std::size_t at = text.find(heading);
  ASSERT_NE(at, std::string::npos) << text;
  const std::size_t start = at + heading.size();
  const std::string section = text.substr(start, text.find("  ui_tests.exe:\n", start) - start);
  int lines = 0;
  for (std::size_t line = section.find("    set "); line != std::string::npos; line = section.find("    set ", line + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 5) << section;
  EXPECT_EQ(section.find("undone by the test"), std::string::npos) << section;
  EXPECT_EQ(EarlierRunLine(report.leftByAnEarlierRun),
            "5 of the 39 changes in its journal were still in place (its tests had undone the other 34)");
}

TEST(ReportTest, ARunNotYetOverSaysSoInTheReportThatItLeaves) {
  Report report = PassingReport();
  report.started = "2026-12-19 10:00:00";
  report.inProgress = true;
  report.programsToRun = 8;
  EXPECT_FALSE(Passed(report));
  EXPECT_EQ(SummaryLine(report).rfind("NOT FINISHED: 1 of 1 test programs passed (8 to run in all); ", 0), 0u)
      << SummaryLine(report);
  const std::string text = ReportText(report);
  for (const char* expected : {"This run started 2026-12-19 10:00:00 and had run 1 of its 8 test programs when this "
                               "report was written.",
                               "if no run is going on now, this one was stopped before its end", "结论：未完成"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(text.find("结论：通过"), std::string::npos);
}

TEST(ReportTest, EachFolderOfTheTestsSaysHowItWent) {
  Report report = PassingReport();
  const testing::FolderChange folder{"3", "ui_tests.exe", "C:\\Temp\\tollimer-3"};
  report.programs[0].changes.folders = {{folder, true, false, true, 0}, {folder, false, true, true, 2}};
  EXPECT_TRUE(Passed(report));
  const std::string undone = ReportText(report);
  for (const char* expected : {"    made the folder C:\\Temp\\tollimer-3; removed by the test\n",
                               "    made the folder C:\\Temp\\tollimer-3; left by the program, removed by the runner "
                               "with 2 files in it\n"}) {
    EXPECT_NE(undone.find(expected), std::string::npos) << expected << "\n" << undone;
  }
  report.programs[0].changes.folders = {{folder, false, false, false, 0}};
  EXPECT_FALSE(Passed(report));
  EXPECT_NE(ReportText(report).find("made the folder C:\\Temp\\tollimer-3; NOT REMOVED: it is still there"),
            std::string::npos);
}

}  // namespace
}  // namespace tollimer::bundle
