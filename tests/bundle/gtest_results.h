// What a GoogleTest program says about its run, read and judged by the rules
// that the project's strict runner holds every test program to:
// - the cases come from the program's listing (--gtest_list_tests) and its
//   results, both as the framework writes them in XML (--gtest_output=xml),
//   the results only when the process ends normally; nothing the program
//   prints counts;
// - every listed case must appear in the result file as run, and no other;
// - a disabled case, a failure, a skip that does not say that the case is
//   not applicable, no result file, an exit code other than 0, a program
//   stopped for taking too long, a process of its own left running after
//   it ended and a listing without cases fail the run.
// A case that cannot run on the machine at hand ends itself with
// GTEST_SKIP() << "not applicable: <what it needs>"; it is counted and named,
// and does not fail the run here. (Under Wine, where everything it needs is
// there, the project's own runner fails any skip.)
// Platform-free, so that it is tested natively too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tollimer::bundle {

// What a skip message starts with when the case could not run here.
inline constexpr std::string_view kNotApplicable = "not applicable: ";

struct CaseResult {
  std::string name;  // "Suite.Case"
  bool ran = false;  // status="run"; a listing's cases have no status
  bool skipped = false;
  std::vector<std::string> failures;  // each failure's text
  std::string skipMessage;            // the skip's own text, without its file and line
};

// The cases of a listing or result file, or nothing when it is not one.
std::optional<std::vector<CaseResult>> ParseResultFile(std::string_view xml);

// The cases of a listing file, "Suite.Case" each, in order.
struct Listing {
  std::vector<std::string> cases;
  std::vector<std::string> disabled;  // listed, but named DISABLED_: never run
};
std::optional<Listing> ParseListingFile(std::string_view xml);

struct ProgramRun {
  std::string name;
  int listingExitCode = 0;
  bool listingFileWritten = false;
  std::string listingFile;
  bool resultFileWritten = false;
  std::string resultFile;
  unsigned long exitCode = 0;
  bool stoppedAfterTimeLimit = false;
  int timeLimitSeconds = 0;
  std::string output;  // what the run printed, for the failures' output
  // The processes that it started and that were still running when it had
  // ended ("tollimer_without_browser.exe, its window #32770 ..."): the
  // runner ended them.
  std::vector<std::string> leftRunning;
};

struct FailedCase {
  std::string name;
  std::vector<std::string> failures;
  std::string output;  // what the program printed while the case ran
};

struct NotApplicableCase {
  std::string name;
  std::string why;
};

struct Verdict {
  int listed = 0;
  int ran = 0;
  int passed = 0;
  int failed = 0;
  int notApplicable = 0;
  int skipped = 0;  // skips that do not say why: failures of the run
  int disabled = 0;
  std::vector<std::string> reasons;  // empty when the program passed
  std::vector<FailedCase> failures;
  std::vector<NotApplicableCase> notApplicableCases;
  bool passedRun() const { return reasons.empty(); }
};

Verdict Judge(const ProgramRun& run);

// How an exit code reads: decimal, or hex for an exception code
// (0xc0000005).
std::string ExitCodeText(unsigned long code);

// The output printed between a case's "[ RUN      ]" line and its result line.
std::string CaseOutput(std::string_view output, std::string_view name);

}  // namespace tollimer::bundle
