// The report that the bundle's runner writes beside itself
// (tollimer-test-report.txt): the machine, the program under test, each
// test program's counts, every failure with its output, every case that was
// not applicable and why, and every change made to the machine with how it
// was undone and checked. Platform-free: the runner gathers the facts.
#pragma once

#include <string>
#include <vector>

#include "gtest_results.h"
#include "machine_changes.h"

namespace tollimer::bundle {

struct SystemFacts {
  std::string windows;  // "Windows 10.0 build 19045", or Wine's version and what it reports
  unsigned ansiCodePage = 0;
  unsigned oemCodePage = 0;
  std::string locale;  // "zh-CN"
  int dpi = 0;
  int screenWidth = 0;
  int screenHeight = 0;
};

struct ProgramUnderTest {
  std::string name;     // "tollimer.exe"
  std::string version;  // from its version resource; empty when it has none
  std::string sha256;   // empty when it could not be read
};

struct UndoRecord {
  testing::RegistryChange change;
  bool undoneByTheTest = false;
  bool undoneByTheRunner = false;  // left by the program, undone afterwards
};

struct CheckRecord {
  testing::RegistryChange first;  // the first change to a value: what it found must be there again
  bool holds = false;
  std::string now;  // what is there instead, when it does not hold
};

struct FolderRecord {
  testing::FolderChange folder;
  bool removedByTheTest = false;
  bool removedByTheRunner = false;  // left by the program, removed afterwards
  bool gone = false;                // checked after the removal
  int filesInside = 0;              // what the runner found in it
};

// What one test program changed and left: its journal, read and checked.
struct Changes {
  std::vector<UndoRecord> undone;
  std::vector<CheckRecord> checks;
  std::vector<FolderRecord> folders;
  std::vector<std::string> unreadableLines;
  std::vector<std::string> leftFiles;   // files it left in its folder, removed by the runner
  std::vector<std::string> stuckFiles;  // and those that the runner could not remove
};

struct ProgramReport {
  std::string name;
  Verdict verdict;
  int seconds = 0;
  Changes changes;
};

struct Report {
  SystemFacts system;
  ProgramUnderTest program;
  std::string started;  // local date and time
  int seconds = 0;
  Changes leftByAnEarlierRun;  // an interrupted run's journal, replayed first
  bool earlierRunFound = false;
  std::vector<ProgramReport> programs;
  std::vector<std::string> problems;  // what kept the run from being whole (a missing program, say)
  bool interrupted = false;
  // Written while the run goes on, so that a run stopped from outside
  // leaves a report that says so, not the last run's.
  bool inProgress = false;
  std::size_t programsToRun = 0;
};

// Whether every program passed, every change was undone and found undone,
// nothing was left, and the run was whole.
bool Passed(const Report& report);
bool ChangesUndone(const Changes& changes);

// A program's cases in a tester's words: "60 cases: 57 passed, 1 failed,
// 2 not applicable".
std::string CountsText(const Verdict& verdict);

// The report as UTF-8 text with "\n" line ends.
std::string ReportText(const Report& report);
// One line for the console: the counts and the verdict.
std::string SummaryLine(const Report& report);
// What an earlier run that did not end left: "5 of the 39 changes in its
// journal were still in place (its tests had undone the other 34)".
std::string EarlierRunLine(const Changes& changes);

}  // namespace tollimer::bundle
