#include "classes_default.h"

#include <utility>

namespace tollimer::test {

ClassesDefault::ClassesDefault(std::wstring key, const void* data, DWORD size, DWORD type) : key_(std::move(key)) {
  for (std::size_t end = key_.find(L'\\');; end = key_.find(L'\\', end + 1)) {
    const std::wstring part = key_.substr(0, end);
    HKEY probe;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, part.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) {
      created_ = part;
      break;
    }
    RegCloseKey(probe);
    if (end == std::wstring::npos) break;
  }
  if (created_.empty()) {
    savedSize_ = sizeof saved_;
    hadValue_ = RegGetValueW(HKEY_CLASSES_ROOT, key_.c_str(), nullptr, RRF_RT_ANY | RRF_NOEXPAND, &savedType_, saved_,
                             &savedSize_) == ERROR_SUCCESS;
  }
  ok_ = RegSetKeyValueW(HKEY_CLASSES_ROOT, key_.c_str(), nullptr, type, data, size) == ERROR_SUCCESS;
}

ClassesDefault::ClassesDefault(std::wstring key, const std::wstring& text, DWORD type, bool terminated)
    : ClassesDefault(std::move(key), text.c_str(),
                     static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)), type) {}

ClassesDefault::~ClassesDefault() {
  if (!created_.empty()) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, created_.c_str());
  } else if (hadValue_) {
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key_.c_str(), nullptr, savedType_, saved_, savedSize_);
  } else {
    RegDeleteKeyValueW(HKEY_CLASSES_ROOT, key_.c_str(), nullptr);
  }
}

}  // namespace tollimer::test
