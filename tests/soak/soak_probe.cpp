// The soak test's resident probe: drives the running program's edit box with
// window messages and checks its window after each lookup, as another
// program on the same desktop. One command per line on standard input, one
// answer line per command on standard output; texts travel as hex of their
// ANSI (GBK) bytes, "-" for an empty one.
//
//   attach [CLASS]                 finds the program's window and controls (or a window of
//                                  CLASS and its edit box)
//   char CODE                      a typed character (8 is Backspace)
//   replace START END TEXT         selects START..END and types TEXT over it
//   paste TEXT                     selects everything and pastes TEXT from the clipboard
//   clear                          selects everything and deletes it
//   add                            clicks the Add button
//   hover N                        moves the mouse onto link box N and off it again
//   check BODY NICKNAME            compares the picture box with BODY (a file, "-" for
//                                  none) decoded and shown as the box shows it (an
//                                  animation must move), the label's text with NICKNAME
//                                  and the label's pixels with that text
//   dialog                         "none", or the caption and text of a window of the
//                                  program's process shown beside its main window
//   dismiss                        presses OK on that window and waits until it is gone
//   watch DLL                      loads soak_watch.dll into the program, so that
//                                  samples count its WinINet handles and GDI objects
//   sample                         alive, answering, handles, GDI and USER objects,
//                                  threads, WinINet handles, private bytes, and the heap
//                                  bytes and blocks of the program's own code; a count
//                                  that could not be taken is "unreadable", never a
//                                  number that could pass for one
//   close                          closes the program's window
//   quit
//
// Every message is sent, not posted: the program handles it before the call
// returns, so a change of the edit box's text returns once its lookup has
// ended, and the next command sees the window as that lookup left it.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "client_pixels.h"
#include "code_page_text.h"
#include "hex_text.h"
#include "picture.h"
#include "process_list.h"
#include "soak_watch.h"

namespace {

using tollimer::test::ClientPixels;
using tollimer::test::Drawn;
using tollimer::test::ScreenAtClient;
using tollimer::testing::Hex;
using tollimer::testing::Narrow;
using tollimer::testing::Wide;
using tollimer::testing::Unhex;

using Bytes = std::vector<std::uint8_t>;

// A lookup can take as long as WinINet's own time-outs allow, twice.
constexpr UINT kLookupTimeoutMs = 180000;

// The counts of soak_watch.dll in the program, once it watches.
const WatchCounts* g_watch = nullptr;

struct Program {
  HWND window = nullptr, edit = nullptr, button = nullptr, label = nullptr, picture = nullptr;
  std::vector<HWND> links;
  DWORD id = 0;
  HANDLE process = nullptr;
};
Program g_program;

BOOL CALLBACK NoteControl(HWND child, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  const std::wstring kind = name;
  if (kind == L"Edit") g_program.edit = child;
  if (kind == L"Button") g_program.button = child;
  if (kind == L"TollimerTransLabel") g_program.label = child;
  if (kind == L"TollimerPicBox") g_program.picture = child;
  if (kind == L"TollimerHyperLinker") g_program.links.push_back(child);
  return TRUE;
}

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kLookupTimeoutMs,
                             result ? result : &ignored) != 0;
}

std::string Attach(const std::string& windowClass) {
  const std::wstring name = windowClass.empty() ? L"TollimerMainWindow" : Wide(windowClass);
  // Once shown, the window has all its controls.
  for (int tries = 0; tries < 1200; ++tries) {
    g_program.window = FindWindowW(name.c_str(), nullptr);
    if (g_program.window && IsWindowVisible(g_program.window)) break;
    Sleep(100);
  }
  if (!g_program.window || !IsWindowVisible(g_program.window)) return "error no window";
  EnumChildWindows(g_program.window, NoteControl, 0);
  GetWindowThreadProcessId(g_program.window, &g_program.id);
  g_program.process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, g_program.id);
  // Another window than the program's (bare_edit.exe) needs its edit box only.
  if (!windowClass.empty() && g_program.edit && g_program.process) return "attached " + std::to_string(g_program.id);
  if (!g_program.edit || !g_program.button || !g_program.label || !g_program.picture || g_program.links.size() != 3 ||
      !g_program.process) {
    return "error controls not found: edit " + std::to_string(g_program.edit != nullptr) + " button " +
           std::to_string(g_program.button != nullptr) + " label " + std::to_string(g_program.label != nullptr) +
           " picture " + std::to_string(g_program.picture != nullptr) + " links " +
           std::to_string(g_program.links.size()) + " process " + std::to_string(g_program.process != nullptr);
  }
  return "attached " + std::to_string(g_program.id);
}

// The edit box's text as the program holds it, in ANSI bytes.
std::string EditText() {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(g_program.edit, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return {};
  std::string text(length + 1, '\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(g_program.edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                      10000, &copied);
  text.resize(copied);
  return text;
}

std::string Done(bool sent) { return sent ? "done " + Hex(EditText()) : "error no answer"; }

std::string Replace(int start, int end, const std::string& text) {
  if (!Send(g_program.edit, EM_SETSEL, static_cast<WPARAM>(start), end)) return "error no answer";
  // The text goes over the selection as one change, as typing it would.
  return Done(SendMessageTimeoutA(g_program.edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()),
                                  SMTO_NORMAL, kLookupTimeoutMs, nullptr) != 0);
}

std::string Paste(const std::string& text) {
  if (!OpenClipboard(nullptr)) return "error clipboard";
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  return Send(g_program.edit, EM_SETSEL, 0, -1) ? Done(Send(g_program.edit, WM_PASTE, 0, 0)) : "error no answer";
}

std::string Hover(std::size_t index) {
  if (index >= g_program.links.size()) return "error no such link box";
  const HWND link = g_program.links[index];
  RECT client;
  GetClientRect(link, &client);
  const bool in = Send(link, WM_MOUSEMOVE, 0, MAKELPARAM(client.right / 2, client.bottom / 2));
  // A point outside the box, as its capture reports it.
  const bool out = Send(link, WM_MOUSEMOVE, 0, MAKELPARAM(client.right + 20, client.bottom + 20));
  return in && out ? "done" : "error no answer";
}

// The body as the box shows it: each frame's top-left part blended over the
// button face, the button face around it (one frame of button face when it
// is no picture), and how long the player shows each frame.
using Colours = std::vector<COLORREF>;
struct Shown {
  std::vector<Colours> frames;
  std::vector<std::uint32_t> delaysMs;
};

Shown ShownFrames(const Bytes& body, int width, int height) {
  tollimer::picture::Picture picture;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const Colours background(std::size_t(width) * height, face);
  if (tollimer::picture::DecodePicture(body.data(), body.size(), picture) != tollimer::picture::DecodeError::kNone) {
    return {{background}, {0}};
  }
  Shown shown;
  Bytes blended(std::size_t(picture.width) * picture.height * 4);
  for (std::size_t f = 0; f < picture.frames.size(); ++f) {
    tollimer::picture::BlendOver(picture, f, face, blended.data());
    Colours frame = background;
    for (int y = 0; y < std::min(height, picture.height); ++y) {
      for (int x = 0; x < std::min(width, picture.width); ++x) {
        const std::uint8_t* bgra = &blended[(std::size_t(y) * picture.width + x) * 4];
        frame[std::size_t(y) * width + x] = RGB(bgra[2], bgra[1], bgra[0]);
      }
    }
    shown.frames.push_back(std::move(frame));
    shown.delaysMs.push_back(picture.frames[f].delayMs);
  }
  return shown;
}

std::string Difference(const ClientPixels& shown, const Colours& expected) {
  for (std::size_t i = 0; i < shown.colours.size(); ++i) {
    const COLORREF is = shown.colours[i], was = expected[i];
    if (is != was) {
      const int at = static_cast<int>(i);
      char text[160];
      std::snprintf(text, sizeof text, "(%d,%d)-shows-%02x%02x%02x-expected-%02x%02x%02x", at % shown.width,
                    at / shown.width, GetRValue(is), GetGValue(is), GetBValue(is), GetRValue(was), GetGValue(was),
                    GetBValue(was));
      return text;
    }
  }
  return "equal";
}

// The box repaints when the window next paints; that is now. Nothing is
// invalidated here: what the program has not asked to repaint stays as it is
// on the screen.
ClientPixels PictureBoxNow() {
  RedrawWindow(g_program.picture, nullptr, nullptr, RDW_UPDATENOW);
  return ScreenAtClient(g_program.picture);
}

// The frame that the screen shows, or frames.size() for none.
std::size_t FrameShown(const ClientPixels& screen, const std::vector<Colours>& frames) {
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (screen.colours == frames[f]) return f;
  }
  return frames.size();
}

// "picture F/N", "picture-mismatch -/N WHERE" or "picture-still F/N": the
// frame that the box shows (any frame, for an animation, since it may move
// on while the screen is read), and for an animation whose frames differ in
// the box and follow each other within a few seconds, that the box moves on
// to another one ("picture F/N-G": from frame F to G).
std::string CheckPicture(const Bytes& body) {
  ClientPixels screen = PictureBoxNow();
  const Shown expected = ShownFrames(body, screen.width, screen.height);
  const std::size_t count = expected.frames.size();
  std::size_t frame = FrameShown(screen, expected.frames);
  for (int look = 1; look < 8 && frame == count; ++look) {
    Sleep(15);
    screen = PictureBoxNow();
    frame = FrameShown(screen, expected.frames);
  }
  const std::string of = "/" + std::to_string(count);
  if (frame == count) return "picture-mismatch -" + of + " " + Difference(screen, expected.frames.front());

  std::uint32_t cycleMs = 0;
  bool differs = false;
  for (std::size_t f = 0; f < count; ++f) {
    cycleMs += std::max<std::uint32_t>(expected.delaysMs[f], 10);  // the player's shortest delay
    differs = differs || expected.frames[f] != expected.frames[frame];
  }
  const std::string shown = std::to_string(frame + 1) + of;
  if (count < 2 || !differs || cycleMs > 3000) return "picture " + shown;
  // Four rounds of the animation, and never less than two seconds: a busy
  // machine delays the player's messages.
  const DWORD until = GetTickCount() + std::max<DWORD>(4 * cycleMs, 2000);
  while (static_cast<LONG>(until - GetTickCount()) > 0) {
    Sleep(10);
    screen = PictureBoxNow();
    const std::size_t now = FrameShown(screen, expected.frames);
    if (now != count && expected.frames[now] != expected.frames[frame]) {
      return "picture " + shown + "-" + std::to_string(now + 1);
    }
  }
  return "picture-still " + shown;
}

// The label's colour, as the window gives it.
constexpr COLORREF kLabelColour = RGB(144, 0, 255);

// The pixels of a label-sized area in the label's colour, as a mask; the
// parts of the label that a link box covers are left out.
std::vector<bool> InLabelColour(const ClientPixels& pixels) {
  RECT label;
  GetWindowRect(g_program.label, &label);
  std::vector<RECT> covers;
  for (HWND link : g_program.links) {
    RECT box;
    GetWindowRect(link, &box);
    OffsetRect(&box, -label.left, -label.top);
    covers.push_back(box);
  }
  std::vector<bool> mask(pixels.colours.size());
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const POINT at{x, y};
      bool covered = false;
      for (const RECT& box : covers) covered = covered || PtInRect(&box, at);
      mask[std::size_t(y) * pixels.width + x] = !covered && pixels.At(x, y) == kLabelColour;
    }
  }
  return mask;
}

// The text drawn as the label draws it (its font, colour and placement),
// into a bitmap of the label's size: where the text's colour belongs.
std::vector<bool> WhereTextBelongs(const std::wstring& text, int width, int height) {
  return InLabelColour(Drawn(width, height, RGB(0, 0, 0), [&](HDC dc) {
    const HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabelColour);
    RECT area{0, 0, width, height};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    SelectObject(dc, previousFont);
  }));
}

// "drawn" or "drawn-mismatch": the label's pixels on the screen against its
// text. Where the text is drawn, most of its pixels show the label's colour;
// nowhere else, nearer than a pixel, does that colour show (an old caption
// left standing), and with an empty text it shows nowhere at all. Then the
// counts: pixels where the text belongs, in the colour on the screen, both,
// and in the colour where no text belongs.
std::string CheckLabelDrawn(const std::wstring& text) {
  RedrawWindow(g_program.label, nullptr, nullptr, RDW_UPDATENOW);
  const ClientPixels screen = ScreenAtClient(g_program.label);
  const int width = screen.width, height = screen.height;
  const std::vector<bool> shown = InLabelColour(screen);
  const std::vector<bool> belongs = WhereTextBelongs(text, width, height);
  const auto closeToText = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && belongs[std::size_t(ny) * width + nx]) return true;
      }
    }
    return false;
  };
  std::size_t expected = 0, onScreen = 0, both = 0, stray = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = std::size_t(y) * width + x;
      expected += belongs[i];
      onScreen += shown[i];
      both += shown[i] && belongs[i];
      stray += shown[i] && !closeToText(x, y);
    }
  }
  const bool drawn = stray == 0 && 2 * both >= expected && (expected > 0 || onScreen == 0);
  return std::string(drawn ? "drawn" : "drawn-mismatch") + " " + std::to_string(expected) + "/" +
         std::to_string(onScreen) + "/" + std::to_string(both) + "/" + std::to_string(stray);
}

// PICTURE FRAMES LABEL LABEL-TEXT DRAWN COUNTS [WHERE]: the picture box
// against BODY, the label's text against NICKNAME and its pixels against
// that text (see CheckPicture and CheckLabelDrawn).
std::string Check(const std::string& bodyFile, const std::string& nickname) {
  Bytes body;
  if (bodyFile != "-") {
    std::ifstream file(bodyFile, std::ios::binary);
    body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const std::string picture = CheckPicture(body);

  wchar_t text[4096] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(g_program.label, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 10000,
                      &copied);
  const std::wstring label(text, copied);
  const std::wstring expected = Wide(Unhex(nickname));
  const std::string labelResult = label == expected ? "label" : "label-mismatch";
  // The picture's verdict ends in where it differs, if it does: it goes last.
  const std::size_t verdictEnd = picture.find(' ', picture.find(' ') + 1);
  return picture.substr(0, verdictEnd) + " " + labelResult + " " + Hex(Narrow(label)) + " " +
         CheckLabelDrawn(expected) + (verdictEnd == std::string::npos ? "" : picture.substr(verdictEnd));
}

// A window of the program's own besides its main window, shown over it: a
// message box of the program, or one that the system shows in its process
// (the shell's, when the tencent: handler cannot be started).
HWND g_dialog = nullptr;

BOOL CALLBACK NoteDialog(HWND window, LPARAM) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != g_program.id || window == g_program.window || !IsWindowVisible(window)) return TRUE;
  g_dialog = window;
  return FALSE;
}

BOOL CALLBACK AppendStaticText(HWND child, LPARAM text) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  wchar_t caption[1024] = {};
  if (std::wstring(name) == L"Static" && GetWindowTextW(child, caption, 1024) > 0) {
    *reinterpret_cast<std::wstring*>(text) += caption;
  }
  return TRUE;
}

// "none", or "dialog CAPTION TEXT" (hex of the ANSI bytes) of one such window.
std::string Dialog() {
  g_dialog = nullptr;
  EnumWindows(NoteDialog, 0);
  if (!g_dialog) return "none";
  wchar_t caption[256] = {};
  GetWindowTextW(g_dialog, caption, 256);
  std::wstring text;
  EnumChildWindows(g_dialog, AppendStaticText, reinterpret_cast<LPARAM>(&text));
  return "dialog " + Hex(Narrow(caption)) + " " + Hex(Narrow(text));
}

// Presses OK on the window that Dialog found and waits until it is gone.
std::string Dismiss() {
  if (!g_dialog || !PostMessageW(g_dialog, WM_COMMAND, IDOK, 0)) return "error no dialog";
  for (int tries = 0; tries < 100 && IsWindow(g_dialog); ++tries) Sleep(50);
  return IsWindow(g_dialog) ? "error still there" : "done";
}

using Count = std::optional<long long>;

// Kernel handles: the system's handle list holds the owner of each.
Count KernelHandles() {
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return std::nullopt;
  struct Entry {
    ULONG ownerId;
    BYTE type, flags;
    USHORT value;
    PVOID object;
    ULONG access;
  };
  std::vector<char> buffer(1 << 20);
  ULONG size = 0;
  LONG status;
  while ((status = query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()),
                         &size)) == static_cast<LONG>(0xC0000004)) {  // STATUS_INFO_LENGTH_MISMATCH
    buffer.resize(std::max<std::size_t>(buffer.size() * 2, size));
  }
  if (status < 0) return std::nullopt;
  const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
  long long own = 0;
  for (ULONG i = 0; i < count; ++i) own += entries[i].ownerId == g_program.id;
  return own;
}

// The counts that the watch takes in the program when the count message
// reaches its thread: GDI objects, and the heap of the program's own code
// (bytes, blocks, whether its table ran out of room). Each message carries a
// number of its own, which the watch gives back once it has counted, so that
// a count that did not happen is never read as the last one.
struct WatchedCounts {
  Count gdi, ownBytes, ownBlocks, ownFull;
};

WatchedCounts CountInTheProgram() {
  static const UINT countMessage = RegisterWindowMessageW(kWatchCountMessage);
  static LONG number = 0;
  ++number;
  if (!g_watch || !Send(g_program.window, countMessage, static_cast<WPARAM>(number), 0) ||
      g_watch->counted != number) {
    return {};
  }
  WatchedCounts counts{std::nullopt, g_watch->ownBytes, g_watch->ownBlocks, g_watch->ownFull};
  if (g_watch->gdi >= 0) counts.gdi = g_watch->gdi;
  return counts;
}

// USER objects: the windows of the process, message-only ones included.
BOOL CALLBACK CountOwn(HWND window, LPARAM count) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == g_program.id) {
    ++*reinterpret_cast<long long*>(count);
    EnumChildWindows(window, CountOwn, count);
  }
  return TRUE;
}

Count UserObjects() {
  long long count = 0;
  if (!EnumWindows(CountOwn, reinterpret_cast<LPARAM>(&count))) return std::nullopt;
  for (HWND message = nullptr; (message = FindWindowExW(HWND_MESSAGE, message, nullptr, nullptr));) {
    CountOwn(message, reinterpret_cast<LPARAM>(&count));
  }
  return count;
}

// Private bytes: Wine's process list carries them (process_list.h).
Count PrivateBytes() {
  tollimer::testing::ProcessCounters counters;
  if (!tollimer::testing::ReadProcessCounters(g_program.id, counters)) return std::nullopt;
  return static_cast<long long>(counters.privateBytes);
}

Count Threads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  long long count = 0;
  // The list holds this process's threads too: an empty one was not read.
  bool read = false;
  for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
    read = true;
    count += thread.th32OwnerProcessID == g_program.id;
  }
  CloseHandle(snapshot);
  return read ? Count(count) : std::nullopt;
}

// Loads soak_watch.dll into the program: a window hook on the program's
// thread, whose module the system loads there; the watch stays when the hook
// goes, but the hook stays too, to count GDI objects when asked.
std::string Watch(const std::string& dll) {
  const HMODULE module = LoadLibraryW(Wide(dll).c_str());
  const auto hook = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "WatchHook")))
                           : nullptr;
  if (!hook) return "error no hook in " + dll;
  const DWORD thread = GetWindowThreadProcessId(g_program.window, nullptr);
  if (!SetWindowsHookExW(WH_CALLWNDPROC, hook, module, thread)) return "error hook " + std::to_string(GetLastError());
  // The first message sent on that thread after the hook brings the module in.
  Send(g_program.window, WM_NULL, 0, 0);
  wchar_t name[64];
  std::swprintf(name, 64, kWatchCountsName, static_cast<unsigned long>(g_program.id));
  const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  if (!mapping) return "error no counts";
  g_watch = static_cast<const WatchCounts*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(WatchCounts)));
  return g_watch && g_watch->watching ? "watching" : "error not watching";
}

std::string CountText(const Count& count) { return count ? std::to_string(*count) : "unreadable"; }

// Of a process that has ended, nothing is counted.
std::string Sample() {
  const bool alive = WaitForSingleObject(g_program.process, 0) == WAIT_TIMEOUT;
  DWORD_PTR ignored = 0;
  const bool answering =
      alive && SendMessageTimeoutW(g_program.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored) != 0;
  WatchedCounts watched;
  Count handles, user, threads, wininet, privateBytes;
  if (alive) {
    watched = CountInTheProgram();
    handles = KernelHandles();
    user = UserObjects();
    threads = Threads();
    if (g_watch) wininet = g_watch->wininet;
    privateBytes = PrivateBytes();
  }
  return "alive " + std::to_string(alive) + " answering " + std::to_string(answering) + " handles " +
         CountText(handles) + " gdi " + CountText(watched.gdi) + " user " + CountText(user) + " threads " +
         CountText(threads) + " wininet " + CountText(wininet) + " private " + CountText(privateBytes) + " own " +
         CountText(watched.ownBytes) + " blocks " + CountText(watched.ownBlocks) + " full " +
         CountText(watched.ownFull);
}

std::string Run(const std::string& line) {
  char command[32] = {};
  std::sscanf(line.c_str(), "%31s", command);
  const std::string verb = command;
  const std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
  if (verb == "attach") return Attach(rest);
  if (!g_program.window) return "error not attached";
  if (verb == "char") return Done(Send(g_program.edit, WM_CHAR, std::stoul(rest), 1));
  if (verb == "replace") {
    int start = 0, end = 0;
    char text[65536] = {};
    std::sscanf(rest.c_str(), "%d %d %65535s", &start, &end, text);
    return Replace(start, end, Unhex(text));
  }
  if (verb == "paste") return Paste(Unhex(rest));
  if (verb == "clear") return Send(g_program.edit, EM_SETSEL, 0, -1) ? Done(Send(g_program.edit, WM_CLEAR, 0, 0))
                                                                      : "error no answer";
  if (verb == "add") return Send(g_program.button, BM_CLICK, 0, 0) ? "done" : "error no answer";
  if (verb == "hover") return Hover(std::stoul(rest));
  if (verb == "check") {
    const std::size_t blank = rest.find(' ');
    return Check(rest.substr(0, blank), blank == std::string::npos ? "-" : rest.substr(blank + 1));
  }
  if (verb == "dialog") return Dialog();
  if (verb == "dismiss") return Dismiss();
  if (verb == "sample") return Sample();
  if (verb == "watch") return Watch(rest);
  if (verb == "close") return PostMessageW(g_program.window, WM_CLOSE, 0, 0) ? "done" : "error no window";
  return "error unknown command " + verb;
}

}  // namespace

int main() {
  char line[1 << 17];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string command = line;
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
    if (command == "quit") break;
    std::printf("%s\n", Run(command).c_str());
    std::fflush(stdout);
  }
  return 0;
}
