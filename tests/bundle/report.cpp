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
  int programs = 0, passedPrograms = 0, listed = 0, ran = 0, passed = 0, failed = 0, notApplicable = 0;
};

Totals Count(const Report& report) {
  Totals totals;
  for (const ProgramReport& program : report.programs) {
    ++totals.programs;
    if (program.verdict.passedRun()) ++totals.passedPrograms;
    totals.listed += program.verdict.listed;
    totals.ran += program.verdict.ran;
    totals.passed += program.verdict.passed;
    totals.failed += program.verdict.failed + program.verdict.skipped;
    totals.notApplicable += program.verdict.notApplicable;
  }
  return totals;
}

std::string CountsText(const Verdict& verdict) {
  return "listed " + std::to_string(verdict.listed) + ", ran " + std::to_string(verdict.ran) + ", passed " +
         std::to_string(verdict.passed) + ", failed " + std::to_string(verdict.failed + verdict.skipped) +
         ", not applicable " + std::to_string(verdict.notApplicable) +
         (verdict.disabled ? ", disabled " + std::to_string(verdict.disabled) : "");
}

std::string ChangesText(const Changes& changes, const std::string& indent) {
  // A change that the tests make again and again is one line with a count.
  std::vector<std::pair<std::string, int>> lines;
  for (const UndoRecord& record : changes.undone) {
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
  for (const CheckRecord& check : changes.checks) {
    text += indent + (check.holds ? "checked, as before: " : "CHECKED, NOT AS BEFORE: ") + Describe(check.first) +
            (check.holds ? "" : ": " + check.now + "; before, " + Describe(check.first.before)) + "\n";
  }
  for (const std::string& line : changes.unreadableLines) {
    text += indent + "A LINE OF THE JOURNAL THAT CANNOT BE READ, nothing undone for it: " + line + "\n";
  }
  for (const std::string& file : changes.leftFiles) text += indent + "left the file " + file + "; removed\n";
  return text;
}

}  // namespace

bool ChangesUndone(const Changes& changes) {
  return changes.unreadableLines.empty() && changes.leftFiles.empty() &&
         std::all_of(changes.undone.begin(), changes.undone.end(),
                     [](const UndoRecord& r) { return r.undoneByTheTest || r.undoneByTheRunner; }) &&
         std::all_of(changes.checks.begin(), changes.checks.end(), [](const CheckRecord& c) { return c.holds; });
}

bool Passed(const Report& report) {
  if (report.interrupted || !report.problems.empty() || report.programs.empty() ||
      !ChangesUndone(report.leftByAnEarlierRun)) {
    return false;
  }
  return std::all_of(report.programs.begin(), report.programs.end(), [](const ProgramReport& program) {
    return program.verdict.passedRun() && ChangesUndone(program.changes);
  });
}

std::string SummaryLine(const Report& report) {
  const Totals totals = Count(report);
  std::string line = Passed(report) ? "PASSED" : report.interrupted ? "INTERRUPTED" : "FAILED";
  line += ": " + std::to_string(totals.passedPrograms) + " of " + std::to_string(totals.programs) +
          " test programs passed; " + std::to_string(totals.listed) + " cases listed, " + std::to_string(totals.ran) +
          " ran, " + std::to_string(totals.passed) + " passed, " + std::to_string(totals.failed) + " failed, " +
          std::to_string(totals.notApplicable) + " not applicable on this machine";
  return line;
}

std::string ReportText(const Report& report) {
  std::string text = "Tollimer: the Windows-side tests on this machine\n\n";
  text += SummaryLine(report) + "\n";
  text += Passed(report) ? "结论：通过。\n" : "结论：未通过。请把这份报告发给开发者。\n";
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

  text += "\nChanges to this machine (registry values and files), and how each was undone\n";
  if (report.earlierRunFound) {
    text += "  Left by an earlier run that did not end, undone before this one began:\n" +
            ChangesText(report.leftByAnEarlierRun, "    ");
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
      "  Files: each test program writes only into a folder of its own beside it (<program>-files), which is "
      "gone after it; files left there are named above.\n";
  return ValidUtf8(text);
}

}  // namespace tollimer::bundle
