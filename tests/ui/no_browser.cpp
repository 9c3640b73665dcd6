// No test of this program starts a browser or any other program of the
// machine's. The form's link boxes lead to http addresses, and tests that
// press them would hand those to the machine's browser: for the whole run,
// http and https addresses go to a recorder of the tests instead, and the
// machine's own handlers come back at the end.
//
// Where the system has a browser of the user's choice (Windows 8 and later),
// that choice comes before any registration: the cases that press the
// form's boxes are then not applicable (WithoutStandInFor), and a gate in
// the program's import table makes sure: an address whose scheme the
// system would hand to a program that is not one of the tests' stand-ins
// (in their folder under the user's temporary folder) is not opened at
// all, and fails the case that tried.
// A scheme without any handler is answered as Windows 7's shell answers it
// (no association) without asking the shell, whose later versions offer a
// search in the Store in a window of their own instead. The same gate holds
// the commands run for web pages to the stand-ins.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classes_value.h"
#include "import_patch.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

using testing::ImportPatch;

ImportPatch* g_shellExecute = nullptr;
ImportPatch* g_winExec = nullptr;

HINSTANCE WINAPI GatedShellExecuteA(HWND window, LPCSTR verb, LPCSTR target, LPCSTR parameters, LPCSTR folder,
                                    INT show) {
  const std::string address = target ? target : "";
  const std::size_t colon = address.find(':');
  // "C:\..." is a path, not an address.
  const std::wstring scheme = colon != std::string::npos && colon > 1
                                  ? std::wstring(address.begin(), address.begin() + static_cast<long>(colon))
                                  : std::wstring();
  const auto noAssociation = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
  if (scheme.empty()) {
    ADD_FAILURE() << "the shell was asked to open " << address << ", which is no address";
    return noAssociation;
  }
  const std::wstring command = SchemeCommand(scheme.c_str());
  if (IsStandIn(command)) {
    return g_shellExecute->original<decltype(ShellExecuteA)>()(window, verb, target, parameters, folder, show);
  }
  if (!command.empty()) ADD_FAILURE() << "not opened: " << address << ", which would go to " << Ansi(command);
  return noAssociation;
}

UINT WINAPI GatedWinExec(LPCSTR commandLine, UINT show) {
  const std::string command = commandLine ? commandLine : "";
  if (IsStandIn(FromAnsi(command))) return g_winExec->original<decltype(WinExec)>()(commandLine, show);
  ADD_FAILURE() << "not run, since it is no stand-in of the tests: " << command;
  return ERROR_FILE_NOT_FOUND;
}

class NoBrowser : public ::testing::Environment {
 public:
  void SetUp() override {
    log_ = StandInFile(L"web-addresses-opened.txt");
    DeleteFileW(log_.c_str());
    const std::wstring command = L"\"" + StandIn(L"tencent_recorder.exe") + L"\" \"" + log_ + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https"}) {
      handlers_.push_back(std::make_unique<ClassesValue>(std::wstring(scheme) + L"\\shell\\open\\command", command));
      ASSERT_TRUE(handlers_.back()->ok());
    }
    shellExecute_ = std::make_unique<ImportPatch>("shell32.dll", "ShellExecuteA",
                                                  reinterpret_cast<void*>(GatedShellExecuteA));
    winExec_ = std::make_unique<ImportPatch>("kernel32.dll", "WinExec", reinterpret_cast<void*>(GatedWinExec));
    ASSERT_TRUE(shellExecute_->ok());
    ASSERT_TRUE(winExec_->ok());
    g_shellExecute = shellExecute_.get();
    g_winExec = winExec_.get();
  }
  void TearDown() override {
    g_shellExecute = g_winExec = nullptr;
    shellExecute_.reset();
    winExec_.reset();
    handlers_.clear();
    DeleteFileW(log_.c_str());
  }

 private:
  std::wstring log_;
  std::vector<std::unique_ptr<ClassesValue>> handlers_;
  std::unique_ptr<ImportPatch> shellExecute_;
  std::unique_ptr<ImportPatch> winExec_;
};

[[maybe_unused]] ::testing::Environment* const kNoBrowser = ::testing::AddGlobalTestEnvironment(new NoBrowser);

}  // namespace
}  // namespace tollimer::test
