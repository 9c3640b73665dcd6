#include "gtest_results.h"

#include <algorithm>
#include <map>
#include <set>

#include "utf8.h"

namespace tollimer::bundle {

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool IsDisabled(std::string_view suite, std::string_view name) {
  return StartsWith(suite, "DISABLED_") || suite.find("/DISABLED_") != std::string_view::npos ||
         StartsWith(name, "DISABLED_");
}

// A small reader of the XML that GoogleTest writes: tags with quoted
// attributes, character data with the five entities and numeric ones, CDATA
// sections, and the declaration. Anything else ends the reading.
class XmlReader {
 public:
  explicit XmlReader(std::string_view xml) : xml_(xml) {}

  struct Tag {
    std::string name;
    std::map<std::string, std::string> attributes;
    bool closing = false;      // </name>
    bool selfClosing = false;  // <name ... />
  };

  // The next tag; the character data before it goes to *text. False at the
  // end or at something that is not well formed (then bad() holds).
  bool Next(Tag* tag, std::string* text) {
    while (!xml_.empty()) {
      const std::size_t open = xml_.find('<');
      if (open == std::string_view::npos) {
        if (!Unescape(xml_, text)) return Fail();
        xml_ = {};
        return false;
      }
      if (!Unescape(xml_.substr(0, open), text)) return Fail();
      xml_.remove_prefix(open);
      if (StartsWith(xml_, "<![CDATA[")) {
        const std::size_t end = xml_.find("]]>");
        if (end == std::string_view::npos) return Fail();
        text->append(xml_.substr(9, end - 9));
        xml_.remove_prefix(end + 3);
        continue;
      }
      if (StartsWith(xml_, "<?") || StartsWith(xml_, "<!--")) {
        const std::size_t end = xml_.find('>');
        if (end == std::string_view::npos) return Fail();
        xml_.remove_prefix(end + 1);
        continue;
      }
      return ReadTag(tag);
    }
    return false;
  }

  bool bad() const { return bad_; }

 private:
  bool Fail() {
    bad_ = true;
    return false;
  }

  static bool Unescape(std::string_view escaped, std::string* out) {
    while (!escaped.empty()) {
      const std::size_t amp = escaped.find('&');
      out->append(escaped.substr(0, amp));
      if (amp == std::string_view::npos) return true;
      escaped.remove_prefix(amp);
      const std::size_t semicolon = escaped.find(';');
      if (semicolon == std::string_view::npos || semicolon > 10) return false;
      const std::string_view entity = escaped.substr(1, semicolon - 1);
      static const std::pair<std::string_view, char> kNamed[] = {
          {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
      bool known = false;
      for (const auto& [name, character] : kNamed) {
        if (entity == name) {
          *out += character;
          known = true;
        }
      }
      if (!known) {
        if (entity.size() < 2 || entity[0] != '#') return false;
        const bool hex = entity[1] == 'x';
        unsigned long code = 0;
        for (char digit : entity.substr(hex ? 2 : 1)) {
          const int value = digit >= '0' && digit <= '9'          ? digit - '0'
                            : hex && digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                            : hex && digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                                  : -1;
          if (value < 0 || code > 0x10FFFF) return false;
          code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
        }
        testing::AppendUtf8(static_cast<std::uint32_t>(code), out);
      }
      escaped.remove_prefix(semicolon + 1);
    }
    return true;
  }

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
  }

  std::string ReadName() {
    std::size_t length = 0;
    while (length < xml_.size() && IsNameCharacter(xml_[length])) ++length;
    std::string name(xml_.substr(0, length));
    xml_.remove_prefix(length);
    return name;
  }

  void SkipSpace() {
    while (!xml_.empty() && IsSpace(xml_.front())) xml_.remove_prefix(1);
  }

  bool ReadTag(Tag* tag) {
    *tag = Tag{};
    xml_.remove_prefix(1);  // '<'
    if (StartsWith(xml_, "/")) {
      tag->closing = true;
      xml_.remove_prefix(1);
    }
    tag->name = ReadName();
    if (tag->name.empty()) return Fail();
    for (;;) {
      SkipSpace();
      if (StartsWith(xml_, ">")) {
        xml_.remove_prefix(1);
        return true;
      }
      if (StartsWith(xml_, "/>") && !tag->closing) {
        tag->selfClosing = true;
        xml_.remove_prefix(2);
        return true;
      }
      const std::string attribute = ReadName();
      SkipSpace();
      if (attribute.empty() || tag->closing || !StartsWith(xml_, "=")) return Fail();
      xml_.remove_prefix(1);
      SkipSpace();
      if (xml_.empty() || (xml_.front() != '"' && xml_.front() != '\'')) return Fail();
      const char quote = xml_.front();
      const std::size_t end = xml_.find(quote, 1);
      if (end == std::string_view::npos) return Fail();
      std::string value;
      if (!Unescape(xml_.substr(1, end - 1), &value)) return Fail();
      tag->attributes[attribute] = value;
      xml_.remove_prefix(end + 1);
    }
  }

  std::string_view xml_;
  bool bad_ = false;
};

std::string Attribute(const XmlReader::Tag& tag, const std::string& name) {
  const auto found = tag.attributes.find(name);
  return found == tag.attributes.end() ? std::string() : found->second;
}

// A failure's or skip's text starts with the file and line of the check.
std::string WithoutLocation(const std::string& text) {
  const std::size_t newline = text.find('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

std::string CountOf(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The case that was running when the output ends, if any.
std::string LastUnfinishedCase(std::string_view output) {
  std::string running;
  for (std::string_view line : Lines(output)) {
    if (StartsWith(line, "[ RUN      ] ")) {
      running = std::string(line.substr(13));
    } else if (!running.empty() && (StartsWith(line, "[       OK ] ") || StartsWith(line, "[  FAILED  ] ") ||
                                    StartsWith(line, "[  SKIPPED ] "))) {
      if (StartsWith(line.substr(13), running)) running.clear();
    }
  }
  return running;
}

}  // namespace

std::string ExitCodeText(unsigned long code) {
  if (code < 0xC0000000UL) return std::to_string(code);
  static const char digits[] = "0123456789abcdef";
  std::string hex = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(code >> shift) & 15];
  return hex;
}

std::optional<std::vector<CaseResult>> ParseResultFile(std::string_view xml) {
  XmlReader reader(xml);
  XmlReader::Tag tag;
  std::string text;
  std::vector<CaseResult> cases;
  std::string suite;
  bool opened = false, closed = false;
  CaseResult* current = nullptr;
  enum class Inside { kNothing, kFailure, kSkip } inside = Inside::kNothing;
  while (reader.Next(&tag, &text)) {
    if (tag.name == "testsuites") {
      if (tag.closing) {
        closed = opened;
      } else {
        opened = !opened && !closed;
      }
    } else if (tag.name == "testsuite" && !tag.closing) {
      suite = Attribute(tag, "name");
    } else if (tag.name == "testcase" && !tag.closing) {
      CaseResult result;
      result.name = suite + "." + Attribute(tag, "name");
      result.ran = Attribute(tag, "status") == "run";
      cases.push_back(result);
      current = tag.selfClosing ? nullptr : &cases.back();
    } else if (tag.name == "testcase") {
      current = nullptr;
    } else if ((tag.name == "failure" || tag.name == "skipped") && current) {
      if (!tag.closing) {
        inside = tag.name == "failure" ? Inside::kFailure : Inside::kSkip;
        text.clear();
        if (tag.selfClosing) {
          text = Attribute(tag, "message");
        } else {
          continue;
        }
      }
      if (inside == Inside::kFailure) {
        current->failures.push_back(WithoutLocation(text));
      } else if (inside == Inside::kSkip) {
        current->skipped = true;
        current->skipMessage = WithoutLocation(text);
      }
      inside = Inside::kNothing;
    }
    text.clear();
  }
  if (reader.bad() || !opened || !closed) return std::nullopt;
  return cases;
}

std::optional<Listing> ParseListingFile(std::string_view xml) {
  const std::optional<std::vector<CaseResult>> cases = ParseResultFile(xml);
  if (!cases) return std::nullopt;
  Listing listing;
  for (const CaseResult& listed : *cases) {
    const std::size_t dot = listed.name.find('.');
    const bool disabled =
        IsDisabled(std::string_view(listed.name).substr(0, dot), std::string_view(listed.name).substr(dot + 1));
    (disabled ? listing.disabled : listing.cases).push_back(listed.name);
  }
  return listing;
}

std::string CaseOutput(std::string_view output, std::string_view name) {
  const std::string start = "[ RUN      ] " + std::string(name);
  std::string text;
  bool inside = false;
  for (std::string_view line : Lines(output)) {
    if (!inside) {
      inside = line == start;
      continue;
    }
    const bool result =
        StartsWith(line, "[       OK ] ") || StartsWith(line, "[  FAILED  ] ") || StartsWith(line, "[  SKIPPED ] ");
    if (result && StartsWith(line.substr(13), name) &&
        (line.size() == 13 + name.size() || line[13 + name.size()] == ' ')) {
      break;
    }
    text.append(line).append("\n");
  }
  return text;
}

Verdict Judge(const ProgramRun& run) {
  Verdict verdict;
  const std::optional<Listing> listed = run.listingFileWritten ? ParseListingFile(run.listingFile) : std::nullopt;
  const Listing listing = listed ? *listed : Listing{};
  verdict.listed = static_cast<int>(listing.cases.size());
  verdict.disabled = static_cast<int>(listing.disabled.size());
  if (run.listingExitCode != 0 || !listed) {
    verdict.reasons.push_back("listing its cases failed (exit code " +
                              ExitCodeText(static_cast<unsigned long>(run.listingExitCode)) +
                              (listed ? ")" : ", no listing file)"));
  } else if (listing.cases.empty()) {
    verdict.reasons.push_back("it listed no cases");
  }
  if (!listing.disabled.empty()) {
    verdict.reasons.push_back(CountOf(listing.disabled.size(), "disabled case", "disabled cases") +
                              ", never run: " + Joined(listing.disabled));
  }

  std::optional<std::vector<CaseResult>> results;
  if (!run.resultFileWritten) {
    // The exit code cannot tell a program ended from outside (which gives
    // it whatever code its ender chose, 0 too) from one that ended itself.
    if (!run.stoppedAfterTimeLimit) {
      verdict.reasons.push_back(
          "it stopped before its run was over: no result file (it was ended from outside, crashed or ended itself "
          "midway)");
    }
  } else if (!(results = ParseResultFile(run.resultFile))) {
    verdict.reasons.push_back("its result file cannot be read");
  }
  if (results) {
    const std::set<std::string> listed(listing.cases.begin(), listing.cases.end());
    std::set<std::string> seen;
    std::vector<std::string> unlisted;
    for (const CaseResult& result : *results) {
      if (!result.ran) continue;
      ++verdict.ran;
      seen.insert(result.name);
      if (!listed.count(result.name)) unlisted.push_back(result.name);
      if (!result.failures.empty()) {
        ++verdict.failed;
        verdict.failures.push_back({result.name, result.failures, CaseOutput(run.output, result.name)});
      } else if (result.skipped && StartsWith(result.skipMessage, kNotApplicable)) {
        ++verdict.notApplicable;
        verdict.notApplicableCases.push_back({result.name, result.skipMessage.substr(kNotApplicable.size())});
      } else if (result.skipped) {
        ++verdict.skipped;
        verdict.failures.push_back({result.name,
                                    {"skipped without saying that it is not applicable: " + result.skipMessage},
                                    CaseOutput(run.output, result.name)});
      } else {
        ++verdict.passed;
      }
    }
    std::vector<std::string> missing;
    for (const std::string& name : listing.cases) {
      if (!seen.count(name)) missing.push_back(name);
    }
    if (!missing.empty() || verdict.ran != verdict.listed) {
      verdict.reasons.push_back("ran " + std::to_string(verdict.ran) + " of the " + std::to_string(verdict.listed) +
                                " cases listed" + (missing.empty() ? "" : "; never ran: " + Joined(missing)));
    }
    if (!unlisted.empty()) verdict.reasons.push_back("ran cases that it did not list: " + Joined(unlisted));
    if (verdict.failed > 0) verdict.reasons.push_back(CountOf(verdict.failed, "case failed", "cases failed"));
    if (verdict.skipped > 0) {
      verdict.reasons.push_back(CountOf(verdict.skipped, "case", "cases") +
                                " skipped without saying that they are not applicable");
    }
  } else {
    // Without results, the output shows how far the run came.
    const std::string unfinished = LastUnfinishedCase(run.output);
    const std::string how = run.stoppedAfterTimeLimit
                                ? "the runner stopped the program while this case ran, after its time limit of " +
                                      std::to_string(run.timeLimitSeconds) + " s"
                                : "the program stopped while this case ran, before its run was over (exit code " +
                                      ExitCodeText(run.exitCode) + ")";
    if (!unfinished.empty()) verdict.failures.push_back({unfinished, {how}, CaseOutput(run.output, unfinished)});
  }
  if (run.stoppedAfterTimeLimit) {
    verdict.reasons.push_back("it did not end by itself: stopped by the runner after " +
                              std::to_string(run.timeLimitSeconds) + " s, its time limit");
  } else if (run.exitCode != 0) {
    verdict.reasons.push_back("exit code " + ExitCodeText(run.exitCode));
  }
  if (!run.leftRunning.empty()) {
    std::string processes;
    for (const std::string& process : run.leftRunning) processes += (processes.empty() ? "" : "; ") + process;
    verdict.reasons.push_back(CountOf(run.leftRunning.size(), "process", "processes") +
                              " that it started still running after it ended, ended by the runner: " + processes);
  }
  return verdict;
}

}  // namespace tollimer::bundle
