#include "machine_changes.h"

#include <algorithm>
#include <cctype>

#include "hex_text.h"
#include "utf8.h"

namespace tollimer::testing {

namespace {

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

bool Plain(const std::string& text) { return text.find_first_of("\t\r\n") == std::string::npos; }

bool IsHex(const std::string& text) {
  if (text == "-") return true;
  return !text.empty() && text.size() % 2 == 0 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Registry names compare without regard to case.
std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool InsideOrEqual(const std::string& key, const std::string& outer) {
  const std::string folded = Folded(key), prefix = Folded(outer);
  return folded == prefix || (folded.size() > prefix.size() && folded.compare(0, prefix.size(), prefix) == 0 &&
                              folded[prefix.size()] == '\\');
}

// A registry text's UTF-16 bytes as UTF-8, up to its terminator; a unit
// that is half of a pair is shown as U+FFFD.
std::string Utf8FromUtf16(const std::string& bytes) {
  std::string text;
  const auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                                                 << 8);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    if (code == 0) break;
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(code, &text);
  }
  return text;
}

}  // namespace

std::string ChangeLine(const RegistryChange& change) {
  if (!Plain(change.id) || !Plain(change.program) || !Plain(change.key) || !Plain(change.value) ||
      !Plain(change.before.absentKey) || change.id.empty() || change.key.empty()) {
    return {};
  }
  std::string line = "change\t" + change.id + "\t" + change.program + "\t" + change.key + "\t" + change.value + "\t";
  switch (change.before.kind) {
    case RegistryBefore::Kind::kKeyAbsent:
      line += "key-absent\t" + change.before.absentKey;
      break;
    case RegistryBefore::Kind::kValueAbsent:
      line += "value-absent";
      break;
    case RegistryBefore::Kind::kValue:
      line += "value\t" + std::to_string(change.before.type) + "\t" + Hex(change.before.data);
      break;
  }
  return line + "\n";
}

std::string FolderLine(const FolderChange& folder) {
  if (!Plain(folder.id) || !Plain(folder.program) || !Plain(folder.path) || folder.id.empty() || folder.path.empty()) {
    return {};
  }
  return "folder\t" + folder.id + "\t" + folder.program + "\t" + folder.path + "\n";
}

std::string UndoneLine(const std::string& id) { return Plain(id) ? "undone\t" + id + "\n" : std::string(); }

Journal ReadJournal(std::string_view text) {
  Journal journal;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::vector<std::string> fields = Fields(line);
    bool read = false;
    if (fields[0] == "undone" && fields.size() == 2 && !fields[1].empty()) {
      journal.undone.insert(fields[1]);
      read = true;
    } else if (fields[0] == "folder" && fields.size() == 4 && !fields[1].empty() && !fields[3].empty()) {
      journal.folders.push_back({fields[1], fields[2], fields[3]});
      read = true;
    } else if (fields[0] == "change" && fields.size() >= 6 && !fields[1].empty() && !fields[3].empty()) {
      RegistryChange change{fields[1], fields[2], fields[3], fields[4], {}};
      const std::string& kind = fields[5];
      if (kind == "key-absent" && fields.size() == 7 && InsideOrEqual(change.key, fields[6])) {
        change.before.kind = RegistryBefore::Kind::kKeyAbsent;
        change.before.absentKey = fields[6];
        read = true;
      } else if (kind == "value-absent" && fields.size() == 6) {
        change.before.kind = RegistryBefore::Kind::kValueAbsent;
        read = true;
      } else if (kind == "value" && fields.size() == 8 && !fields[6].empty() &&
                 fields[6].find_first_not_of("0123456789") == std::string::npos && fields[6].size() <= 9 &&
                 IsHex(fields[7])) {
        change.before.kind = RegistryBefore::Kind::kValue;
        change.before.type = static_cast<std::uint32_t>(std::stoul(fields[6]));
        change.before.data = Unhex(fields[7]);
        read = true;
      }
      if (read) journal.changes.push_back(change);
    }
    if (!read) journal.unreadable.emplace_back(line);
  }
  return journal;
}

std::vector<RegistryChange> Pending(const Journal& journal) {
  std::vector<RegistryChange> pending;
  for (auto change = journal.changes.rbegin(); change != journal.changes.rend(); ++change) {
    if (!journal.undone.count(change->id)) pending.push_back(*change);
  }
  return pending;
}

std::vector<FolderChange> PendingFolders(const Journal& journal) {
  std::vector<FolderChange> pending;
  for (const FolderChange& folder : journal.folders) {
    if (!journal.undone.count(folder.id)) pending.push_back(folder);
  }
  return pending;
}

std::size_t PendingCount(const Journal& journal) { return Pending(journal).size() + PendingFolders(journal).size(); }

std::vector<RegistryChange> FirstChanges(const Journal& journal) {
  std::vector<RegistryChange> first;
  std::set<std::pair<std::string, std::string>> touched;
  std::vector<std::string> created;
  for (const RegistryChange& change : journal.changes) {
    const bool insideCreated = std::any_of(created.begin(), created.end(),
                                           [&](const std::string& key) { return InsideOrEqual(change.key, key); });
    if (insideCreated || !touched.insert({Folded(change.key), Folded(change.value)}).second) continue;
    first.push_back(change);
    if (change.before.kind == RegistryBefore::Kind::kKeyAbsent) created.push_back(change.before.absentKey);
  }
  return first;
}

std::string Describe(const RegistryBefore& before) {
  switch (before.kind) {
    case RegistryBefore::Kind::kKeyAbsent:
      return "the key " + before.absentKey + " did not exist";
    case RegistryBefore::Kind::kValueAbsent:
      return "the value did not exist";
    case RegistryBefore::Kind::kValue:
      break;
  }
  const bool text = (before.type == 1 || before.type == 2) && before.data.size() % 2 == 0;  // REG_SZ, REG_EXPAND_SZ
  return text ? "the value was this text (type " + std::to_string(before.type) + "): " + Utf8FromUtf16(before.data)
              : "the value was of type " + std::to_string(before.type) + ", " + std::to_string(before.data.size()) +
                    " bytes: " + Hex(before.data);
}

std::string Describe(const RegistryChange& change) {
  return change.key + " (" + (change.value.empty() ? std::string("default value") : "value \"" + change.value + "\"") +
         ")";
}

}  // namespace tollimer::testing
