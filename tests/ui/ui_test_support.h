// Helpers of the user-interface tests: pumping the thread's messages the way
// the event loop does, input through the system's input queue as a user
// makes it, and reading a message box while it is up.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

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

// A Unix path as Wine's Z: drive shows it.
std::wstring WindowsPath(const char* unixPath);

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
