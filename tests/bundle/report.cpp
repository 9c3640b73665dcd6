#include "report.h"

#include <algorithm>

namespace tollimer::bundle {

namespace {

using testing::Describe;

// Each line of a text, indented; a last line without its end gets one.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += indent + line + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// A program's output may hold bytes of any code page (a GBK nickname in a
// failure's message): what is not UTF-8 shows as \xNN, so the report stays
// readable as a whole.
std::string ValidUtf8(const std::string& text) {
  std::string valid;
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80             ? 1
                               : (byte & 0xE0) == 0xC0 ? 2
                               : (byte & 0xF0) == 0xE0 ? 3
                               : (byte & 0xF8) == 0xF0 ? 4
                                                       : 0;
    bool whole = length > 0 && i + length <= text.size() && !(length == 2 && byte < 0xC2);
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole) {
      valid.append(text, i, length);
      i += length;
    } else {
      valid += "\\x";
      valid += digits[byte >> 4];
      valid += digits[byte & 15];
      ++i;
    }
  }
  return valid;
}

struct Totals {
  int programs = 0, passedPrograms = 0, listed = 0, passed = 0, failed = 0, notApplicable = 0;
};

Totals Count(const Report& report) {
  Totals totals;
  for (const ProgramReport& program : report.programs) {
    ++totals.programs;
    if (program.verdict.passedRun()) ++totals.passedPrograms;
    totals.listed += program.verdict.listed;
    totals.passed += program.verdict.passed;
    totals.failed += program.verdict.failed + program.verdict.skipped;
    totals.notApplicable += program.verdict.notApplicable;
  }
  return totals;
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Whether a change to the registry was still in place when its program had
// ended, so that the runner had to undo it (or could not).
bool LeftInPlace(const UndoRecord& record) { return !record.undoneByTheTest; }
bool LeftInPlace(const FolderRecord& record) { return !record.removedByTheTest; }

int LeftCount(const Changes& changes) {
  return static_cast<int>(
      std::count_if(changes.undone.begin(), changes.undone.end(), [](const auto& r) { return LeftInPlace(r); }) +
      std::count_if(changes.folders.begin(), changes.folders.end(), [](const auto& r) { return LeftInPlace(r); }));
}

// The changes of a journal, each with how it was undone; with onlyLeft,
// only those that its program left in place.
std::string ChangesText(const Changes& changes, const std::string& indent, bool onlyLeft = false) {
  // A change that the tests make again and again is one line with a count.
  std::vector<std::pair<std::string, int>> lines;
  for (const UndoRecord& record : changes.undone) {
    if (onlyLeft && !LeftInPlace(record)) continue;
    const std::string line = Describe(record.change) + "; before, " + Describe(record.change.before) + "; " +
                             (record.undoneByTheTest     ? "undone by the test"
                              : record.undoneByTheRunner ? "left by the program, undone by the runner"
                                                         : "NOT UNDONE: the runner could not put it back");
    const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& seen) { return seen.first == line; });
    if (same == lines.end()) {
      lines.push_back({line, 1});
    } else {
      ++same->second;
    }
  }
  std::string text;
  for (const auto& [line, count] : lines) {
    text += indent + "set " + (count > 1 ? std::to_string(count) + " times " : "") + line + "\n";
  }
  for (const FolderRecord& record : changes.folders) {
    if (onlyLeft && !LeftInPlace(record)) continue;
    text += indent + "made the folder " + record.folder.path + "; ";
    if (!record.gone) {
      text += "NOT REMOVED: it is still there\n";
    } else if (record.removedByTheTest) {
      text += "removed by the test\n";
    } else {
      text += "left by the program, removed by the runner with " +
              Plural(record.filesInside, "file", "files") + " in it\n";
    }
  }
  for (const CheckRecord& check : changes.checks) {
    text += indent + (check.holds ? "checked, as before: " : "CHECKED, NOT AS BEFORE: ") + Describe(check.first) +
            (check.holds ? "" : ": " + check.now + "; before, " + Describe(check.first.before)) + "\n";
  }
  for (const std::string& line : changes.unreadableLines) {
    text += indent + "A LINE OF THE JOURNAL THAT CANNOT BE READ, nothing undone for it: " + line + "\n";
  }
  for (const std::string& file : changes.leftFiles) text += indent + "left the file " + file + "; removed\n";
  for (const std::string& file : changes.stuckFiles) {
    text += indent + "left the file " + file + "; it could NOT be removed\n";
  }
  return text;
}

}  // namespace

bool ChangesUndone(const Changes& changes) {
  return changes.unreadableLines.empty() && changes.leftFiles.empty() && changes.stuckFiles.empty() &&
         std::all_of(changes.undone.begin(), changes.undone.end(),
                     [](const UndoRecord& r) { return r.undoneByTheTest || r.undoneByTheRunner; }) &&
         std::all_of(changes.checks.begin(), changes.checks.end(), [](const CheckRecord& c) { return c.holds; }) &&
         std::all_of(changes.folders.begin(), changes.folders.end(), [](const FolderRecord& f) { return f.gone; });
}

bool Passed(const Report& report) {
  if (report.interrupted || report.inProgress || !report.problems.empty() || report.programs.empty() ||
      !ChangesUndone(report.leftByAnEarlierRun)) {
    return false;
  }
  return std::all_of(report.programs.begin(), report.programs.end(), [](const ProgramReport& program) {
    return program.verdict.passedRun() && ChangesUndone(program.changes);
  });
}

std::string CountsText(const Verdict& verdict) {
  return Plural(verdict.listed, "case", "cases") + ": " + std::to_string(verdict.passed) + " passed, " +
         std::to_string(verdict.failed + verdict.skipped) + " failed, " + std::to_string(verdict.notApplicable) +
         " not applicable" + (verdict.disabled ? ", " + std::to_string(verdict.disabled) + " disabled" : "");
}

std::string EarlierRunLine(const Changes& changes) {
  const int all = static_cast<int>(changes.undone.size() + changes.folders.size());
  const int left = LeftCount(changes);
  if (left == 0) return "none of the " + Plural(all, "change", "changes") + " in its journal was still in place";
  return std::to_string(left) + " of the " + Plural(all, "change", "changes") + " in its journal " +
         (left == 1 ? "was" : "were") + " still in place" +
         (left < all ? " (its tests had undone the other " + std::to_string(all - left) + ")" : "");
}

std::string SummaryLine(const Report& report) {
  const Totals totals = Count(report);
  std::string line = Passed(report)        ? "PASSED"
                     : report.interrupted ? "INTERRUPTED"
                     : report.inProgress  ? "NOT FINISHED"
                                          : "FAILED";
  line += ": " + std::to_string(totals.passedPrograms) + " of " + std::to_string(totals.programs) +
          " test programs passed";
  if (report.inProgress) line += " (" + std::to_string(report.programsToRun) + " to run in all)";
  line += "; their " + Plural(totals.listed, "case", "cases") + ": " + std::to_string(totals.passed) +
          " passed, " + std::to_string(totals.failed) + " failed, " + std::to_string(totals.notApplicable) +
          " not applicable on this machine (not run)";
  return line;
}

std::string ReportText(const Report& report) {
  std::string text = "Tollimer: the Windows-side tests on this machine\n\n";
  text += SummaryLine(report) + "\n";
  if (report.inProgress) {
    text += "This run started " + report.started + " and had run " + std::to_string(report.programs.size()) +
            " of its " + std::to_string(report.programsToRun) +
            " test programs when this report was written. A run that goes to its end replaces this report; if no "
            "run is going on now, this one was stopped before its end (its window closed, the runner ended from "
            "outside, or the machine stopped), and what follows is what it found up to then.\n";
  }
  text += Passed(report)       ? "结论：通过。\n"
          : report.inProgress ? "结论：未完成（仍在运行，或在结束前被停止）。\n"
                              : "结论：未通过。请把这份报告交回给请你运行测试的人（怎么交回见 README-tests.txt）。\n";
  text += "\nProgram under test: " + report.program.name +
          (report.program.version.empty() ? ", NO VERSION RESOURCE" : ", version " + report.program.version) +
          (report.program.sha256.empty() ? ", NOT READABLE" : ", SHA-256 " + report.program.sha256) + "\n";
  const SystemFacts& system = report.system;
  text += "System: " + system.windows + "\n";
  text += "  ANSI code page " + std::to_string(system.ansiCodePage) + ", OEM code page " +
          std::to_string(system.oemCodePage) + ", locale " + system.locale + "\n";
  text += "  screen " + std::to_string(system.screenWidth) + "x" + std::to_string(system.screenHeight) + " at " +
          std::to_string(system.dpi) + " DPI (" + std::to_string(system.dpi * 100 / 96) + "%)\n";
  text += "Run: started " + report.started + ", " + std::to_string(report.seconds) + " s" +
          (report.interrupted ? ", INTERRUPTED before its end" : "") + "\n";

  for (const std::string& problem : report.problems) text += "PROBLEM: " + problem + "\n";

  text += "\nTest programs\n";
  for (const ProgramReport& program : report.programs) {
    const Verdict& verdict = program.verdict;
    text += "  " + program.name + ": " + CountsText(verdict) + ": ";
    if (verdict.passedRun()) {
      text += "passed";
    } else {
      text += "FAILED (";
      for (std::size_t i = 0; i < verdict.reasons.size(); ++i) text += (i ? "; " : "") + verdict.reasons[i];
      text += ")";
    }
    text += " (" + std::to_string(program.seconds) + " s)\n";
  }

  bool heading = false;
  for (const ProgramReport& program : report.programs) {
    for (const NotApplicableCase& item : program.verdict.notApplicableCases) {
      if (!heading) text += "\nNot applicable on this machine (these cases did not run)\n";
      heading = true;
      text += "  " + program.name + " " + item.name + ": " + item.why + "\n";
    }
  }

  heading = false;
  for (const ProgramReport& program : report.programs) {
    for (const FailedCase& failure : program.verdict.failures) {
      if (!heading) text += "\nFailures\n";
      heading = true;
      text += "  " + program.name + " " + failure.name + "\n";
      // The output holds the failures as the program printed them, and what
      // else it printed meanwhile; without output, the result file's words.
      if (failure.output.empty()) {
        for (const std::string& message : failure.failures) text += Indented(message, "    ");
      } else {
        text += "    Its output:\n" + Indented(failure.output, "    | ");
      }
    }
  }

  text += "\nChanges to this machine (registry values, folders and files), and how each was undone\n";
  if (report.earlierRunFound) {
    text += "  Left by an earlier run that did not end, undone before this one began: " +
            EarlierRunLine(report.leftByAnEarlierRun) + "\n" + ChangesText(report.leftByAnEarlierRun, "    ", true);
  }
  bool any = false;
  for (const ProgramReport& program : report.programs) {
    const std::string changes = ChangesText(program.changes, "    ");
    if (changes.empty()) continue;
    any = true;
    text += "  " + program.name + ":\n" + changes;
  }
  if (!any && !report.earlierRunFound) text += "  none\n";
  text +=
      "  Files: each test program writes only into a folder of its own beside it (<program>-files) and, for the "
      "stand-ins that take the links, into a short folder of its own under the user's temporary folder (named "
      "above); both are gone after it, and files left there are named above. WinINet, the system's HTTP client, "
      "keeps its cache index files in the user's profile once any program has used it; they are Windows' own and "
      "stay.\n";
  return ValidUtf8(text);
}

}  // namespace tollimer::bundle
