#include "main_window.h"

#include <utility>

#include "resource.h"
#include "settings.h"

namespace tollimer {

// One row of the form's table of controls.
struct ControlPlace {
  int left, top, width, height;  // in the client area, unscaled
};
struct FormControl {
  ControlPlace place;
  bool visible;
  bool tabStop;
  const wchar_t* atStart;  // the text at start
};

namespace {

constexpr wchar_t kClassName[] = L"TollimerMainWindow";
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

constexpr LinkSettings kMakerSite{settings::kMakerSiteAddress, RGB(0, 0, 255), RGB(128, 0, 0), RGB(255, 128, 192)};
constexpr LinkSettings kAuthorChat{settings::kAuthorChatAddress, RGB(255, 0, 0), RGB(88, 48, 224), RGB(96, 96, 96)};
constexpr LinkSettings kGroupJoin{settings::kGroupJoinAddress, RGB(0, 255, 0), RGB(0, 136, 255), RGB(51, 153, 255)};
constexpr COLORREF kNicknameColour = RGB(144, 0, 255);

constexpr bool kShown = true, kHidden = false, kTabStop = true, kNoTabStop = false;

// The form's table of controls, from the top of the z-order to the bottom.
struct FormControls {
  FormControl 超级链接框3, 超级链接框2, 超级链接框1, 透明标签1, 超文本浏览框1, 图片框1, 编辑框1, 按钮1;
};
// clang-format off
constexpr FormControls kForm{
    //                    left  top  width height  visible  tab stop    at start
    /* 超级链接框3   */ {{304,  216,   64,   24},  kShown,  kNoTabStop, L"我要加群"},
    /* 超级链接框2   */ {{296,  184,   80,   24},  kShown,  kNoTabStop, L"添加作者"},
    /* 超级链接框1   */ {{296,  248,   80,   24},  kShown,  kNoTabStop, L"Skellaby"},
    /* 透明标签1     */ {{ 56,  184,  248,   32},  kShown,  kNoTabStop, L""},
    /* 超文本浏览框1 */ {{288,   32,   56,   40},  kHidden, kTabStop,   L""},
    /* 图片框1       */ {{136,   80,   96,   88},  kShown,  kNoTabStop, L""},
    /* 编辑框1       */ {{128,  224,  112,   24},  kShown,  kTabStop,   L""},
    /* 按钮1         */ {{152,  248,   64,   32},  kShown,  kTabStop,   L"添加"},
};
// clang-format on

// How a control of the table is created: hidden (it is shown once all are
// in place), a child that clips its siblings, with the kind's own styles.
CreationArgs ArgsFor(HWND form, const FormControl& control, int id, DWORD style, DWORD exStyle = 0) {
  const ControlPlace& place = control.place;
  return {form,
          place.left,
          place.top,
          place.width,
          place.height,
          control.atStart,
          WS_CHILD | WS_CLIPSIBLINGS | (control.tabStop ? WS_TABSTOP : 0) | style,
          exStyle,
          id};
}

// GetKeyState sets the top bit of its result for a key that is down, which makes the value
// negative. It gives the state as of the message last taken from the queue, not the key's state at
// this instant.
bool Held(int key) { return GetKeyState(key) < 0; }

// The key state of a mouse message as the link box event reports it.
std::uint32_t LinkKeyState(WPARAM mouseKeys) {
  // A mouse message carries Ctrl and Shift but not Alt, so Alt is asked for separately. Ctrl and
  // Alt together give 1 + 4 = 5.
  return ((mouseKeys & MK_CONTROL) ? 1u : 0u) | ((mouseKeys & MK_SHIFT) ? 2u : 0u) | (Held(VK_MENU) ? 4u : 0u);
}

}  // namespace

std::unique_ptr<MainWindow> MainWindow::Create(const CLSID& browserClass, FormHandlers handlers) {
  auto window = std::make_unique<MainWindow>(std::move(handlers));
  // On failure the unique_ptr destroys the half-built form and with it any controls already made;
  // started_ is still false, so no quit message is posted.
  if (!window->Build(browserClass)) return nullptr;
  return window;
}

MainWindow::MainWindow(FormHandlers handlers)
    : 透明标签1_(kNicknameColour),
      超级链接框1_(kMakerSite),
      超级链接框2_(kAuthorChat),
      超级链接框3_(kGroupJoin),
      handlers_(std::move(handlers)) {}

MainWindow::~MainWindow() {
  // Destroyed here, while every control object still lives, so that each of
  // them sees its window go.
  if (hwnd()) DestroyWindow(hwnd());
}

bool MainWindow::Build(const CLSID& browserClass) {
  // The program's icon at the system's sizes for the large and the small icon.
  const auto icon = [](int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TOLLIMER_ICON), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
  };
  WNDCLASSEXW windowClass{};
  windowClass.hIcon = icon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = icon(SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index + 1 stands for that colour, read at each painting.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kClassName;

  // Centred on the primary screen; the divisions truncate toward zero.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  if (!RegisterOwnClass(windowClass) ||
      !CreateOwn(kClassName, {nullptr, left, top, kWidth, kHeight, L"Tollimer", kWindowStyle, 0, 0})) {
    return false;
  }
  RECT outer;
  GetWindowRect(hwnd(), &outer);
  if (outer.right - outer.left != kWidth || outer.bottom - outer.top != kHeight) {
    SetWindowPos(hwnd(), nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  if (!CreateControls(browserClass)) return false;
  ArrangeZOrder();
  for (const auto& [control, row] : Controls()) {
    if (row->visible) ShowWindow(control, SW_SHOWNA);
  }
  started_ = true;
  return true;
}

std::array<std::pair<HWND, const FormControl*>, 8> MainWindow::Controls() const {
  return {{{超级链接框3_.hwnd(), &kForm.超级链接框3},
           {超级链接框2_.hwnd(), &kForm.超级链接框2},
           {超级链接框1_.hwnd(), &kForm.超级链接框1},
           {透明标签1_.hwnd(), &kForm.透明标签1},
           {超文本浏览框1_->hwnd(), &kForm.超文本浏览框1},
           {图片框1_.hwnd(), &kForm.图片框1},
           {编辑框1_.hwnd(), &kForm.编辑框1},
           {按钮1_.hwnd(), &kForm.按钮1}}};
}

bool MainWindow::CreateControls(const CLSID& browserClass) {
  // From the bottom of the z-order to its top.
  const HWND form = hwnd();
  if (!按钮1_.Create(ArgsFor(form, kForm.按钮1, 1, BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE)) ||
      !编辑框1_.Create(ArgsFor(form, kForm.编辑框1, 2, ES_AUTOHSCROLL | ES_CENTER, WS_EX_CLIENTEDGE)) ||
      !图片框1_.Create(ArgsFor(form, kForm.图片框1, 3, 0))) {
    return false;
  }
  超文本浏览框1_ = HtmlViewer::Create(ArgsFor(form, kForm.超文本浏览框1, 4, 0), browserClass);
  return 超文本浏览框1_ && 透明标签1_.Create(ArgsFor(form, kForm.透明标签1, 5, 0, WS_EX_TRANSPARENT)) &&
         超级链接框1_.Create(ArgsFor(form, kForm.超级链接框1, 6, 0)) &&
         超级链接框2_.Create(ArgsFor(form, kForm.超级链接框2, 7, 0)) &&
         超级链接框3_.Create(ArgsFor(form, kForm.超级链接框3, 8, 0));
}

void MainWindow::ArrangeZOrder() {
  HWND above = HWND_TOP;
  for (const auto& [control, row] : Controls()) {
    SetWindowPos(control, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = control;
  }
}

void MainWindow::Show() { ShowWindow(hwnd(), SW_SHOW); }

void MainWindow::ProcessMessage(MSG& message) {
  // A message taken by PreTranslate is not translated either, so Tab and Esc produce no character
  // for the edit box.
  if (!PreTranslate(message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KeepFocusOnAControl();
}

bool MainWindow::CanHoldFocus(HWND window) const {
  // GetFocus gives null when no window of this thread has the focus; the first test rejects that.
  return window && (window == 按钮1_.hwnd() || window == 编辑框1_.hwnd());
}

void MainWindow::KeepFocusOnAControl() {
  // The dispatch just before may have destroyed the form, which leaves hwnd() null.
  if (!started_ || !hwnd()) return;
  const HWND focus = GetFocus();
  if (CanHoldFocus(focus)) {
    // A focus that is null or elsewhere is left alone; only the browser box, or a window at any
    // depth inside it, loses it again.
    lastFocus_ = focus;
  } else if (focus && (focus == 超文本浏览框1_->hwnd() || IsChild(超文本浏览框1_->hwnd(), focus))) {
    SetFocus(lastFocus_ ? lastFocus_ : 按钮1_.hwnd());
  }
}

bool MainWindow::PreTranslate(const MSG& message) {
  if (!started_ || !hwnd() || (message.hwnd != hwnd() && !IsChild(hwnd(), message.hwnd))) return false;
  if (message.message == WM_LBUTTONDOWN && message.hwnd == 超级链接框2_.hwnd()) {
    handlers_.authorLinkPressed(*this, LOWORD(message.lParam), HIWORD(message.lParam), LinkKeyState(message.wParam));
    return false;  // the handler returns no value: the press goes on to the link box
  }
  // Only plain key presses, with Shift only where it counts (Shift+Tab).
  if (message.message != WM_KEYDOWN || Held(VK_CONTROL) || Held(VK_MENU)) return false;
  switch (message.wParam) {
    case VK_ESCAPE:
      if (Held(VK_SHIFT)) return false;
      SendMessageW(hwnd(), WM_CLOSE, 0, 0);
      return true;
    case VK_TAB:
      MoveFocus(Held(VK_SHIFT));
      // The keyboard moves the focus: from now on the controls show where it
      // is, as the dialog manager has them do. Windows hides the focus
      // rectangle of a window started with the mouse until then.
      SendMessageW(hwnd(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
      return true;
  }
  return false;
}

void MainWindow::MoveFocus(bool backwards) {
  HWND stops[3];
  std::size_t count = 0;
  for (HWND control : {按钮1_.hwnd(), 编辑框1_.hwnd(), 超文本浏览框1_->hwnd()}) {
    if (IsWindowVisible(control) && IsWindowEnabled(control) && (GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP)) {
      stops[count++] = control;
    }
  }
  // Also protects the count - 1 and the modulo below from a count of zero.
  if (count == 0) return;
  const HWND focus = GetFocus();
  std::size_t next = backwards ? count - 1 : 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (stops[i] == focus || IsChild(stops[i], focus)) {
      // Going back adds count - 1 because i is unsigned and 0 - 1 would wrap round. With two
      // stops, Shift+Tab on the first gives (0 + 1) % 2 = 1, the last. If no stop has the focus,
      // next keeps its starting value: the first stop, or the last when going backwards.
      next = (i + (backwards ? count - 1 : 1)) % count;
      break;
    }
  }
  SetFocus(stops[next]);
}

void MainWindow::PassFocusOn() {
  const HWND remembered = focusAtDeactivation_;
  // IsChild drops a remembered handle that is no longer a control of this form.
  SetFocus(remembered && IsChild(hwnd(), remembered) ? remembered : 按钮1_.hwnd());
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (started_) {
        const HWND from = reinterpret_cast<HWND>(lParam);
        if (from == 编辑框1_.hwnd() && HIWORD(wParam) == EN_CHANGE) handlers_.numberChanged(*this);
        if (from == 按钮1_.hwnd() && HIWORD(wParam) == BN_CLICKED) handlers_.addClicked(*this);
      }
      return 0;
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lParam) == 编辑框1_.hwnd()) {
        return reinterpret_cast<LRESULT>(编辑框1_.Colours(reinterpret_cast<HDC>(wParam)));
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        // Default still runs after this. On activation it gives the focus to the form itself, and
        // the WM_SETFOCUS that follows leads to PassFocusOn.
        focusAtDeactivation_ = CanHoldFocus(focus) ? focus : lastFocus_;
      }
      break;
    case WM_SETFOCUS:
      PassFocusOn();
      return 0;
    case WM_DESTROY:
      // A window that never started had no event loop to end.
      if (started_) PostQuitMessage(0);
      return 0;
  }
  return Default(message, wParam, lParam);
}

}  // namespace tollimer
