#include "hyper_linker.h"

#include <shellapi.h>
#include <windowsx.h>

#include <optional>
#include <string>

#include "open_command.h"
#include "registered_text.h"
#include "resource.h"

namespace tollimer {

namespace {

constexpr wchar_t kClassName[] = L"TollimerHyperLinker";

// A registry key opened for reading its values, closed when it goes.
class ReadableKey {
 public:
  ReadableKey(HKEY parent, const char* path) {
    if (RegOpenKeyExA(parent, path, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~ReadableKey() {
    if (key_) RegCloseKey(key_);
  }
  ReadableKey(const ReadableKey&) = delete;
  ReadableKey& operator=(const ReadableKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The default value of a key under HKEY_CLASSES_ROOT, when it is a text that
// fits in kRegisteredTextSize bytes with its terminator; environment
// variables in a REG_EXPAND_SZ value are expanded, as the shell does, within
// the same room.
std::optional<Text> ReadClassesDefault(const Text& path) {
  const ReadableKey key(HKEY_CLASSES_ROOT, path.c_str());
  if (!key.get()) return std::nullopt;
  char value[kRegisteredTextSize];
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  const std::optional<Text> text = RegisteredText(value, size);
  if (!text || type == REG_SZ) return text;
  return ExpandRegisteredText(*text, [](const char* variables, char* expanded, std::uint32_t room) {
    return static_cast<std::uint32_t>(ExpandEnvironmentStringsA(variables, expanded, room));
  });
}

// Runs the command that the system has for web pages (the open command of
// the file type of .htm) with the target in place of its argument.
bool RunWebPageCommand(const Text& target, int show) {
  const std::optional<Text> pageType = ReadClassesDefault(".htm");
  if (!pageType || pageType->empty()) return false;
  const std::optional<Text> registered = ReadClassesDefault(TextConcat({*pageType, "\\shell\\open\\command"}));
  if (!registered) return false;
  // Nothing when the command line would not fit its buffer: a cut-off
  // command line must never run.
  const std::optional<Text> command = ComposeOpenCommand(*registered, target);
  return command && WinExec(command->c_str(), static_cast<UINT>(show)) > 32;
}

}  // namespace

bool HyperLinker::Create(const CreationArgs& args) {
  WNDCLASSEXW windowClass{};
  windowClass.style = CS_DBLCLKS;  // the second press of a double-click is no press
  windowClass.hCursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TOLLIMER_HAND_CURSOR));
  windowClass.lpszClassName = kClassName;  // no background brush: Paint fills the box
  return RegisterOwnClass(windowClass) && CreateOwn(kClassName, args);
}

void HyperLinker::Paint(HDC dc, const RECT& area) {
  if (IsRectEmpty(&area)) return;
  const COLORREF background =
      settings_.backgroundColour == LinkSettings::kButtonFace ? GetSysColor(COLOR_BTNFACE) : settings_.backgroundColour;
  SetBkColor(dc, background);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);  // fills area with the background colour

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, hover_ ? settings_.hoverColour : visited_ ? settings_.visitedColour : settings_.normalColour);
  SelectObject(dc, DefaultGuiFont());
  const std::wstring caption = WindowText(hwnd());
  RECT client;
  GetClientRect(hwnd(), &client);
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &client,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
}

bool HyperLinker::OpenLinkTarget(int show) {
  const Text target = settings_.address;
  if (target.empty()) return false;
  const auto shell = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, show));
  return shell > 32 || RunWebPageCommand(target, show);
}

void HyperLinker::OnMouseMove(POINT point) {
  if (!hover_) {
    hover_ = true;
    Repaint();
    HoldTheMouse();
    return;
  }
  RECT client;
  GetClientRect(hwnd(), &client);
  if (!PtInRect(&client, point)) {
    EndHover();
  } else if (GetCapture() != hwnd()) {
    // The capture went elsewhere meanwhile; without it the move that leaves
    // the box would never arrive here.
    HoldTheMouse();
  }
}

void HyperLinker::HoldTheMouse() {
  SetCapture(hwnd());
  // Windows sends the capture window the moves over another thread's windows
  // only while a button is down: with no button held, a move from the box
  // onto the desktop or another program never comes here. The leave
  // notification does (Wine also delivers the moves).
  TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, hwnd(), HOVER_DEFAULT};
  TrackMouseEvent(&leave);
}

void HyperLinker::EndHover() {
  hover_ = false;
  TRACKMOUSEEVENT cancel{sizeof cancel, TME_LEAVE | TME_CANCEL, hwnd(), HOVER_DEFAULT};
  TrackMouseEvent(&cancel);
  if (GetCapture() == hwnd()) ReleaseCapture();
  Repaint();
}

void HyperLinker::OnLeftButtonDown() {
  visited_ = OpenLinkTarget(SW_SHOW);
  // A failed press shows in the next painting, which the press does not ask for.
  if (visited_) Repaint();
}

void HyperLinker::Repaint() {
  InvalidateRect(hwnd(), nullptr, FALSE);
  UpdateWindow(hwnd());
}

LRESULT HyperLinker::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (RoutePaint(message, wParam, lParam, [this](HDC dc, const RECT& area, bool) { Paint(dc, area); })) return 0;
  switch (message) {
    case WM_MOUSEMOVE:
      // Signed: while the box holds the capture, points left of and above it
      // are negative.
      OnMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_MOUSELEAVE:
      // A late notice of a hover that a move outside has already ended
      // changes nothing.
      if (hover_) EndHover();
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown();
      return 0;
  }
  return Default(message, wParam, lParam);
}

}  // namespace tollimer
