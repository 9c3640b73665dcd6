// Registrations in the test Wine prefix that last as long as a test needs
// them: recorder programs in place of URL handlers and of the command for
// web pages.
#pragma once

#include <windows.h>

#include <string>

namespace tollimer::test {

// Sets the default value of a key under HKEY_CLASSES_ROOT for the life of
// the object; then puts back the value that was there, or removes the keys
// that it created.
class ClassesDefault {
 public:
  ClassesDefault(std::wstring key, const void* data, DWORD size, DWORD type);
  // A text as the registry keeps it, in UTF-16, with or without its terminator.
  ClassesDefault(std::wstring key, const std::wstring& text, DWORD type = REG_SZ, bool terminated = true);
  ~ClassesDefault();
  ClassesDefault(const ClassesDefault&) = delete;
  ClassesDefault& operator=(const ClassesDefault&) = delete;

  bool ok() const { return ok_; }

 private:
  std::wstring key_;
  std::wstring created_;  // the outermost key that did not exist before
  bool hadValue_ = false;
  DWORD savedType_ = 0;
  BYTE saved_[2048] = {};
  DWORD savedSize_ = 0;
  bool ok_ = false;
};

}  // namespace tollimer::test
