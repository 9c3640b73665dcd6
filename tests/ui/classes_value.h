// Registrations of the tests' recorder programs in place of URL handlers and
// of the command for web pages, for as long as a test needs them.
//
// They go into the user's own classes, HKCU\Software\Classes, which Windows
// shows in HKEY_CLASSES_ROOT above the machine's: nothing machine-wide
// changes, and a handler that the machine has (the QQ client's for
// tencent:) is never touched. Wine's HKEY_CLASSES_ROOT shows only the
// machine's classes, so under Wine they go into HKEY_CLASSES_ROOT itself:
// the classes of the test prefix. Each is journaled before it is made
// (registry_changes.h) and put back when it goes.
#pragma once

#include <windows.h>

#include <string>

#include "registry_changes.h"

namespace tollimer::test {

// Sets a value of a key under the classes for the life of the object; then
// puts back the value that was there, or removes the keys that it created.
class ClassesValue {
 public:
  // Any bytes as the key's default value.
  ClassesValue(const std::wstring& key, const void* data, DWORD size, DWORD type);
  // A text as the registry keeps it, in UTF-16, with or without its
  // terminator; the key's default value unless a name is given.
  ClassesValue(const std::wstring& key, const std::wstring& text, DWORD type = REG_SZ, bool terminated = true,
               const std::wstring& name = L"");

  bool ok() const { return value_.ok(); }

 private:
  testing::RegistryValue value_;
};

}  // namespace tollimer::test
