// The link boxes: their window class and cursor, their colours in the three
// states read back from the screen, hover tracking with the mouse capture,
// which presses open the target, and opening through the shell or through
// the command that the system has for web pages.
//
// Nothing here reaches a browser: recorder programs are registered for this
// user for the targets' schemes (also for http, for the form's own targets)
// and as the open command of the .htm file type, and every registration is
// put back when its test ends (see no_browser.cpp for where the system's
// choice of browser comes first).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes_value.h"
#include "client_pixels.h"
#include "resource.h"
#include "settings.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

constexpr DWORD kChildShown = WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// A file that the recorders append to, one line per start.
class Log {
 public:
  explicit Log(const wchar_t* name) : path_(StandInFile(name)) { DeleteFileW(path_.c_str()); }
  ~Log() { DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }
  std::vector<std::string> Lines() const { return FileLines(path_); }

 private:
  std::wstring path_;
};

// Mouse input through the system's input queue, at a point of the screen:
// a move there, then the button events in order.
void MouseAt(POINT screen, std::initializer_list<DWORD> buttons = {}) {
  std::vector<INPUT> inputs;
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(screen.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  input.mi.dy = MulDiv(screen.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs.push_back(input);
  for (DWORD button : buttons) {
    input.mi.dwFlags = button | MOUSEEVENTF_ABSOLUTE;
    inputs.push_back(input);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

POINT Centre(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return OnScreen(window, client.right / 2, client.bottom / 2);
}

// Which of a box's colours its caption shows in these pixels: a name when
// the text has pixels of exactly that colour and of no other colour of the
// box, else "none" or "mixed". The edges must show the button face.
struct LinkColours {
  COLORREF normal;
  COLORREF visited;
  COLORREF hover;
};

std::string CaptionColour(const ClientPixels& pixels, const LinkColours& colours) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The right edge of a box may lie outside the form's client area.
  const int middle = pixels.width / 2, bottom = pixels.height - 1;
  for (COLORREF behind : {pixels.At(0, 0), pixels.At(0, bottom), pixels.At(middle, 0), pixels.At(middle, bottom)}) {
    if (behind != face) return "no button face behind";
  }
  const std::pair<const char*, COLORREF> named[] = {
      {"normal", colours.normal}, {"visited", colours.visited}, {"hover", colours.hover}};
  std::string shown = "none";
  for (const auto& [name, colour] : named) {
    if (pixels.Count(colour) == 0) continue;
    shown = shown == "none" ? name : "mixed";
  }
  return shown;
}

// Records what reaches a link box's own window procedure: moves, paints,
// erasing, and the start and end of a left press.
LRESULT CALLBACK RecordMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR seen) {
  auto& sequence = *reinterpret_cast<std::vector<std::string>*>(seen);
  const auto add = [&](const char* what) {
    if (sequence.empty() || sequence.back() != what) sequence.push_back(what);  // a run of moves counts once
  };
  switch (message) {
    case WM_MOUSEMOVE:
      add("move");
      break;
    case WM_PAINT:
      add("paint");
      break;
    case WM_ERASEBKGND:
      add("erase");
      break;
    case WM_LBUTTONDOWN: {
      add("press");
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      add("pressed");
      return result;
    }
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// A link box of the test's own in a free corner of the form, recording the
// messages that reach it.
class OwnBox {
 public:
  static constexpr LinkColours kColours{RGB(0, 0, 255), RGB(128, 0, 0), RGB(255, 128, 192)};

  OwnBox(FormFixture& fixture, const char* target, const wchar_t* caption = L"Link")
      : box_({target, kColours.normal, kColours.visited, kColours.hover}) {
    if (box_.Create({fixture.form().hwnd(), 8, 8, 80, 24, caption, kChildShown})) {
      SetWindowSubclass(box_.hwnd(), RecordMessages, 1, reinterpret_cast<DWORD_PTR>(&seen));
    }
  }
  ~OwnBox() {
    if (box_.hwnd()) RemoveWindowSubclass(box_.hwnd(), RecordMessages, 1);
  }

  HWND hwnd() const { return box_.hwnd(); }
  // Which colour the screen shows the caption in.
  std::string Shown() const { return CaptionColour(ScreenClient(box_.hwnd()), kColours); }

  std::vector<std::string> seen;

 private:
  HyperLinker box_;
};

// A point of the form where no control lies.
POINT AwayFromTheBoxes(FormFixture& fixture) { return OnScreen(fixture.form().hwnd(), 20, 150); }

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pageType_.ok());
    TOLLIMER_NEEDS(WithoutRoomFor(ShellRecorder()));
  }

  // The command that runs the recorder of shell opens for an address.
  std::wstring ShellRecorder() const {
    return Quoted(StandIn(L"tencent_recorder.exe")) + L" " + Quoted(shellLog_.path()) + L" \"%1\"";
  }

  // The recorder of shell opens as the handler of a URL scheme.
  std::unique_ptr<ClassesValue> RegisterScheme(const std::wstring& scheme) const {
    auto registration = std::make_unique<ClassesValue>(scheme + L"\\shell\\open\\command", ShellRecorder());
    EXPECT_TRUE(registration->ok());
    return registration;
  }

  // The command recorder and its log file, as the start of a command line.
  std::wstring CommandRecorder() const {
    return Quoted(StandIn(L"command_recorder.exe")) + L" " + Quoted(commandLog_.path());
  }

  // The cases of commands for web pages measure them against the link box's
  // 260 and 520 bytes, so the recorder's command must leave room in the
  // system's ANSI code page.
  std::optional<std::string> WithoutRoomForCommands() const {
    const std::wstring command = CommandRecorder();
    if (FromAnsi(Ansi(command)) != command) {
      return "needs the user's temporary folder, where the stand-ins are, in a path that the system's ANSI code "
             "page (" + std::to_string(GetACP()) + ") can write; this one: " + testing::Utf8(command);
    }
    if (Ansi(command).size() > 200) {
      return "needs the user's temporary folder, where the stand-ins are, in a path of at most about 60 characters "
             "(the command for web pages has 259 bytes of room); this one: " +
             testing::Utf8(command);
    }
    return std::nullopt;
  }

  // The open command of the test's file type for web pages. A binary value
  // holds the bytes of the ANSI text.
  static std::unique_ptr<ClassesValue> RegisterPageCommand(const std::wstring& command, DWORD type = REG_SZ,
                                                           bool terminated = true) {
    const wchar_t key[] = L"TollimerTestPage\\shell\\open\\command";
    const std::string bytes = Ansi(command);
    auto registration = type == REG_BINARY ? std::make_unique<ClassesValue>(
                                                 key, bytes.c_str(), static_cast<DWORD>(bytes.size() + 1), type)
                                           : std::make_unique<ClassesValue>(key, command, type, terminated);
    EXPECT_TRUE(registration->ok());
    return registration;
  }

  bool PumpUntilOpened(FormFixture* fixture, const Log& log, std::size_t count) {
    return PumpUntil(
        fixture ? &fixture->form() : nullptr, [&] { return log.Lines().size() >= count; }, 20s);
  }

  Log shellLog_{L"link-shell-opens.txt"};
  Log commandLog_{L"link-commands.txt"};
  // Web pages are of a file type of the test's own, which has no open command
  // until a test registers one: nothing opens through the prefix's own.
  ClassesValue pageType_{L".htm", L"TollimerTestPage"};
};

TEST_F(LinkTest, ClassHasTheHandCursorNoBackgroundBrushAndDoubleClicks) {
  FormFixture fixture{WithoutLookup()};
  const HWND box = fixture.form().超级链接框1().hwnd();
  const HCURSOR hand = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TOLLIMER_HAND_CURSOR));
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(box, GCLP_HCURSOR)), hand);
  EXPECT_EQ(GetClassLongPtrW(box, GCLP_HBRBACKGROUND), 0);
  EXPECT_TRUE(GetClassLongPtrW(box, GCL_STYLE) & CS_DBLCLKS);

  // The system loads the cursor at its own cursor size.
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(hand, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 6u);
  EXPECT_EQ(info.yHotspot, 1u);
  EXPECT_EQ(info.hbmColor, nullptr) << "monochrome: the mask holds both halves";
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 32);
  EXPECT_EQ(mask.bmHeight, 64);
  // The AND half over the XOR half: white is 0 over 1, black 0 over 0,
  // transparent 1 over 0.
  std::vector<BYTE> bits(static_cast<std::size_t>(mask.bmWidthBytes) * 64);
  GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data());
  const auto pixel = [&](int x, int y) {
    const auto bit = [&](int row) { return (bits[row * mask.bmWidthBytes + x / 8] >> (7 - x % 8)) & 1; };
    return std::to_string(bit(y)) + std::to_string(bit(y + 32));
  };
  EXPECT_EQ(pixel(6, 1), "01") << "white fingertip at the hot spot";
  EXPECT_EQ(pixel(6, 0), "00") << "black outline above it";
  EXPECT_EQ(pixel(0, 0), "10") << "transparent around the hand";
  EXPECT_EQ(pixel(31, 31), "10");
  DeleteObject(info.hbmMask);

  MouseAt(Centre(box));
  EXPECT_TRUE(fixture.PumpUntil([&] { return GetCursor() == hand; }));
  MouseAt(AwayFromTheBoxes(fixture));
  EXPECT_TRUE(fixture.PumpUntil([&] { return GetCapture() == nullptr; }));
}

struct FormLinkBox {
  const char* name;
  HyperLinker& (MainWindow::*box)();
  const char* target;
  LinkColours colours;
};

const FormLinkBox kFormLinkBoxes[] = {
    {"超级链接框1",
     &MainWindow::超级链接框1,
     settings::kMakerSiteAddress,
     {RGB(0, 0, 255), RGB(128, 0, 0), RGB(255, 128, 192)}},
    {"超级链接框2",
     &MainWindow::超级链接框2,
     settings::kAuthorChatAddress,
     {RGB(255, 0, 0), RGB(88, 48, 224), RGB(96, 96, 96)}},
    {"超级链接框3",
     &MainWindow::超级链接框3,
     settings::kGroupJoinAddress,
     {RGB(0, 255, 0), RGB(0, 136, 255), RGB(51, 153, 255)}},
};

TEST_F(LinkTest, EachBoxShowsItsColourInEachStateAndHoverWinsOverVisited) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  const auto http = RegisterScheme(L"http");
  TOLLIMER_NEEDS(WithoutStandInFor(L"http"));
  FormFixture fixture{WithoutLookup()};
  const POINT away = AwayFromTheBoxes(fixture);
  std::vector<std::string> targets;
  for (const FormLinkBox& link : kFormLinkBoxes) {
    SCOPED_TRACE(link.name);
    const HWND box = (fixture.form().*link.box)().hwnd();
    const auto shown = [&] { return CaptionColour(ScreenClient(box), link.colours); };
    const auto shows = [&](const char* colour) { return fixture.PumpUntil([&] { return shown() == colour; }); };

    MouseAt(away);
    EXPECT_TRUE(shows("normal")) << shown();
    MouseAt(Centre(box));
    EXPECT_TRUE(shows("hover")) << shown();
    EXPECT_EQ(GetCapture(), box);

    MouseAt(Centre(box), {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
    targets.push_back(link.target);
    ASSERT_TRUE(PumpUntilOpened(&fixture, shellLog_, targets.size()));
    fixture.Pump(100ms);
    EXPECT_EQ(shown(), "hover") << "still under the mouse after the press";

    MouseAt(away);
    EXPECT_TRUE(shows("visited")) << shown();
    EXPECT_EQ(GetCapture(), nullptr);
  }
  EXPECT_EQ(shellLog_.Lines(), targets);
}

TEST_F(LinkTest, PaintingFillsWithTheButtonFaceAndDrawsAnAmpersandPlainly) {
  FormFixture fixture{WithoutLookup()};
  // The device context that the box paints into holds a font far wider than
  // the default GUI font, whatever fonts the system has: a box that drew in
  // the context's font would show it.
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  const std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> wideFont(
      CreateFontW(-20, 14, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, nullptr));
  const HFONT wide = wideFont.get();
  ASSERT_NE(wide, nullptr);
  // Where the text in colour begins and ends, from the box's own painting
  // over a colour that it must cover.
  const auto ink = [&](const wchar_t* caption) {
    const OwnBox box(fixture, "", caption);
    const COLORREF underneath = RGB(1, 2, 3);
    RECT client;
    GetClientRect(box.hwnd(), &client);
    const ClientPixels pixels = Drawn(client.right, client.bottom, underneath, [&](HDC dc) {
      const HGDIOBJ original = SelectObject(dc, wide);
      SendMessageW(box.hwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
      SelectObject(dc, original);
    });
    EXPECT_EQ(pixels.Count(underneath), 0) << "the whole box is filled";
    EXPECT_EQ(CaptionColour(pixels, OwnBox::kColours), "normal");
    // Ink is whatever is not the fill: a font drawn with smoothed edges has
    // few pixels of the exact text colour.
    const COLORREF fill = GetSysColor(COLOR_BTNFACE);
    int left = pixels.width, right = -1;
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        if (pixels.At(x, y) == fill) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    return std::make_pair(left, right);
  };
  const auto [oneLeft, oneRight] = ink(L"&");
  const auto [twoLeft, twoRight] = ink(L"&&");
  ASSERT_LE(oneLeft, oneRight) << "a single & is drawn";
  // With prefix processing "&&" would be one "&" again.
  EXPECT_GT(twoRight - twoLeft + 1, (oneRight - oneLeft + 1) * 3 / 2);

  // The box leaves the device context's font selected as it found it.
  const HDC dc = CreateCompatibleDC(nullptr);
  {
    const OwnBox box(fixture, "");
    const HGDIOBJ original = SelectObject(dc, wide);
    SendMessageW(box.hwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), wide);
    SelectObject(dc, original);
  }

  // The caption is drawn in the default GUI font, whatever font the device
  // context holds: the two fonts' widths differ enough at 96 DPI's sizes.
  const auto width = [&](HGDIOBJ font, const wchar_t* text) {
    const HGDIOBJ original = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SelectObject(dc, original);
    return static_cast<int>(size.cx);
  };
  const int guiWidth = width(GetStockObject(DEFAULT_GUI_FONT), L"Skellaby");
  const int wideWidth = width(wide, L"Skellaby");
  DeleteDC(dc);
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  ASSERT_GT(wideWidth - guiWidth, 20) << "the fonts cannot be told apart";
  const auto [left, right] = ink(L"Skellaby");
  EXPECT_LE(right - left + 1, guiWidth);
  EXPECT_GE(right - left + 1, guiWidth - 4);
}

TEST_F(LinkTest, HoverRepaintsOnEntryAndExitAndHoldsTheCaptureMeanwhile) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  FormFixture fixture{WithoutLookup()};
  OwnBox box(fixture, "");
  const POINT away = AwayFromTheBoxes(fixture);
  MouseAt(away);
  fixture.PumpUntil([&] { return box.Shown() == "normal"; });

  box.seen.clear();
  MouseAt(OnScreen(box.hwnd(), 10, 10));
  EXPECT_TRUE(fixture.PumpUntil([&] { return GetCapture() == box.hwnd(); }));
  fixture.Pump(100ms);
  EXPECT_EQ(box.Shown(), "hover");
  MouseAt(away);
  EXPECT_TRUE(fixture.PumpUntil([&] { return GetCapture() == nullptr; }));
  fixture.Pump(100ms);
  EXPECT_EQ(box.Shown(), "normal");
  EXPECT_EQ(box.seen, (std::vector<std::string>{"move", "paint", "move", "paint"}));

  // When the box has lost the capture while the mouse is over it, the next
  // move inside takes it back, so that leaving the box still ends the hover.
  MouseAt(OnScreen(box.hwnd(), 10, 10));
  EXPECT_TRUE(fixture.PumpUntil([&] { return GetCapture() == box.hwnd(); }));
  ReleaseCapture();
  MouseAt(OnScreen(box.hwnd(), 20, 12));
  EXPECT_TRUE(fixture.PumpUntil([&] { return GetCapture() == box.hwnd(); }));
  MouseAt(away);
  EXPECT_TRUE(fixture.PumpUntil([&] { return box.Shown() == "normal"; })) << box.Shown();
  EXPECT_EQ(GetCapture(), nullptr);
}

// Windows sends a capture window no move over another thread's window while
// no button is held, so the box must hear of the mouse leaving from the
// leave notification it asks for (Wine delivers the moves as well).
TEST_F(LinkTest, LeavingOntoAnotherProgramOrTheLeaveNotificationAloneEndsTheHover) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  FormFixture fixture{WithoutLookup()};
  OwnBox box(fixture, "");
  RECT formPlace;
  GetWindowRect(fixture.form().hwnd(), &formPlace);
  const RECT otherPlace{0, 0, 160, 100};
  RECT overlap;
  ASSERT_FALSE(IntersectRect(&overlap, &formPlace, &otherPlace)) << "the form covers the screen's corner";
  const OtherProgramWindow other(otherPlace);
  ASSERT_NE(other.hwnd(), nullptr);
  MouseAt(AwayFromTheBoxes(fixture));
  fixture.PumpUntil([&] { return box.Shown() == "normal"; });

  const auto hover = [&] {
    MouseAt(OnScreen(box.hwnd(), 10, 10));
    return fixture.PumpUntil([&] { return GetCapture() == box.hwnd() && box.Shown() == "hover"; });
  };
  const auto leaveTracked = [&] {
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    return TrackMouseEvent(&query) && query.hwndTrack == box.hwnd() && (query.dwFlags & TME_LEAVE) != 0;
  };

  ASSERT_TRUE(hover());
  EXPECT_TRUE(leaveTracked()) << "the box asks to hear when the mouse leaves it";
  MouseAt(Centre(other.hwnd()));
  EXPECT_TRUE(fixture.PumpUntil([&] { return box.Shown() == "normal"; })) << box.Shown();
  EXPECT_NE(GetCapture(), box.hwnd());

  // The notification alone, the mouse still over the box: read before any
  // later move can reach the box.
  ASSERT_TRUE(hover());
  SendMessageW(box.hwnd(), WM_MOUSELEAVE, 0, 0);
  EXPECT_NE(GetCapture(), box.hwnd());
  EXPECT_EQ(CaptionColour(PrintClient(box.hwnd(), RGB(1, 2, 3)), OwnBox::kColours), "normal");
  EXPECT_FALSE(leaveTracked()) << "a hover that is over tracks nothing";
}

TEST_F(LinkTest, OnlyALeftPressOpensAndADoubleClickOpensOnce) {
  const auto scheme = RegisterScheme(L"tollimer-test");
  FormFixture fixture{WithoutLookup()};
  const OwnBox box(fixture, "tollimer-test:press");
  const POINT inside = Centre(box.hwnd());

  MouseAt(inside, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP});
  MouseAt(inside, {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP});
  MouseAt(inside, {MOUSEEVENTF_LEFTUP});
  fixture.Pump(200ms);
  const HWND focus = GetFocus();
  SetFocus(box.hwnd());
  PressKey(VK_RETURN);
  PressKey(VK_SPACE);
  fixture.Pump(200ms);
  SetFocus(focus);

  MouseAt(inside, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  ASSERT_TRUE(PumpUntilOpened(&fixture, shellLog_, 1));
  // An open made earlier, or by the second press, would have arrived by now.
  fixture.Pump(1s);
  EXPECT_EQ(shellLog_.Lines(), std::vector<std::string>{"tollimer-test:press"});
}

TEST_F(LinkTest, APressSetsTheVisitedStateToItsOutcome) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  auto scheme = RegisterScheme(L"tollimer-test");
  FormFixture fixture{WithoutLookup()};
  OwnBox box(fixture, "tollimer-test:visit");
  const POINT away = AwayFromTheBoxes(fixture);
  // What the box does while it handles a press at x, y; the two presses lie
  // apart, so that the second is no double-click.
  const auto press = [&](int x, int y) {
    MouseAt(OnScreen(box.hwnd(), x, y));
    fixture.PumpUntil([&] { return GetCapture() == box.hwnd(); });
    fixture.Pump(100ms);
    box.seen.clear();
    MouseAt(OnScreen(box.hwnd(), x, y), {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
    fixture.PumpUntil([&] { return !box.seen.empty() && box.seen.back() == "pressed"; });
    box.seen.erase(std::remove(box.seen.begin(), box.seen.end(), "move"), box.seen.end());
    return box.seen;
  };

  EXPECT_EQ(press(20, 12), (std::vector<std::string>{"press", "paint", "pressed"})) << "repainted at once, not erased";
  ASSERT_TRUE(PumpUntilOpened(&fixture, shellLog_, 1));
  MouseAt(away);
  EXPECT_TRUE(fixture.PumpUntil([&] { return box.Shown() == "visited"; })) << box.Shown();

  scheme.reset();  // the next press fails
  EXPECT_EQ(press(60, 12), (std::vector<std::string>{"press", "pressed"})) << "a failed press asks for no painting";
  MouseAt(away);
  EXPECT_TRUE(fixture.PumpUntil([&] { return box.Shown() == "normal"; })) << box.Shown();
  EXPECT_EQ(shellLog_.Lines(), std::vector<std::string>{"tollimer-test:visit"});
}

TEST_F(LinkTest, TheAuthorBoxRunsItsHandlerAndStillOpensAlsoOverTheLabel) {
  const auto http = RegisterScheme(L"http");
  TOLLIMER_NEEDS(WithoutStandInFor(L"http"));
  std::vector<std::string> calls;
  FormHandlers handlers = WithoutLookup();
  handlers.authorLinkPressed = [&](MainWindow& form, std::uint16_t x, std::uint16_t y, std::uint32_t keys) {
    calls.push_back(std::to_string(x) + "," + std::to_string(y));
    OnAuthorLinkPressed(form, x, y, keys);
  };
  FormFixture fixture{handlers};
  // The strip where the link box lies over the label, then the box alone.
  ClickAt(OnScreen(fixture.form().hwnd(), 300, 190));
  ASSERT_TRUE(PumpUntilOpened(&fixture, shellLog_, 1));
  ClickAt(OnScreen(fixture.form().hwnd(), 336, 196));
  ASSERT_TRUE(PumpUntilOpened(&fixture, shellLog_, 2));
  fixture.Pump(500ms);
  EXPECT_EQ(calls, (std::vector<std::string>{"4,6", "40,12"}));
  EXPECT_EQ(shellLog_.Lines(), (std::vector<std::string>{settings::kAuthorChatAddress, settings::kAuthorChatAddress}));
}

TEST_F(LinkTest, OpenLinkTargetOpensThroughTheShell) {
  const auto scheme = RegisterScheme(L"tollimer-test");
  HyperLinker box({"tollimer-test:shell-page", 0, 0, 0});
  EXPECT_TRUE(box.OpenLinkTarget(SW_SHOW));
  ASSERT_TRUE(PumpUntilOpened(nullptr, shellLog_, 1));
  EXPECT_EQ(shellLog_.Lines(), std::vector<std::string>{"tollimer-test:shell-page"});
}

// Targets of a scheme that has no handler, so the shell cannot open them.
constexpr char kUnhandled[] = "tollimer-unhandled:page";

TEST_F(LinkTest, WithoutAHandlerTheWebPageCommandRunsWithTheTarget) {
  TOLLIMER_NEEDS(WithoutRoomForCommands());
  SetEnvironmentVariableW(L"TOLLIMER_COMMAND_RECORDER", StandIn(L"command_recorder.exe").c_str());
  const std::wstring recorder = CommandRecorder();
  const std::wstring expandable = L"\"%TOLLIMER_COMMAND_RECORDER%\" " + Quoted(commandLog_.path());
  const std::string composed = Ansi(recorder) + " ";  // the cut command line and the blank
  const struct {
    const char* name;
    std::wstring command;
    DWORD type;
    bool terminated;
    std::string expected;
  } cases[] = {
      {"quoted %1", recorder + L" \"%1\"", REG_SZ, true, composed + " " + kUnhandled},
      {"bare %1", recorder + L" %1", REG_SZ, true, composed + " " + kUnhandled},
      {"no %1", recorder, REG_SZ, true, composed + kUnhandled},
      {"quoted %1 and more", recorder + L" \"%1\" -new", REG_SZ, true, composed + " " + kUnhandled},
      {"stored without terminator", recorder + L" \"%1\"", REG_SZ, false, composed + " " + kUnhandled},
      {"environment variables", expandable + L" \"%1\"", REG_EXPAND_SZ, true, composed + " " + kUnhandled},
      {"filling its 260 bytes", recorder + L" \"%1\"" + std::wstring(259 - Ansi(recorder).size() - 5, L' '), REG_SZ, true,
       composed + " " + kUnhandled},
  };
  std::vector<std::string> expected;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto command = RegisterPageCommand(row.command, row.type, row.terminated);
    HyperLinker box({kUnhandled, 0, 0, 0});
    EXPECT_TRUE(box.OpenLinkTarget(SW_SHOW));
    expected.push_back(row.expected);
    ASSERT_TRUE(PumpUntilOpened(nullptr, commandLog_, expected.size()));
    EXPECT_EQ(commandLog_.Lines(), expected);
  }
  EXPECT_TRUE(shellLog_.Lines().empty());
  SetEnvironmentVariableW(L"TOLLIMER_COMMAND_RECORDER", nullptr);
}

TEST_F(LinkTest, NothingRunsWhenTheTargetIsEmptyOrTheCommandIsMissingOrDoesNotFit) {
  TOLLIMER_NEEDS(WithoutRoomForCommands());
  const std::wstring recorder = CommandRecorder() + L" \"%1\"";
  // The command line cut before "%1", a blank and the target: 520 bytes,
  // one more than its buffer holds beside the terminator.
  const std::size_t kept = Ansi(CommandRecorder()).size() + 1;
  const std::string longTarget = std::string(kUnhandled) + std::string(520 - kept - 1 - sizeof kUnhandled + 1, 'x');
  const struct {
    const char* name;
    std::string target;
    std::optional<std::wstring> command;  // none: the file type has no open command
    DWORD type;
  } cases[] = {
      {"empty target", "", recorder, REG_SZ},
      {"no open command for web pages", kUnhandled, std::nullopt, REG_SZ},
      {"command longer than 259 bytes", kUnhandled, recorder + std::wstring(260 - Ansi(recorder).size(), L' '), REG_SZ},
      // Cut to its room, the expansion would still start the recorder.
      {"expansion longer than 259 bytes", kUnhandled,
       L"\"%TOLLIMER_COMMAND_RECORDER%\" " + Quoted(commandLog_.path()) + L"%TOLLIMER_BLANKS% \"%1\"", REG_EXPAND_SZ},
      {"command line longer than 519 bytes", longTarget, recorder, REG_SZ},
      {"command stored as binary", kUnhandled, recorder, REG_BINARY},
  };
  SetEnvironmentVariableW(L"TOLLIMER_COMMAND_RECORDER", StandIn(L"command_recorder.exe").c_str());
  SetEnvironmentVariableW(L"TOLLIMER_BLANKS", std::wstring(300, L' ').c_str());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto command = row.command ? RegisterPageCommand(*row.command, row.type) : nullptr;
    HyperLinker box({row.target.c_str(), 0, 0, 0});
    EXPECT_FALSE(box.OpenLinkTarget(SW_SHOW));
  }
  SetEnvironmentVariableW(L"TOLLIMER_COMMAND_RECORDER", nullptr);
  SetEnvironmentVariableW(L"TOLLIMER_BLANKS", nullptr);
  // A command run by one of the cases above would arrive before this one.
  const auto command = RegisterPageCommand(recorder);
  HyperLinker box({kUnhandled, 0, 0, 0});
  EXPECT_TRUE(box.OpenLinkTarget(SW_SHOW));
  ASSERT_TRUE(PumpUntilOpened(nullptr, commandLog_, 1));
  Pump(nullptr, 500ms);
  EXPECT_EQ(commandLog_.Lines(), std::vector<std::string>{Ansi(CommandRecorder()) + "  " + kUnhandled});
  EXPECT_TRUE(shellLog_.Lines().empty());
}

}  // namespace
}  // namespace tollimer::test
