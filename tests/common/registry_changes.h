// The registry side of the journal of machine changes (machine_changes.h):
// reading what a value is before a change, putting it back, checking that
// it is back, and the journal file itself. Windows builds only; used by the
// test programs and by the bundle's runner.
#pragma once

#include <windows.h>

#include <string>

#include "machine_changes.h"

namespace tollimer::testing {

// What the registry holds now for a value, in the journal's terms. A key
// is written with its root: HKCU\... or HKCR\...
RegistryBefore ReadBefore(const std::string& key, const std::string& value);
// Puts back what the change found; true when that is done.
bool Undo(const RegistryChange& change);
// Whether the registry holds now what the change found; otherwise *now says
// what it holds.
bool HoldsBefore(const RegistryChange& change, std::string* now);

// Adds lines to the journal named by TOLLIMER_TEST_JOURNAL (the bundle's
// runner sets it); without that variable there is no journal.
void AddToJournal(const std::string& lines);

// A value set in the registry for the life of the object: journaled before
// it is set, put back (or the keys it created removed) when the object goes.
class RegistryValue {
 public:
  RegistryValue(std::string key, std::string value, DWORD type, const void* data, DWORD size);
  ~RegistryValue();
  RegistryValue(const RegistryValue&) = delete;
  RegistryValue& operator=(const RegistryValue&) = delete;

  bool ok() const { return ok_; }

 private:
  RegistryChange change_;
  bool made_ = false;
  bool ok_ = false;
};

// A system parameter of this user's (SystemParametersInfo) set for the life
// of the object: the registry value that keeps it (under HKCU\Control
// Panel\Desktop) is journaled before the change, and the parameter is set
// back when the object goes, which puts the value back. A run ended
// meanwhile leaves the value to the runner, and the parameter as it was set
// until the user logs on again.
class SystemParameter {
 public:
  struct Kind {
    UINT get;
    UINT set;
    bool valueInUiParam;  // else in pvParam itself
    const char* registryValue;
  };
  // Whether the system hides the keyboard cues (focus rectangles, access
  // keys) of a window until the keyboard is used: off means always shown.
  static constexpr Kind kKeyboardCues{SPI_GETKEYBOARDCUES, SPI_SETKEYBOARDCUES, false, "UserPreferencesMask"};
  static constexpr Kind kFontSmoothing{SPI_GETFONTSMOOTHING, SPI_SETFONTSMOOTHING, true, "FontSmoothing"};
  static constexpr Kind kFontSmoothingType{SPI_GETFONTSMOOTHINGTYPE, SPI_SETFONTSMOOTHINGTYPE, false,
                                           "FontSmoothingType"};

  SystemParameter(const Kind& kind, UINT value);
  ~SystemParameter();
  SystemParameter(const SystemParameter&) = delete;
  SystemParameter& operator=(const SystemParameter&) = delete;

  bool ok() const { return ok_; }

 private:
  bool Set(UINT value);

  Kind kind_;
  RegistryChange change_;
  UINT before_ = 0;
  bool made_ = false;
  bool ok_ = false;
};

std::wstring Utf16(const std::string& utf8);
std::string Utf8(const std::wstring& utf16);

}  // namespace tollimer::testing
