#include "classes_value.h"

namespace tollimer::test {

namespace {

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string ClassesKey(const std::wstring& key) {
  return (UnderWine() ? "HKCR\\" : "HKCU\\Software\\Classes\\") + testing::Utf8(key);
}

}  // namespace

ClassesValue::ClassesValue(const std::wstring& key, const void* data, DWORD size, DWORD type)
    : value_(ClassesKey(key), "", type, data, size) {}

ClassesValue::ClassesValue(const std::wstring& key, const std::wstring& text, DWORD type, bool terminated,
                           const std::wstring& name)
    : value_(ClassesKey(key), testing::Utf8(name), type, text.c_str(),
             static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t))) {}

}  // namespace tollimer::test
