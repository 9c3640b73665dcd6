// The main window with the real browser control and counting handlers: its
// geometry and settings, focus and keys, and when its three events fire.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "registry_changes.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

// What the form's events delivered, in order.
struct Calls {
  int numberChanged = 0;
  int addClicked = 0;
  std::vector<std::string> sequence;
};

FormHandlers Counting(Calls& calls) {
  FormHandlers handlers;
  handlers.numberChanged = [&calls](MainWindow&) { ++calls.numberChanged; };
  handlers.addClicked = [&calls](MainWindow&) { ++calls.addClicked; };
  handlers.authorLinkPressed = [&calls](MainWindow&, std::uint16_t x, std::uint16_t y, std::uint32_t keys) {
    calls.sequence.push_back("handler " + std::to_string(x) + "," + std::to_string(y) + " keys " +
                             std::to_string(keys));
  };
  return handlers;
}

RECT PlaceInClient(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

LONG_PTR Style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }
LONG_PTR ExStyle(HWND window) { return GetWindowLongPtrW(window, GWL_EXSTYLE); }

class FormTest : public ::testing::Test {
 protected:
  Calls calls_;
  FormFixture fixture_{Counting(calls_)};
  MainWindow& form_ = fixture_.form();
};

TEST_F(FormTest, OpensCentredWithItsFixedOuterSize) {
  RECT outer;
  GetWindowRect(form_.hwnd(), &outer);
  // Centred on the primary screen, the halves cut toward zero: 322, 230 on
  // a screen of 1024 x 768.
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 380) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 308) / 2);
  EXPECT_EQ(outer.right - outer.left, 380);
  EXPECT_EQ(outer.bottom - outer.top, 308);
  EXPECT_TRUE(IsWindowVisible(form_.hwnd()));
  EXPECT_EQ(GetForegroundWindow(), form_.hwnd());
}

TEST_F(FormTest, WindowSettings) {
  const HWND window = form_.hwnd();
  EXPECT_EQ(WindowText(window), L"Tollimer");
  const LONG_PTR styles =
      WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN | WS_POPUP | WS_CHILD;
  EXPECT_EQ(Style(window) & styles, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN);
  // The system adds WS_EX_WINDOWEDGE to every window with a dialog frame.
  EXPECT_EQ(ExStyle(window) & ~WS_EX_WINDOWEDGE, 0);
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
  EXPECT_NE(GetClassLongPtrW(window, GCLP_HICONSM), 0);
}

struct Placement {
  const char* name;
  HWND (*control)(MainWindow&);
  RECT place;
  bool visible;
  bool tabStop;
};

// The form's controls from the top of the z-order to the bottom.
const Placement kPlacements[] = {
    {"超级链接框3", [](MainWindow& f) { return f.超级链接框3().hwnd(); }, {304, 216, 368, 240}, true, false},
    {"超级链接框2", [](MainWindow& f) { return f.超级链接框2().hwnd(); }, {296, 184, 376, 208}, true, false},
    {"超级链接框1", [](MainWindow& f) { return f.超级链接框1().hwnd(); }, {296, 248, 376, 272}, true, false},
    {"透明标签1", [](MainWindow& f) { return f.透明标签1().hwnd(); }, {56, 184, 304, 216}, true, false},
    {"超文本浏览框1", [](MainWindow& f) { return f.超文本浏览框1().hwnd(); }, {288, 32, 344, 72}, false, true},
    {"图片框1", [](MainWindow& f) { return f.图片框1().hwnd(); }, {136, 80, 232, 168}, true, false},
    {"编辑框1", [](MainWindow& f) { return f.编辑框1().hwnd(); }, {128, 224, 240, 248}, true, true},
    {"按钮1", [](MainWindow& f) { return f.按钮1().hwnd(); }, {152, 248, 216, 280}, true, true},
};

TEST_F(FormTest, ControlsSitAtTheirPlacesInTheirZOrder) {
  HWND child = GetWindow(form_.hwnd(), GW_CHILD);
  for (const Placement& expected : kPlacements) {
    SCOPED_TRACE(expected.name);
    const HWND control = expected.control(form_);
    EXPECT_EQ(child, control) << "z-order";
    const RECT place = PlaceInClient(control);
    EXPECT_EQ(place.left, expected.place.left);
    EXPECT_EQ(place.top, expected.place.top);
    EXPECT_EQ(place.right, expected.place.right);
    EXPECT_EQ(place.bottom, expected.place.bottom);
    EXPECT_EQ(IsWindowVisible(control) != FALSE, expected.visible);
    EXPECT_EQ((Style(control) & WS_TABSTOP) != 0, expected.tabStop);
    EXPECT_EQ(Style(control) & (WS_CHILD | WS_CLIPSIBLINGS | WS_DISABLED), WS_CHILD | WS_CLIPSIBLINGS);
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "a child window that is not one of the eight controls";
}

TEST_F(FormTest, ControlSettings) {
  const HWND edit = form_.编辑框1().hwnd();
  EXPECT_EQ(Style(edit) & (ES_MULTILINE | ES_CENTER | ES_RIGHT | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_NUMBER |
                           ES_PASSWORD | ES_READONLY | ES_UPPERCASE | ES_LOWERCASE | WS_BORDER),
            ES_CENTER | ES_AUTOHSCROLL);
  EXPECT_EQ(ExStyle(edit) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
  EXPECT_GE(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  EXPECT_EQ(WindowText(edit), L"");

  const HWND button = form_.按钮1().hwnd();
  EXPECT_EQ(Style(button) & (BS_TYPEMASK | BS_CENTER | BS_VCENTER | BS_MULTILINE | BS_BITMAP | BS_ICON),
            BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE);
  EXPECT_EQ(WindowText(button), L"添加");

  EXPECT_EQ(ExStyle(form_.透明标签1().hwnd()) & WS_EX_TRANSPARENT, WS_EX_TRANSPARENT);
  EXPECT_EQ(WindowText(form_.透明标签1().hwnd()), L"");
  EXPECT_EQ(WindowText(form_.超级链接框1().hwnd()), L"Skellaby");
  EXPECT_EQ(WindowText(form_.超级链接框2().hwnd()), L"添加作者");
  EXPECT_EQ(WindowText(form_.超级链接框3().hwnd()), L"我要加群");
  for (HWND control : {edit, button}) {
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
  }
}

TEST_F(FormTest, EditBoxCentresItsTextLineVertically) {
  // The 24-pixel box holds its font's line at 96 DPI's sizes.
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  const HWND edit = form_.编辑框1().hwnd();
  HDC dc = GetDC(edit);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE letter;
  GetTextExtentPoint32W(dc, L"W", 1, &letter);
  SelectObject(dc, previous);
  ReleaseDC(edit, dc);

  RECT window, client;
  GetWindowRect(edit, &window);
  GetClientRect(edit, &client);
  POINT clientTop{0, 0};
  ClientToScreen(edit, &clientTop);
  const int edge = GetSystemMetrics(SM_CYEDGE);
  const int inner = (window.bottom - window.top) - 2 * edge;
  EXPECT_EQ(client.bottom, letter.cy);
  EXPECT_EQ(clientTop.y - window.top - edge, (inner - letter.cy) / 2);

  // A click in the band above the line is a click on the frame: the caret
  // stays at the end instead of going to the click.
  SetWindowTextW(edit, L"123456");
  SendMessageW(edit, EM_SETSEL, 6, 6);
  ClickAt({window.left + 12, window.top + edge});
  fixture_.Pump(200ms);
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 6u);
  // The same click on the line itself does move it.
  ClickAt({window.left + 12, clientTop.y + letter.cy / 2});
  fixture_.PumpUntil([&] {
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start != 6;
  });
  EXPECT_LT(start, 6u);
}

// While the window is being built, every message that a control other than
// the edit box gets (creation, z-order, showing) first writes the edit box,
// so that its text really changes at each step of the building.
struct BuildingWrites {
  HHOOK hook = nullptr;
  int writes = 0;
  bool writing = false;
};
thread_local BuildingWrites* g_building = nullptr;

LRESULT CALLBACK WriteEditBoxMeanwhile(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  const HWND form = code == HC_ACTION ? GetParent(sent->hwnd) : nullptr;
  const HWND edit = form ? FindWindowExW(form, nullptr, L"Edit", nullptr) : nullptr;
  if (g_building && !g_building->writing && edit && sent->hwnd != edit) {
    g_building->writing = true;
    const std::wstring text = std::to_wstring(10000 + ++g_building->writes);
    SetWindowTextW(edit, text.c_str());
    g_building->writing = false;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(FormBuildingTest, NoEventReachesAHandlerWhileTheWindowIsBuilt) {
  FakeBrowserClass browser;
  Calls calls;
  BuildingWrites building;
  g_building = &building;
  building.hook = SetWindowsHookExW(WH_CALLWNDPROC, WriteEditBoxMeanwhile, nullptr, GetCurrentThreadId());
  ASSERT_NE(building.hook, nullptr);
  std::unique_ptr<MainWindow> form = MainWindow::Create(kFakeBrowser, Counting(calls));
  UnhookWindowsHookEx(building.hook);
  g_building = nullptr;
  ASSERT_NE(form, nullptr);

  // The edit box was written at the creation of each later control and more.
  EXPECT_GE(building.writes, 6);
  EXPECT_EQ(form->编辑框1().Content(), Text(std::to_string(10000 + building.writes).c_str()));
  EXPECT_EQ(calls.numberChanged, 0);
  EXPECT_EQ(calls.addClicked, 0);
  EXPECT_TRUE(calls.sequence.empty());

  // Once built, the same write is an event.
  form->Show();
  SetWindowTextW(form->编辑框1().hwnd(), L"54321");
  EXPECT_EQ(calls.numberChanged, 1);
  form.reset();
  Pump(nullptr, 20ms);  // takes the end's WM_QUIT out of the queue
}

TEST_F(FormTest, ButtonHasTheFocusAtStartSoTypedDigitsGoNowhere) {
  EXPECT_EQ(GetFocus(), form_.按钮1().hwnd());
  TypeKeys("12345");
  fixture_.Pump(200ms);
  EXPECT_EQ(form_.编辑框1().Content(), Text());
  EXPECT_EQ(calls_.numberChanged, 0);
  EXPECT_EQ(calls_.addClicked, 0);
}

TEST_F(FormTest, TabAndShiftTabAlternateBetweenButtonAndEditBox) {
  const HWND button = form_.按钮1().hwnd();
  const HWND edit = form_.编辑框1().hwnd();
  const struct {
    bool shift;
    HWND expected;
  } steps[] = {{false, edit}, {false, button}, {true, edit}, {true, button}, {true, edit}, {false, button}};
  for (const auto& step : steps) {
    if (step.shift) {
      PressKey(VK_TAB, {VK_SHIFT});
    } else {
      PressKey(VK_TAB);
    }
    EXPECT_TRUE(fixture_.PumpUntil([&] { return GetFocus() == step.expected; }))
        << (step.shift ? "Shift+Tab" : "Tab") << " ended on " << GetFocus();
  }
  // The window took the keys: neither control saw a Tab character.
  EXPECT_EQ(form_.编辑框1().Content(), Text());
}

// A bitmap file of 2 x 2 pixels, 24 bits each, so that the picture box has a
// picture to draw beside its background.
Bytes TinyBitmapFile() {
  std::vector<std::uint8_t> file(54 + 2 * 8, 0x80);
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<std::uint32_t>(file.size()), 4);
  put(6, 0, 4);
  put(10, 54, 4);
  put(14, 40, 4);  // BITMAPINFOHEADER
  put(18, 2, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(30, 0, 4);  // BI_RGB
  put(34, 16, 4);
  for (std::size_t at = 38; at < 54; ++at) file[at] = 0;
  return Bytes(file.begin(), file.end());
}

// What a paint may change in a device context.
struct DcState {
  HGDIOBJ font, brush, pen;
  COLORREF text, background;
  int backgroundMode;
  POINT origin;
  RECT clipBox;
  bool clipped;

  static DcState Of(HDC dc) {
    DcState state{GetCurrentObject(dc, OBJ_FONT), GetCurrentObject(dc, OBJ_BRUSH), GetCurrentObject(dc, OBJ_PEN),
                  GetTextColor(dc), GetBkColor(dc), GetBkMode(dc), {}, {}, false};
    GetWindowOrgEx(dc, &state.origin);
    GetClipBox(dc, &state.clipBox);
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    state.clipped = GetClipRgn(dc, region) == 1;
    DeleteObject(region);
    return state;
  }
  std::string Text() const {
    return "font " + std::to_string(reinterpret_cast<std::uintptr_t>(font)) + ", brush " +
           std::to_string(reinterpret_cast<std::uintptr_t>(brush)) + ", pen " +
           std::to_string(reinterpret_cast<std::uintptr_t>(pen)) + ", text " + std::to_string(text) +
           ", background " + std::to_string(background) + " mode " + std::to_string(backgroundMode) +
           ", origin " + std::to_string(origin.x) + "," + std::to_string(origin.y) + ", clip " +
           std::to_string(clipBox.left) + "," + std::to_string(clipBox.top) + "," + std::to_string(clipBox.right) +
           "," + std::to_string(clipBox.bottom) + (clipped ? " (region)" : "");
  }
};

// Whoever asks a control to paint into a device context of theirs
// (WM_PRINTCLIENT) gets it back as they gave it, whatever the control
// selects, sets or clips while it paints.
TEST_F(FormTest, PrintingAControlLeavesTheDeviceContextAsItWas) {
  form_.图片框1().SetPicture(TinyBitmapFile());
  ASSERT_TRUE(form_.图片框1().HasPicture());
  form_.透明标签1().SetCaption("Nick");
  const struct {
    const char* name;
    HWND control;
  } controls[] = {{"图片框1", form_.图片框1().hwnd()},
                  {"透明标签1", form_.透明标签1().hwnd()},
                  {"超级链接框1", form_.超级链接框1().hwnd()}};
  const HDC screen = GetDC(nullptr);
  const HDC dc = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 300);
  ReleaseDC(nullptr, screen);
  const HGDIOBJ originalBitmap = SelectObject(dc, bitmap);
  const HGDIOBJ originalFont = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  const HGDIOBJ originalBrush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  SetBkMode(dc, OPAQUE);
  SetWindowOrgEx(dc, 3, 4, nullptr);
  IntersectClipRect(dc, 0, 0, 350, 250);
  const DcState given = DcState::Of(dc);
  for (const auto& control : controls) {
    for (const UINT flags : {PRF_CLIENT, PRF_CLIENT | PRF_ERASEBKGND}) {
      SCOPED_TRACE(::testing::Message() << control.name << (flags & PRF_ERASEBKGND ? " with its background" : ""));
      SendMessageW(control.control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
      EXPECT_EQ(DcState::Of(dc).Text(), given.Text());
    }
  }
  SelectObject(dc, originalFont);
  SelectObject(dc, originalBrush);
  SelectObject(dc, originalBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// The changes of keyboard cues that reach a window, as its wParam values.
LRESULT CALLBACK RecordUiStateChanges(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR changes) {
  if (message == WM_CHANGEUISTATE) reinterpret_cast<std::vector<WPARAM>*>(changes)->push_back(wParam);
  return DefSubclassProc(window, message, wParam, lParam);
}

// Windows hides the focus rectangle of a window started with the mouse
// until the keyboard is used; once Tab moves the focus, Space's target
// shows, as in a dialog box. Wine keeps no such state (it never hides a
// focus rectangle), so there the window's request to show the cues is what
// can be seen.
TEST_F(FormTest, TabShowsTheFocusRectangle) {
  const HWND button = form_.按钮1().hwnd();
  const HWND edit = form_.编辑框1().hwnd();
  const auto focusHidden = [](HWND control) { return (SendMessageW(control, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0; };
  // The cues hidden until the keyboard is used, as Windows has them by
  // default (a system set to show them always hides nothing), and hidden
  // now, as Windows starts a window that the mouse opened.
  const tollimer::testing::SystemParameter cuesHidden(tollimer::testing::SystemParameter::kKeyboardCues, FALSE);
  ASSERT_TRUE(cuesHidden.ok());
  SendMessageW(form_.hwnd(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  const bool systemHidesFocus = focusHidden(button);

  std::vector<WPARAM> changes;
  SetWindowSubclass(form_.hwnd(), RecordUiStateChanges, 1, reinterpret_cast<DWORD_PTR>(&changes));
  for (const HWND next : {edit, button}) {
    PressKey(VK_TAB);
    ASSERT_TRUE(fixture_.PumpUntil([&] { return GetFocus() == next; }));
    if (systemHidesFocus) {
      EXPECT_FALSE(focusHidden(button));
      EXPECT_FALSE(focusHidden(edit));
    }
  }
  RemoveWindowSubclass(form_.hwnd(), RecordUiStateChanges, 1);
  EXPECT_EQ(changes, std::vector<WPARAM>(2, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS))) << "one request to show the focus per Tab";
}

TEST_F(FormTest, FocusReturnsToTheControlThatHadItBeforeDeactivation) {
  const HWND edit = form_.编辑框1().hwnd();
  const HWND other = CreateWindowExW(0, L"STATIC", L"other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
  for (const HWND holder : {form_.按钮1().hwnd(), edit}) {
    SetFocus(holder);
    SetActiveWindow(other);
    ASSERT_TRUE(fixture_.PumpUntil([&] { return GetActiveWindow() == other; }));
    SetFocus(nullptr);
    SetActiveWindow(form_.hwnd());
    EXPECT_TRUE(fixture_.PumpUntil([&] { return GetFocus() == holder; })) << "focus on " << GetFocus();
  }
  DestroyWindow(other);
}

TEST_F(FormTest, EnterDoesNothing) {
  for (const HWND control : {form_.按钮1().hwnd(), form_.编辑框1().hwnd()}) {
    SetFocus(control);
    PressKey(VK_RETURN);
    fixture_.Pump(200ms);
    EXPECT_EQ(GetFocus(), control);
  }
  EXPECT_EQ(form_.编辑框1().Content(), Text());
  EXPECT_EQ(calls_.addClicked, 0);
  EXPECT_EQ(calls_.numberChanged, 0);
}

TEST_F(FormTest, SpaceOnTheButtonClicksIt) {
  PressKey(VK_SPACE);
  EXPECT_TRUE(fixture_.PumpUntil([&] { return calls_.addClicked == 1; }));
  fixture_.Pump(100ms);
  EXPECT_EQ(calls_.addClicked, 1);
}

TEST_F(FormTest, TextChangedOncePerTypedCharacterAndBackspace) {
  EXPECT_EQ(calls_.numberChanged, 0) << "raised during start-up";
  PressKey(VK_TAB);
  TypeKeys("12345");
  EXPECT_TRUE(fixture_.PumpUntil([&] { return form_.编辑框1().Content() == Text("12345"); }));
  fixture_.Pump(100ms);
  EXPECT_EQ(calls_.numberChanged, 5);
  PressKey(VK_BACK);
  EXPECT_TRUE(fixture_.PumpUntil([&] { return form_.编辑框1().Content() == Text("1234"); }));
  EXPECT_EQ(calls_.numberChanged, 6);
}

TEST_F(FormTest, TextChangedOncePerPaste) {
  const wchar_t digits[] = L"12345";
  ASSERT_TRUE(OpenClipboard(form_.hwnd()));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof digits);
  CopyMemory(GlobalLock(memory), digits, sizeof digits);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();

  PressKey(VK_TAB);
  PressKey('V', {VK_CONTROL});
  EXPECT_TRUE(fixture_.PumpUntil([&] { return form_.编辑框1().Content() == Text("12345"); }));
  fixture_.Pump(100ms);
  EXPECT_EQ(calls_.numberChanged, 1);
}

TEST_F(FormTest, EscClosesTheWindowAndEndsTheEventLoop) {
  for (const char* focus : {"button", "edit box"}) {
    SCOPED_TRACE(focus);
    FormFixture fixture;
    const HWND window = fixture.form().hwnd();
    if (std::string(focus) == "edit box") PressKey(VK_TAB);
    // With Ctrl or Shift it is not the window's key.
    PressKey(VK_ESCAPE, {VK_SHIFT});
    PressKey(VK_ESCAPE, {VK_CONTROL});
    fixture.Pump(200ms);
    EXPECT_TRUE(IsWindow(window));
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(fixture.PumpUntil([&] { return !IsWindow(window); }));
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
  }
}

// Records the presses that reach a link box's own window procedure.
LRESULT CALLBACK RecordPress(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR calls) {
  if (message == WM_LBUTTONDOWN) reinterpret_cast<Calls*>(calls)->sequence.push_back("box");
  return DefSubclassProc(window, message, wParam, lParam);
}

TEST_F(FormTest, AuthorLinkPressRunsTheHandlerFirstThenReachesTheBox) {
  // The boxes open their http pages: only where they reach the tests' recorder.
  TOLLIMER_NEEDS(WithoutStandInFor(L"http"));
  const HWND link = form_.超级链接框2().hwnd();
  SetWindowSubclass(link, RecordPress, 1, reinterpret_cast<DWORD_PTR>(&calls_));
  const struct {
    POINT inForm;  // client point of the main window
    std::initializer_list<WORD> held;
    const char* handler;
  } presses[] = {
      {{306, 196}, {}, "handler 10,12 keys 0"},
      {{300, 190}, {}, "handler 4,6 keys 0"},  // where the link box lies over the label
      {{306, 196}, {VK_CONTROL}, "handler 10,12 keys 1"},
      {{306, 196}, {VK_SHIFT}, "handler 10,12 keys 2"},
      // Alt after Ctrl: Alt alone (or with Shift) goes to the window's menu,
      // whose own loop would take the click.
      {{306, 196}, {VK_CONTROL, VK_MENU}, "handler 10,12 keys 5"},
      {{306, 196}, {VK_CONTROL, VK_SHIFT, VK_MENU}, "handler 10,12 keys 7"},
  };
  for (const auto& press : presses) {
    calls_.sequence.clear();
    ClickAt(OnScreen(form_.hwnd(), press.inForm.x, press.inForm.y), press.held);
    EXPECT_TRUE(fixture_.PumpUntil([&] { return calls_.sequence.size() >= 2; }));
    EXPECT_EQ(calls_.sequence, (std::vector<std::string>{press.handler, "box"}));
  }
  // Other link boxes have no handler.
  calls_.sequence.clear();
  ClickAt(OnScreen(form_.hwnd(), 330, 260));
  fixture_.Pump(200ms);
  EXPECT_TRUE(calls_.sequence.empty());
  RemoveWindowSubclass(link, RecordPress, 1);
}

}  // namespace
}  // namespace tollimer::test
