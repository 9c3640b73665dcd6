#include "ui_test_support.h"

#include <exdisp.h>
#include <shlwapi.h>

#include <cstdio>
#include <vector>

#include "code_page_text.h"

namespace tollimer::test {

bool PumpUntil(MainWindow* window, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      continue;
    }
    if (message.message == WM_QUIT) continue;
    if (window) {
      window->ProcessMessage(message);
    } else {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

void Pump(MainWindow* window, std::chrono::milliseconds time) {
  PumpUntil(
      window, [] { return false; }, time);
}

namespace {

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

void SendWithHeld(std::vector<INPUT> inputs, std::initializer_list<WORD> held) {
  std::vector<INPUT> all;
  for (WORD key : held) all.push_back(Key(key, false));
  all.insert(all.end(), inputs.begin(), inputs.end());
  for (auto key = std::rbegin(held); key != std::rend(held); ++key) all.push_back(Key(*key, true));
  SendInput(static_cast<UINT>(all.size()), all.data(), sizeof(INPUT));
}

}  // namespace

void PressKey(WORD key, std::initializer_list<WORD> held) { SendWithHeld({Key(key, false), Key(key, true)}, held); }

void TypeKeys(const char* keys) {
  for (const char* key = keys; *key; ++key) PressKey(static_cast<WORD>(VkKeyScanA(*key) & 0xFF));
}

POINT OnScreen(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  return point;
}

void ClickAt(POINT screen, std::initializer_list<WORD> held) {
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dx = MulDiv(screen.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  move.mi.dy = MulDiv(screen.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  INPUT down = move;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  INPUT up = move;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendWithHeld({move, down, up}, held);
}

MessageBoxSeen ReadMessageBox(HWND box, HWND form) {
  MessageBoxSeen seen;
  seen.shown = true;
  wchar_t buffer[256] = {};
  GetWindowTextW(box, buffer, 256);
  seen.caption = buffer;
  buffer[0] = 0;
  GetDlgItemTextW(box, 0xFFFF, buffer, 256);  // the message text's static control
  seen.text = buffer;
  seen.onlyOkButton = true;
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE}) {
    const HWND button = GetDlgItem(box, id);
    const bool visible = button && IsWindowVisible(button);
    if (visible != (id == IDOK)) seen.onlyOkButton = false;
  }
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const auto style = GetWindowLongPtrW(child, GWL_STYLE);
    if (IsWindowVisible(child) && (style & SS_TYPEMASK) == SS_ICON && SendMessageW(child, STM_GETICON, 0, 0) != 0) {
      seen.icon = true;
    }
  }
  seen.owner = GetWindow(box, GW_OWNER);
  seen.topmost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  seen.formEnabled = form && IsWindowEnabled(form);
  return seen;
}

namespace {

struct Watch {
  HWND form;
  MessageBoxSeen seen;
};
thread_local Watch* g_watch = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (IsWindowVisible(window) && std::wstring(className) == L"#32770") {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK LookForMessageBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&box));
  if (!box || !g_watch || g_watch->seen.shown) return;
  g_watch->seen = ReadMessageBox(box, g_watch->form);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

}  // namespace

MessageBoxSeen WatchMessageBox(HWND form, const std::function<void()>& action) {
  Watch watch{form, {}};
  g_watch = &watch;
  // A thread timer: its callback also runs inside the message box's own loop.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, LookForMessageBox);
  action();
  KillTimer(nullptr, timer);
  g_watch = nullptr;
  return watch.seen;
}

FormHandlers WithoutLookup() {
  FormHandlers handlers;
  handlers.numberChanged = [](MainWindow&) {};
  return handlers;
}

namespace {

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring OwnFolder() {
  std::wstring program = ThisProgram();
  return program.substr(0, program.rfind(L'.')) + L"-files";
}

}  // namespace

std::wstring BesideThisProgram(const wchar_t* relative) {
  const std::wstring program = ThisProgram();
  const std::wstring joined = program.substr(0, program.find_last_of(L'\\') + 1) + relative;
  wchar_t full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameW(joined.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::wstring(full) : joined;
}

std::wstring OwnFile(const wchar_t* name) {
  const std::wstring folder = OwnFolder();
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\" + name;
}

void RemoveOwnFolder() { RemoveDirectoryW(OwnFolder().c_str()); }

std::vector<std::string> FileLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return lines;
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string Ansi(const std::wstring& text) { return testing::Narrow(text); }
std::wstring FromAnsi(const std::string& text) { return testing::Wide(text); }

std::optional<std::string> WithoutGbkCodePage() {
  if (GetACP() == 936) return std::nullopt;
  return "needs the system code page 936 (GBK, set by the system locale Chinese (Simplified, China)); this "
         "system's ANSI code page is " +
         std::to_string(GetACP());
}

std::optional<std::string> WithoutSizesOf96Dpi() {
  // A screen DC tells the DPI that the system gives this process, not the
  // display's: Windows answers 96 to a program without DPI awareness at any
  // scale, and enlarges its windows' pictures itself.
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi == 96) return std::nullopt;
  return "needs the sizes of 96 DPI, which Windows gives a program that declares no DPI awareness (as this one) "
         "at every display scale; this system gives it " +
         std::to_string(dpi) + " DPI, so its fonts, cursors and metrics are larger than the cases expect";
}

std::wstring SchemeCommand(const wchar_t* scheme) {
  // ASSOCF_IS_PROTOCOL (Windows 8 and later) takes the user's choice into
  // account; older systems know no such flag and no such choice.
  wchar_t command[1024] = {};
  DWORD size = 1024;
  if (AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_COMMAND, scheme, L"open", command, &size) == S_OK) return command;
  size = 1024;
  if (AssocQueryStringW(0, ASSOCSTR_COMMAND, scheme, L"open", command, &size) == S_OK) return command;
  return {};
}

bool IsStandIn(std::wstring command) {
  std::wstring folder = BesideThisProgram(L"");
  CharLowerW(command.data());
  CharLowerW(folder.data());
  return command.find(folder) != std::wstring::npos;
}

std::optional<std::string> WithoutStandInFor(const wchar_t* scheme) {
  const std::wstring command = SchemeCommand(scheme);
  if (IsStandIn(command)) return std::nullopt;
  return "the system sends " + Ansi(scheme) + ": addresses to a program of the user's choice (" + Ansi(command) +
         "), not to the tests' recorder registered for this user";
}

FormFixture::FormFixture(FormHandlers handlers, const CLSID* browserClass)
    : form_(MainWindow::Create(browserClass ? *browserClass : CLSID_WebBrowser, std::move(handlers))) {
  if (!form_) return;
  form_->Show();
  Pump(50ms);
}

FormFixture::~FormFixture() {
  form_.reset();
  // The window's end posted WM_QUIT; take it out so that the next test's
  // message boxes do not end at once.
  test::Pump(nullptr, 20ms);
}

}  // namespace tollimer::test
