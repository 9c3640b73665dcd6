// Helpers of the user-interface tests: pumping the thread's messages the way
// the event loop does, input through the system's input queue as a user
// makes it, and reading a message box while it is up.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window.h"

namespace tollimer::test {

using namespace std::chrono_literals;

// Processes the thread's messages, through the window's own handling when a
// window is given, until done() holds or the time is up; returns done().
// WM_QUIT is taken out of the queue and ignored.
bool PumpUntil(MainWindow* window, const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);
void Pump(MainWindow* window, std::chrono::milliseconds time);

// A key press (down and up) while the keys in held are down.
void PressKey(WORD key, std::initializer_list<WORD> held = {});
// Digits and letters key by key.
void TypeKeys(const char* keys);
// A left click at a point of the screen while the keys in held are down.
void ClickAt(POINT screen, std::initializer_list<WORD> held = {});
// The screen point of a client point of a window.
POINT OnScreen(HWND window, int x, int y);

// A message box of this thread as it was seen while it was up.
struct MessageBoxSeen {
  bool shown = false;
  std::wstring caption;
  std::wstring text;
  bool onlyOkButton = false;
  bool icon = false;
  HWND owner = nullptr;
  bool topmost = false;
  bool formEnabled = true;  // whether the main window took input meanwhile
};
// Runs action; when it opens a message box on this thread, reads the box and
// presses its OK button.
MessageBoxSeen WatchMessageBox(HWND form, const std::function<void()>& action);
// Reads a message box window (also of another process).
MessageBoxSeen ReadMessageBox(HWND box, HWND form);

// The tool's handlers, except that a change of the edit box looks nothing up
// (no HTTP fetches while a test types or writes the box).
FormHandlers WithoutLookup();

// A program or file that travels with the test programs, by its path
// relative to this program's folder: the build tree and the bundle for
// Windows machines lay them out alike.
std::wstring BesideThisProgram(const wchar_t* relative);
// A file in the folder of this program's own, <program>-files beside it,
// made on first use. The tests remove their files; the folder goes at the
// end of the run (RemoveOwnFolder).
std::wstring OwnFile(const wchar_t* name);
void RemoveOwnFolder();

// The stand-ins for the QQ client, the browser and the command for web
// pages (the recorders beside this program) and the files that they write
// go into a short folder of this program's own under the user's temporary
// folder, tollimer-<process id>, wherever the tests were unpacked: the
// commands registered for them must fit where the system reads them.
// Made on first use and journaled before it is made; the recorders are
// copied there. RemoveStandIns removes it with everything in it at the end
// of the run.
std::wstring StandIn(const wchar_t* program);  // L"tencent_recorder.exe"
std::wstring StandInFile(const wchar_t* name);
std::wstring StandInFolder();
void RemoveStandIns();
// Wine's shell reads at most 255 characters of the command registered for
// a URL scheme; a longer one leaves the address without a program, and
// shows a box that says so.
inline constexpr std::size_t kSchemeCommandRoom = 255;
std::optional<std::string> WithoutRoomFor(const std::wstring& command);
// The lines of a text file, such as a recorder's log.
std::vector<std::string> FileLines(const std::wstring& path);
// A text in the system's ANSI code page, as a program's narrow command line
// carries it.
std::string Ansi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);

// What a case needs of the machine that this machine does not give, as a
// sentence, or nothing. Under Wine every case has what it needs (and the
// project's runner fails any case that skips); on a tester's Windows machine
// a case without it ends as not applicable, and the bundle's report names it
// with the sentence.
//   TOLLIMER_NEEDS(WithoutGbkCodePage());
#define TOLLIMER_NEEDS(missing)                                                                  \
  if (const std::optional<std::string> tollimer_missing = (missing); !tollimer_missing) {       \
  } else                                                                                         \
    GTEST_SKIP() << "not applicable: " << *tollimer_missing
// GBK texts are the program's texts only where the system's ANSI code page
// is 936, as on the Chinese systems that it is made for.
std::optional<std::string> WithoutGbkCodePage();
// The fixed layout's sizes (fonts, the cursor, the edit box's line, the
// pixels read back from a window) are those of 96 DPI. Windows gives 96 DPI
// to a program that declares no DPI awareness (as the tests and the program
// do not) at every display scale, and stretches what it drew; a system that
// gives it the display's DPI instead (Wine 8, or Windows 7's XP-style
// scaling) makes everything larger.
std::optional<std::string> WithoutSizesOf96Dpi();
// The addresses of a URL scheme go to a recorder of the tests (registered
// in the user's classes) only when the system has no program of the user's
// choice for them: on Windows 8 and later the user's choice of browser comes
// first, and no test may open a page in it. The command must also fit in
// what the shell reads of it.
std::optional<std::string> WithoutStandInFor(const wchar_t* scheme);
// The command that the system runs for a scheme's addresses (empty when it
// has none), and whether a command starts one of the tests' own programs.
std::wstring SchemeCommand(const wchar_t* scheme);
bool IsStandIn(std::wstring command);

// No case waits without end behind a dialog box that it did not open: a
// box of this process that stays up for kStrayBoxSeconds (a case that opens
// one reads and closes it at once) is named in the failures of the case
// that runs, and closed, so that the case goes on to its own time-out. Such
// a box can hold the case's thread inside a call that it made, as Wine's
// "no program for this address" box does inside the browser's navigation.
// The watch runs on a thread of its own for the life of the object
// (ui_test_main.cpp keeps one for the whole run).
inline constexpr int kStrayBoxSeconds = 10;
class StrayBoxWatch {
 public:
  StrayBoxWatch();
  ~StrayBoxWatch();
  StrayBoxWatch(const StrayBoxWatch&) = delete;
  StrayBoxWatch& operator=(const StrayBoxWatch&) = delete;

  // The boxes closed so far, in order ("#32770 "caption" "text"").
  static std::vector<std::string> Closed();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What stands on the screen, to say why something that another program
// should have done did not happen: the visible top-level windows of this
// process, those of other processes that were not there when the object was
// made (a browser's, a prompt's) with their program, and the boxes that the
// stray-box watch closed meanwhile; each with its class and its texts.
class ScreenSince {
 public:
  ScreenSince();
  std::string Describe() const;

 private:
  std::vector<HWND> before_;
  std::size_t closedBefore_;
};

// A program that a case starts, with its arguments (each quoted); ended when
// the object goes, if it has not ended by itself by then.
class ChildProcess {
 public:
  explicit ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }
  // The exit code, or STILL_ACTIVE when the process has not ended in time.
  DWORD WaitForExit(DWORD milliseconds = 20000) const;

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// The visible top-level windows of a process.
std::vector<HWND> VisibleWindowsOf(DWORD process);
// Waits up to 20 s for the first visible window of the class; every other
// visible window of the process seen meanwhile goes into others.
HWND WaitForWindow(const ChildProcess& child, const wchar_t* className, std::vector<std::wstring>* others = nullptr);

// A window of another program at a place of the screen (other_program.exe,
// beside the test programs), shown without taking the activation; the
// program ends when the object goes.
class OtherProgramWindow {
 public:
  explicit OtherProgramWindow(const RECT& place);
  ~OtherProgramWindow();
  OtherProgramWindow(const OtherProgramWindow&) = delete;
  OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

  HWND hwnd() const { return window_; }

 private:
  ChildProcess program_;
  HWND window_ = nullptr;
};

// The form with the real browser control and counting handlers, shown, its
// start-up messages processed; destroyed with the fixture.
class FormFixture {
 public:
  explicit FormFixture(FormHandlers handlers = {}, const CLSID* browserClass = nullptr);
  ~FormFixture();
  MainWindow& form() { return *form_; }
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return test::PumpUntil(form_.get(), done, limit);
  }
  void Pump(std::chrono::milliseconds time) { test::Pump(form_.get(), time); }

 private:
  std::unique_ptr<MainWindow> form_;
};

}  // namespace tollimer::test
