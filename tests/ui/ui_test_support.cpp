#include "ui_test_support.h"

#include <exdisp.h>
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "code_page_text.h"
#include "registry_changes.h"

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

namespace {

std::wstring g_standIns;  // made on first use
std::string StandInsId() { return std::to_string(GetCurrentProcessId()) + ".stand-ins"; }

}  // namespace

std::wstring StandInFolder() {
  if (!g_standIns.empty()) return g_standIns;
  wchar_t temporary[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) return {};
  const std::wstring folder = temporary + (L"tollimer-" + std::to_wstring(GetCurrentProcessId()));
  const std::wstring program = ThisProgram();
  // In the journal before it is made: a run ended meanwhile leaves the
  // line, and the bundle's runner removes the folder.
  testing::AddToJournal(testing::FolderLine(
      {StandInsId(), testing::Utf8(program.substr(program.find_last_of(L'\\') + 1)), testing::Utf8(folder)}));
  CreateDirectoryW(folder.c_str(), nullptr);
  g_standIns = folder;
  return g_standIns;
}

std::wstring StandInFile(const wchar_t* name) { return StandInFolder() + L"\\" + name; }

std::wstring StandIn(const wchar_t* program) {
  const std::wstring copy = StandInFile(program);
  if (GetFileAttributesW(copy.c_str()) == INVALID_FILE_ATTRIBUTES) {
    CopyFileW(BesideThisProgram(program).c_str(), copy.c_str(), TRUE);
  }
  return copy;
}

void RemoveStandIns() {
  if (g_standIns.empty()) return;
  // A recorder started last may still be ending: a few tries.
  for (int attempt = 0; attempt < 20; ++attempt) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((g_standIns + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
          DeleteFileW((g_standIns + L"\\" + found.cFileName).c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    if (RemoveDirectoryW(g_standIns.c_str())) break;
    Sleep(100);
  }
  if (GetFileAttributesW(g_standIns.c_str()) == INVALID_FILE_ATTRIBUTES) {
    testing::AddToJournal(testing::UndoneLine(StandInsId()));
  }
  g_standIns.clear();
}

std::optional<std::string> WithoutRoomFor(const std::wstring& command) {
  if (command.size() <= kSchemeCommandRoom) return std::nullopt;
  return "needs the command of the tests' stand-in within the " + std::to_string(kSchemeCommandRoom) +
         " characters that the shell reads; in the user's temporary folder it has " +
         std::to_string(command.size()) + ": " + testing::Utf8(command);
}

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
  std::wstring folder = StandInFolder() + L"\\";
  CharLowerW(command.data());
  CharLowerW(folder.data());
  return command.find(folder) != std::wstring::npos;
}

std::optional<std::string> WithoutStandInFor(const wchar_t* scheme) {
  const std::wstring command = SchemeCommand(scheme);
  if (IsStandIn(command)) return WithoutRoomFor(command);
  return "the system sends " + Ansi(scheme) + ": addresses to a program of the user's choice (" + Ansi(command) +
         "), not to the tests' recorder registered for this user";
}

namespace {

// A window's text without waiting on a thread that does not answer.
std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  DWORD_PTR ignored = 0;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == GetCurrentProcessId()) {
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 500, &ignored);
  } else {
    GetWindowTextW(window, text, 256);  // another process's window: its caption, without a message
  }
  return text;
}

// "#32770 "caption" "message"": the class, the text and, for a dialog box,
// the texts of its static controls (a message box's message).
std::string WindowWords(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  std::string words = testing::Utf8(name) + " \"" + testing::Utf8(TextOf(window)) + "\"";
  if (std::wstring(name) != L"#32770") return words;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t childClass[16] = {};
    GetClassNameW(child, childClass, 16);
    const std::wstring text = TextOf(child);
    if (lstrcmpiW(childClass, L"Static") == 0 && !text.empty()) words += " \"" + testing::Utf8(text) + "\"";
  }
  return words;
}

BOOL CALLBACK NoteVisible(HWND window, LPARAM found) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleTopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(NoteVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

DWORD ProcessOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

std::string ProgramName(DWORD process) {
  const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (!handle) return "process " + std::to_string(process);
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool named = QueryFullProcessImageNameW(handle, 0, path, &size);
  CloseHandle(handle);
  if (!named) return "process " + std::to_string(process);
  const std::wstring full = path;
  return testing::Utf8(full.substr(full.find_last_of(L'\\') + 1));
}

std::mutex g_closedLock;
std::vector<std::string> g_closed;

}  // namespace

struct StrayBoxWatch::State {
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

StrayBoxWatch::StrayBoxWatch() : state_(std::make_unique<State>()) {
  state_->thread = std::thread([state = state_.get()] {
    std::map<HWND, std::chrono::steady_clock::time_point> seen;
    std::unique_lock<std::mutex> lock(state->lock);
    while (!state->wake.wait_for(lock, 200ms, [&] { return state->stopping; })) {
      const auto now = std::chrono::steady_clock::now();
      std::map<HWND, std::chrono::steady_clock::time_point> still;
      for (HWND window : VisibleTopLevelWindows()) {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (ProcessOf(window) != GetCurrentProcessId() || std::wstring(name) != L"#32770") continue;
        const auto first = seen.count(window) ? seen[window] : now;
        if (now - first < std::chrono::seconds(kStrayBoxSeconds)) {
          still[window] = first;
          continue;
        }
        const std::string words = WindowWords(window);
        {
          const std::lock_guard<std::mutex> closedLock(g_closedLock);
          g_closed.push_back(words);
        }
        ADD_FAILURE() << "a dialog box that no case reads stayed up for " << kStrayBoxSeconds
                      << " s, and was closed: " << words;
        const int button = GetDlgItem(window, IDOK) ? IDOK : GetDlgItem(window, IDCANCEL) ? IDCANCEL : 0;
        if (button) {
          PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
        } else {
          PostMessageW(window, WM_CLOSE, 0, 0);
        }
      }
      seen.swap(still);
    }
  });
}

StrayBoxWatch::~StrayBoxWatch() {
  {
    const std::lock_guard<std::mutex> lock(state_->lock);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  state_->thread.join();
}

std::vector<std::string> StrayBoxWatch::Closed() {
  const std::lock_guard<std::mutex> lock(g_closedLock);
  return g_closed;
}

ScreenSince::ScreenSince() : before_(VisibleTopLevelWindows()), closedBefore_(StrayBoxWatch::Closed().size()) {}

std::string ScreenSince::Describe() const {
  std::string own, others;
  for (HWND window : VisibleTopLevelWindows()) {
    const DWORD process = ProcessOf(window);
    if (process == GetCurrentProcessId()) {
      own += (own.empty() ? "" : "; ") + WindowWords(window);
    } else if (std::find(before_.begin(), before_.end(), window) == before_.end()) {
      others += (others.empty() ? "" : "; ") + ProgramName(process) + ": " + WindowWords(window);
    }
  }
  std::string closed;
  const std::vector<std::string> all = StrayBoxWatch::Closed();
  for (std::size_t i = closedBefore_; i < all.size(); ++i) closed += (closed.empty() ? "" : "; ") + all[i];
  return "this program's windows: " + (own.empty() ? "none" : own) +
         "; other programs' windows that came meanwhile: " + (others.empty() ? "none" : others) +
         "; boxes that stayed up and were closed: " + (closed.empty() ? "none" : closed);
}

ChildProcess::ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring commandLine = L"\"" + program + L"\"";
  for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_) != FALSE;
}

ChildProcess::~ChildProcess() {
  if (!started_) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

DWORD ChildProcess::WaitForExit(DWORD milliseconds) const {
  WaitForSingleObject(process_.hProcess, milliseconds);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

namespace {

struct WindowSearch {
  DWORD process;
  std::vector<HWND> found;
};

// A named CALLBACK function: on i686 a lambda converts only to a cdecl
// pointer, not to the stdcall WNDENUMPROC.
BOOL CALLBACK NoteVisibleWindowOf(HWND window, LPARAM searchPointer) {
  auto* search = reinterpret_cast<WindowSearch*>(searchPointer);
  if (ProcessOf(window) == search->process && IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD process) {
  WindowSearch search{process, {}};
  EnumWindows(NoteVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForWindow(const ChildProcess& child, const wchar_t* className, std::vector<std::wstring>* others) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (child.started() && std::chrono::steady_clock::now() < end) {
    for (HWND window : VisibleWindowsOf(child.id())) {
      if (ClassOf(window) == className) return window;
      if (others) others->push_back(ClassOf(window) + L" " + WindowText(window));
    }
    Sleep(5);
  }
  return nullptr;
}

OtherProgramWindow::OtherProgramWindow(const RECT& place)
    : program_(BesideThisProgram(L"other_program.exe"),
               {std::to_wstring(place.left), std::to_wstring(place.top), std::to_wstring(place.right - place.left),
                std::to_wstring(place.bottom - place.top)}),
      window_(WaitForWindow(program_, L"TollimerOtherProgram")) {}

OtherProgramWindow::~OtherProgramWindow() {
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  program_.WaitForExit(5000);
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
