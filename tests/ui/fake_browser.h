// A stand-in for the system's WebBrowser control. Registered for this
// thread as the class kFakeBrowser, it is what the browser box embeds when
// given that class; it writes every call that matters into a log, one line
// per call, so a test compares the log with a table.
#pragma once

#include <windows.h>

#include <exdisp.h>

#include <memory>
#include <string>
#include <vector>

namespace tollimer::test {

// {3C5D8A47-2B1E-4F6A-9D0C-7E1F2A3B4C5D}
inline constexpr CLSID kFakeBrowser = {0x3c5d8a47, 0x2b1e, 0x4f6a, {0x9d, 0x0c, 0x7e, 0x1f, 0x2a, 0x3b, 0x4c, 0x5d}};

// Where embedding the fake goes wrong, for the failure cases of the factory.
enum class FakeFailure { kNone, kSetClientSite, kDoVerb, kNoWebBrowser };

// Whether Navigate moves the keyboard focus into the fake's own window, as
// the system's control can on Windows: during the call, or from a timer
// message a moment after it.
enum class FocusTaking { kNever, kDuringNavigate, kAfterNavigate };

// Registers the fake's class while it lives. Every object made logs here.
class FakeBrowserClass {
 public:
  explicit FakeBrowserClass(FakeFailure failure = FakeFailure::kNone);
  ~FakeBrowserClass();
  FakeBrowserClass(const FakeBrowserClass&) = delete;
  FakeBrowserClass& operator=(const FakeBrowserClass&) = delete;

  // A new object of the fake, not embedded anywhere; the caller releases it.
  IWebBrowser2* MakeBrowser();

  std::vector<std::string> log;
  // The fake's own window inside the box, once activated in place.
  HWND controlWindow = nullptr;
  int liveObjects = 0;
  FakeFailure failure;
  FocusTaking focusTaking = FocusTaking::kNever;

 private:
  class Factory;
  std::unique_ptr<Factory> factory_;
  DWORD cookie_ = 0;
};

// The log lines that Navigate writes, for a URL as UTF-16.
std::string NavigateLine(const std::wstring& url);

}  // namespace tollimer::test
