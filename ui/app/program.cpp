#include "program.h"

#include <commctrl.h>
#include <ole2.h>

#include <memory>

#include "http_read_file.h"
#include "main_window.h"
#include "out_of_memory.h"

namespace tollimer {

namespace {

// OLE for the user-interface thread, for the whole run; the browser box
// needs it.
class OleSession {
 public:
  OleSession() : initialised_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleSession() {
    if (initialised_) OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  bool initialised_;
};

void ReportOutOfMemory() {
  MessageBoxW(nullptr, L"内存不足，程序将退出。", L"Tollimer", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace

int RunProgram(const CLSID& browserClass) {
  InstallOutOfMemoryHandler(ReportOutOfMemory);
  // The fetches' internet handle is closed when this returns, before main
  // does.
  const InternetSession internet;
  const OleSession ole;
  const INITCOMMONCONTROLSEX commonControls{sizeof commonControls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&commonControls);

  // Declared after the OLE session, so the window and its browser go first.
  const std::unique_ptr<MainWindow> window = MainWindow::Create(browserClass);
  if (!window) {
    MessageBoxW(nullptr, L"载入启动窗口失败。", L"Tollimer", MB_OK | MB_ICONERROR);
    return -1;
  }
  window->Show();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) window->ProcessMessage(message);
  return 0;
}

}  // namespace tollimer
