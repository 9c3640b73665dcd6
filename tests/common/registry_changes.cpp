#include "registry_changes.h"

#include <vector>

#include "code_page_text.h"

namespace tollimer::testing {

namespace {

// A key of the journal as a root and the path below it.
struct KeyPath {
  HKEY root = nullptr;
  std::wstring below;
};

KeyPath Split(const std::string& key) {
  static const std::pair<const char*, HKEY> kRoots[] = {{"HKCU\\", HKEY_CURRENT_USER}, {"HKCR\\", HKEY_CLASSES_ROOT}};
  for (const auto& [name, root] : kRoots) {
    if (key.compare(0, 5, name) == 0 && key.size() > 5) return {root, Utf16(key.substr(5))};
  }
  return {};
}

class OpenKey {
 public:
  OpenKey(const KeyPath& path, REGSAM access) {
    if (!path.root || RegOpenKeyExW(path.root, path.below.c_str(), 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A value's type and bytes as stored, or false when there is no such value.
bool ReadValue(HKEY key, const std::wstring& name, std::uint32_t* type, std::string* data) {
  DWORD size = 0, kind = 0;
  LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &kind, nullptr, &size);
  std::vector<BYTE> bytes;
  while (key && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) {
    bytes.resize(size);
    status = RegQueryValueExW(key, name.c_str(), nullptr, &kind, bytes.data(), &size);
    if (status == ERROR_SUCCESS) {
      *type = kind;
      data->assign(reinterpret_cast<const char*>(bytes.data()), size);
      return true;
    }
  }
  return false;
}

bool KeyExists(const std::string& key) { return OpenKey(Split(key), KEY_READ).get() != nullptr; }

std::string Now(const RegistryBefore& now) {
  if (now.kind == RegistryBefore::Kind::kKeyAbsent) return "the key " + now.absentKey + " does not exist";
  std::string text = Describe(now);
  const std::size_t was = text.find(" was ");
  if (was != std::string::npos) text.replace(was, 5, " is ");
  const std::size_t did = text.find(" did not exist");
  if (did != std::string::npos) text.replace(did, 14, " does not exist");
  return text;
}

}  // namespace

std::wstring Utf16(const std::string& utf8) { return Wide(utf8, CP_UTF8); }
std::string Utf8(const std::wstring& utf16) { return Narrow(utf16, CP_UTF8); }

RegistryBefore ReadBefore(const std::string& key, const std::string& value) {
  RegistryBefore before;
  // The outermost key of the path that does not exist.
  for (std::size_t end = key.find('\\', 5);; end = key.find('\\', end + 1)) {
    const std::string part = key.substr(0, end);
    if (!KeyExists(part)) {
      before.kind = RegistryBefore::Kind::kKeyAbsent;
      before.absentKey = part;
      return before;
    }
    if (end == std::string::npos) break;
  }
  const OpenKey open(Split(key), KEY_QUERY_VALUE);
  if (ReadValue(open.get(), Utf16(value), &before.type, &before.data)) {
    before.kind = RegistryBefore::Kind::kValue;
    return before;
  }
  before.kind = RegistryBefore::Kind::kValueAbsent;
  return before;
}

bool Undo(const RegistryChange& change) {
  const KeyPath path = Split(change.key);
  if (!path.root) return false;
  switch (change.before.kind) {
    case RegistryBefore::Kind::kKeyAbsent: {
      const KeyPath absent = Split(change.before.absentKey);
      if (!absent.root) return false;
      const LSTATUS status = RegDeleteTreeW(absent.root, absent.below.c_str());
      return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    case RegistryBefore::Kind::kValueAbsent: {
      const OpenKey open(path, KEY_SET_VALUE);
      if (!open.get()) return !KeyExists(change.key);
      const LSTATUS status = RegDeleteValueW(open.get(), Utf16(change.value).c_str());
      return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    case RegistryBefore::Kind::kValue:
      return RegSetKeyValueW(path.root, path.below.c_str(), Utf16(change.value).c_str(), change.before.type,
                             change.before.data.data(), static_cast<DWORD>(change.before.data.size())) == ERROR_SUCCESS;
  }
  return false;
}

bool HoldsBefore(const RegistryChange& change, std::string* now) {
  if (change.before.kind == RegistryBefore::Kind::kKeyAbsent) {
    if (!KeyExists(change.before.absentKey)) return true;
    *now = "the key " + change.before.absentKey + " exists";
    return false;
  }
  const RegistryBefore current = ReadBefore(change.key, change.value);
  const bool valueAbsent = current.kind != RegistryBefore::Kind::kValue;
  const bool holds = change.before.kind == RegistryBefore::Kind::kValueAbsent
                         ? valueAbsent
                         : !valueAbsent && current.type == change.before.type && current.data == change.before.data;
  if (!holds) *now = Now(current);
  return holds;
}

void AddToJournal(const std::string& lines) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"TOLLIMER_TEST_JOURNAL", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
  CloseHandle(file);
}

namespace {

// A change of this program's to a value, with an id of its own in the
// journal; what the value is now goes into its before.
RegistryChange NewChange(std::string key, std::string value) {
  static int count = 0;
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::wstring path = program;
  RegistryChange change{std::to_string(GetCurrentProcessId()) + "." + std::to_string(++count),
                        Utf8(path.substr(path.find_last_of(L"\\/") + 1)),
                        std::move(key),
                        std::move(value),
                        {}};
  change.before = ReadBefore(change.key, change.value);
  return change;
}

}  // namespace

RegistryValue::RegistryValue(std::string key, std::string value, DWORD type, const void* data, DWORD size)
    : change_(NewChange(std::move(key), std::move(value))) {
  const std::string line = ChangeLine(change_);
  const KeyPath where = Split(change_.key);
  if (line.empty() || !where.root) return;
  // In the journal before it is made: a run ended meanwhile leaves the
  // line, and the runner undoes what it says, made or not.
  AddToJournal(line);
  made_ = true;
  ok_ =
      RegSetKeyValueW(where.root, where.below.c_str(), Utf16(change_.value).c_str(), type, data, size) == ERROR_SUCCESS;
}

RegistryValue::~RegistryValue() {
  if (made_ && Undo(change_)) AddToJournal(UndoneLine(change_.id));
}

SystemParameter::SystemParameter(const Kind& kind, UINT value)
    : kind_(kind), change_(NewChange("HKCU\\Control Panel\\Desktop", kind.registryValue)) {
  if (!SystemParametersInfoW(kind_.get, 0, &before_, 0)) return;
  AddToJournal(ChangeLine(change_));
  made_ = true;
  ok_ = Set(value);
}

SystemParameter::~SystemParameter() {
  if (!made_) return;
  // Set back through the system, which also puts its registry value back;
  // a value that was not there before goes again.
  Set(before_);
  std::string now;
  if (HoldsBefore(change_, &now) || Undo(change_)) AddToJournal(UndoneLine(change_.id));
}

bool SystemParameter::Set(UINT value) {
  const UINT uiParam = kind_.valueInUiParam ? value : 0;
  void* const pvParam = kind_.valueInUiParam ? nullptr : reinterpret_cast<void*>(static_cast<UINT_PTR>(value));
  return SystemParametersInfoW(kind_.set, uiParam, pvParam, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) != FALSE;
}

}  // namespace tollimer::testing
