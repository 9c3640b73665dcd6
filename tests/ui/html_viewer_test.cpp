// The browser box as an OLE container, with a fake control that logs what
// the box asks of it: embedding, settings, resizing, focus, navigation and
// teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_browser.h"
#include "html_viewer.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

using Log = std::vector<std::string>;

const Log kEmbedding = {
    "SetClientSite site",
    "DoVerb -5 in TollimerHtmlViewer 0,0,56,40",  // OLEIVERB_INPLACEACTIVATE
    "put_Offline 0",
    "put_Silent -1",
    "ExecWB 19 option 2 in VT_I4 2 out null",  // OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER
};
const Log kTeardown = {"InPlaceDeactivate", "Close 1", "SetClientSite null", "released"};

Log Tail(const Log& log, std::size_t from) { return Log(log.begin() + static_cast<long>(from), log.end()); }

// A plain top-level window to hold a box.
class Holder {
 public:
  Holder()
      : window_(CreateWindowExW(0, L"STATIC", L"holder", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr)) {}
  ~Holder() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  HWND hwnd() const { return window_; }
  CreationArgs BoxArgs() const { return {window_, 10, 20, 56, 40, L"", WS_CHILD | WS_TABSTOP, 0, 4}; }

 private:
  HWND window_;
};

TEST(HtmlViewerTest, NavigateToPassesTheAddressAndNoFlagsFrameDataOrHeaders) {
  TOLLIMER_NEEDS(WithoutGbkCodePage());
  const struct {
    const char* name;
    Text address;
    std::wstring url;
  } cases[] = {
      {"ASCII", "tencent://AddContact/?uin=12345", L"tencent://AddContact/?uin=12345"},
      {"GBK bytes", "uin=\xD5\xC5\xC8\xFD", L"uin=张三"},
      {"empty", "", L""},
  };
  FakeBrowserClass fake;
  IWebBrowser2* browser = fake.MakeBrowser();
  for (const auto& row : cases) {
    fake.log.clear();
    NavigateTo(*browser, row.address);
    EXPECT_EQ(fake.log, Log{NavigateLine(row.url)}) << row.name;
  }
  browser->Release();
}

TEST(HtmlViewerTest, SettingsAreOnlineSilentAndTextSizeTwo) {
  FakeBrowserClass fake;
  IWebBrowser2* browser = fake.MakeBrowser();
  ApplyBrowserSettings(*browser);
  EXPECT_EQ(fake.log, Tail(kEmbedding, 2));
  browser->Release();
}

TEST(HtmlViewerTest, EmbedsTheControlInPlaceInTheHiddenBox) {
  FakeBrowserClass fake;
  Holder holder;
  const auto box = HtmlViewer::Create(holder.BoxArgs(), kFakeBrowser);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(fake.log, kEmbedding);
  EXPECT_FALSE(IsWindowVisible(box->hwnd()));
  EXPECT_EQ(GetParent(fake.controlWindow), box->hwnd());
}

TEST(HtmlViewerTest, TheControlFollowsTheBoxInSizeAndFocus) {
  FakeBrowserClass fake;
  Holder holder;
  const auto box = HtmlViewer::Create(holder.BoxArgs(), kFakeBrowser);
  ASSERT_NE(box, nullptr);
  fake.log.clear();
  MoveWindow(box->hwnd(), 0, 0, 120, 90, FALSE);
  EXPECT_EQ(fake.log, Log{"SetObjectRects 0,0,120,90 clip 0,0,120,90"});
  ShowWindow(holder.hwnd(), SW_SHOW);
  ShowWindow(box->hwnd(), SW_SHOW);
  SetFocus(box->hwnd());
  EXPECT_EQ(GetFocus(), fake.controlWindow);
}

TEST(HtmlViewerTest, EverySetAddressNavigatesAndTheBoxStaysHidden) {
  FakeBrowserClass fake;
  Holder holder;
  const auto box = HtmlViewer::Create(holder.BoxArgs(), kFakeBrowser);
  ASSERT_NE(box, nullptr);
  fake.log.clear();
  box->SetAddress("tencent://a");
  box->SetAddress("tencent://a");
  EXPECT_EQ(fake.log, (Log{NavigateLine(L"tencent://a"), NavigateLine(L"tencent://a")}));
  EXPECT_FALSE(IsWindowVisible(box->hwnd()));
}

TEST(HtmlViewerTest, TearsDownInReverseOrderWhenTheBoxOrTheObjectGoes) {
  for (const bool windowFirst : {true, false}) {
    SCOPED_TRACE(windowFirst ? "window destroyed with its parent" : "object deleted");
    FakeBrowserClass fake;
    Holder holder;
    auto box = HtmlViewer::Create(holder.BoxArgs(), kFakeBrowser);
    ASSERT_NE(box, nullptr);
    const std::size_t embedded = fake.log.size();
    if (windowFirst) {
      // The control goes with the window, not later with the object.
      DestroyWindow(holder.hwnd());
      EXPECT_EQ(Tail(fake.log, embedded), kTeardown);
      EXPECT_EQ(fake.liveObjects, 0);
    }
    box.reset();
    EXPECT_EQ(Tail(fake.log, embedded), kTeardown);
    EXPECT_EQ(fake.liveObjects, 0);
  }
}

TEST(HtmlViewerTest, FactoryGivesNothingWhenAnyStepFails) {
  const struct {
    const char* name;
    FakeFailure failure;
    CLSID browserClass;
  } cases[] = {
      {"unknown class", FakeFailure::kNone, {0x6f1c2e0a, 0x5b7d, 0x4c3e, {0x9a, 0x11, 0, 0, 0, 0, 0, 1}}},
      {"client site refused", FakeFailure::kSetClientSite, kFakeBrowser},
      {"no in-place activation", FakeFailure::kDoVerb, kFakeBrowser},
      {"no IWebBrowser2", FakeFailure::kNoWebBrowser, kFakeBrowser},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FakeBrowserClass fake(row.failure);
    Holder holder;
    EXPECT_EQ(HtmlViewer::Create(holder.BoxArgs(), row.browserClass), nullptr);
    EXPECT_EQ(FindWindowExW(holder.hwnd(), nullptr, L"TollimerHtmlViewer", nullptr), nullptr);
    EXPECT_EQ(fake.liveObjects, 0);
  }
}

TEST(HtmlViewerTest, TheSystemControlEmbeds) {
  Holder holder;
  const auto box = HtmlViewer::Create(holder.BoxArgs(), CLSID_WebBrowser);
  EXPECT_NE(box, nullptr);
}

}  // namespace
}  // namespace tollimer::test
