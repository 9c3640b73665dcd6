// The transparent label of the real window: the caption as its window text,
// byte for byte; drawing in its colour and font, centred, with prefix
// processing; and the repaint of what lies under it as soon as the caption
// is set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client_pixels.h"
#include "fake_browser.h"
#include "registry_changes.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

constexpr COLORREF kUnpainted = RGB(1, 2, 3);
constexpr COLORREF kNicknameColour = RGB(144, 0, 255);
constexpr int kWidth = 248;
constexpr int kHeight = 32;
// The right end of the label lies under 超级链接框2 from this x on.
constexpr int kUnderLinkBox = 240;

std::string AnsiText(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The smallest rectangle around every pixel that is not `background`, in
// columns below maxX; empty when there is none.
RECT Ink(const ClientPixels& pixels, COLORREF background, int maxX) {
  RECT ink{pixels.width, pixels.height, 0, 0};
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < std::min(maxX, pixels.width); ++x) {
      if (pixels.At(x, y) == background) continue;
      ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
             std::max<LONG>(ink.bottom, y + 1)};
    }
  }
  return ink;
}

bool Empty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// The label's font and format drawn by hand, with the given extra flags.
ClientPixels DrawnLikeTheLabel(const wchar_t* text, UINT extraFlags) {
  return Drawn(kWidth, kHeight, kUnpainted, [&](HDC dc) {
    RECT area{0, 0, kWidth, kHeight};
    const HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kNicknameColour);
    DrawTextW(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | extraFlags);
    SelectObject(dc, previous);
  });
}

class TransLabelTest : public ::testing::Test {
 protected:
  ClientPixels Printed() { return PrintClient(label_.hwnd(), kUnpainted); }

  FakeBrowserClass browser_;
  FormFixture fixture_{WithoutLookup(), &kFakeBrowser};
  TransLabel& label_ = fixture_.form().透明标签1();
};

TEST_F(TransLabelTest, CaptionIsTheWindowTextByteForByte) {
  TOLLIMER_NEEDS(WithoutGbkCodePage());
  const struct {
    const char* caption;
    const wchar_t* wide;
  } cases[] = {
      {"Tom", L"Tom"},
      // GBK: 李四（QQ）
      {"\xC0\xEE\xCB\xC4\xA3\xA8QQ\xA3\xA9", L"\u674E\u56DB\uFF08QQ\uFF09"},
      {"A&&B & C", L"A&&B & C"},
      {"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    label_.SetCaption(c.caption);
    EXPECT_EQ(AnsiText(label_.hwnd()), c.caption);
    EXPECT_EQ(WindowText(label_.hwnd()), c.wide);
  }
}

// A cut or hostile portrait record can leave a nickname that ends in the
// first byte of a double-byte character. Its conversion must stop at the
// text's end: Wine's own conversion for SetWindowTextA takes the terminator
// as the character's second byte and reads on into whatever memory follows
// (the soak test saw a file path of the process in the label). The heap is
// first filled with freed blocks of 'A's, so that such a read shows.
TEST_F(TransLabelTest, ACaptionEndingInTheFirstByteOfACharacterShowsNothingMore) {
  TOLLIMER_NEEDS(WithoutGbkCodePage());
  for (std::size_t length = 0; length < 40; ++length) {
    const std::string caption = std::string(length, 'x') + "\xFF\xDF";
    for (int i = 0; i < 64; ++i) {
      std::vector<wchar_t> junk(caption.size() + 4 + i % 8, L'A');
      void* block = HeapAlloc(GetProcessHeap(), 0, junk.size() * sizeof(wchar_t));
      std::memcpy(block, junk.data(), junk.size() * sizeof(wchar_t));
      HeapFree(GetProcessHeap(), 0, block);
    }
    label_.SetCaption(Text(caption));
    std::wstring expected(caption.size(), L'\0');
    expected.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_ACP, 0, caption.data(), static_cast<int>(caption.size()), expected.data(), static_cast<int>(expected.size()))));
    ASSERT_EQ(WindowText(label_.hwnd()), expected) << "length " << length;
  }
}

TEST_F(TransLabelTest, EmptyCaptionDrawsNothing) {
  label_.SetCaption("Tom");
  label_.SetCaption("");
  EXPECT_EQ(Printed().Count(kUnpainted), kWidth * kHeight);
  label_.SetCaption(nullptr);  // a missing text is the empty text
  EXPECT_EQ(Printed().Count(kUnpainted), kWidth * kHeight);
}

// Asked for its background too, the label draws what lies under it: the
// window's background.
TEST_F(TransLabelTest, PrintedWithItsBackgroundShowsTheWindowsBackgroundUnderTheText) {
  label_.SetCaption("WIDE NICK");
  const ClientPixels printed = PrintClient(label_.hwnd(), kUnpainted, PRF_CLIENT | PRF_ERASEBKGND);
  EXPECT_EQ(printed.Count(kUnpainted), 0);
  EXPECT_GT(printed.Count(GetSysColor(COLOR_BTNFACE)), kWidth * kHeight / 2);
  EXPECT_GT(printed.Count(kNicknameColour), 0);
}

TEST_F(TransLabelTest, DrawsOverWhatLiesUnderInItsColourCentred) {
  label_.SetCaption("WIDE NICK");
  const ClientPixels printed = Printed();
  // No background of its own: most of the label is left as it was.
  EXPECT_GT(printed.Count(kUnpainted), kWidth * kHeight / 2);
  EXPECT_GT(printed.Count(kNicknameColour), 0);
  const RECT ink = Ink(printed, kUnpainted, kWidth);
  ASSERT_FALSE(Empty(ink));
  EXPECT_LE(std::abs(ink.left - (kWidth - ink.right)), 1);
  EXPECT_LE(std::abs(ink.top - (kHeight - ink.bottom)), 2);  // glyph ink sits around the line's centre
}

TEST_F(TransLabelTest, CaptionWiderThanTheLabelStaysCentredAndIsCut) {
  const std::string wide(80, 'W');
  label_.SetCaption(wide.c_str());
  const ClientPixels printed = Printed();
  const RECT ink = Ink(printed, kUnpainted, kWidth);
  EXPECT_LE(ink.left, 1);
  EXPECT_GE(ink.right, kWidth - 1);
  // The same cut as the caption drawn centred without clipping, by hand.
  EXPECT_EQ(printed.colours, DrawnLikeTheLabel(std::wstring(80, L'W').c_str(), 0).colours);
}

TEST_F(TransLabelTest, AmpersandsArePrefixes) {
  // "&&" shows one "&".
  label_.SetCaption("A&&B");
  EXPECT_EQ(Printed().colours, DrawnLikeTheLabel(L"A&B", DT_NOPREFIX).colours);
  // A single "&" is not shown and underlines the character after it: the
  // ink of "AB" plus an underline below the glyphs.
  label_.SetCaption("A&B");
  const ClientPixels prefixed = Printed();
  const ClientPixels plain = DrawnLikeTheLabel(L"AB", DT_NOPREFIX);
  const RECT plainInk = Ink(plain, kUnpainted, kWidth);
  int extra = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (plain.At(x, y) != kUnpainted) {
        EXPECT_EQ(prefixed.At(x, y), plain.At(x, y)) << x << "," << y;
      } else if (prefixed.At(x, y) != kUnpainted) {
        ++extra;
        EXPECT_GE(y, plainInk.bottom - 1) << "not below the glyphs at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(extra, 0) << "no underline";
}

TEST_F(TransLabelTest, SettingTheCaptionRepaintsWhatLiesUnderAtOnce) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  label_.SetCaption(std::string(30, 'W').c_str());
  fixture_.Pump(100ms);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const RECT wideInk = Ink(ScreenClient(label_.hwnd()), face, kUnderLinkBox);
  ASSERT_FALSE(Empty(wideInk));
  // No message is processed in between: the old caption is gone from the
  // screen and the new one is there when SetCaption returns.
  label_.SetCaption("i");
  const ClientPixels onScreen = ScreenClient(label_.hwnd());
  const RECT narrowInk = Ink(onScreen, face, kUnderLinkBox);
  ASSERT_FALSE(Empty(narrowInk));
  EXPECT_GT(narrowInk.left, wideInk.left + 20);
  EXPECT_LT(narrowInk.right, wideInk.right - 20);
  EXPECT_GT(onScreen.Count(kNicknameColour), 0);

  label_.SetCaption("");
  EXPECT_TRUE(Empty(Ink(ScreenClient(label_.hwnd()), face, kUnderLinkBox)));
}

// A new caption paints the label at once and then once more when the window
// next paints, and any later repaint paints it again. Text drawn over itself
// without a background blends its smoothed edges twice (the nickname looks
// bold), so every paint draws what lies under the label first and gives the
// same pixels. Smoothing is switched on for the case (ClearType, as Windows
// has it by default); where the label's font is drawn from bitmaps whatever
// the setting (Wine with the tests' fonts, Chinese Windows' 宋体 at its
// size), every paint gives the same pixels anyway.
TEST_F(TransLabelTest, EachPaintOfACaptionGivesTheSamePixels) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  const tollimer::testing::SystemParameter smoothing(tollimer::testing::SystemParameter::kFontSmoothing, TRUE);
  const tollimer::testing::SystemParameter clearType(tollimer::testing::SystemParameter::kFontSmoothingType,
                                                     FE_FONTSMOOTHINGCLEARTYPE);
  ASSERT_TRUE(smoothing.ok() && clearType.ok());
  const HWND form = fixture_.form().hwnd();
  for (const char* caption : {"WIDE Nickname", "x"}) {
    SCOPED_TRACE(caption);
    label_.SetCaption(caption);
    fixture_.Pump(200ms);  // the second paint
    const ClientPixels shown = ScreenClient(label_.hwnd());
    ASSERT_FALSE(Empty(Ink(shown, GetSysColor(COLOR_BTNFACE), kUnderLinkBox)));
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      InvalidateRect(label_.hwnd(), nullptr, FALSE);
      UpdateWindow(label_.hwnd());
      EXPECT_EQ(ScreenClient(label_.hwnd()).colours, shown.colours) << "the label painted again by itself";
      RedrawWindow(form, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      EXPECT_EQ(ScreenClient(label_.hwnd()).colours, shown.colours) << "the whole window painted again";
    }
  }
}

}  // namespace
}  // namespace tollimer::test
