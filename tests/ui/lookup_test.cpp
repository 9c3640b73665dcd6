// The lookup in the real window against a loopback HTTP server: when it
// runs, the two requests in their order and form, and what the picture box
// and the label show for each answer.
//
// The hosts are fixed when the program is built, so the lookup gets a fetch
// that sends each request to the test server instead: the fetch records the
// address that the lookup asked for, then calls HttpReadFile with the host
// replaced by the server's. Path and query go on the wire as the tool sends
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_pixels.h"
#include "fake_browser.h"
#include "http_read_file.h"
#include "picture_test_support.h"
#include "settings.h"
#include "test_http_server.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

using tollimer::testing::Reply;
using tollimer::testing::RequestLine;
using tollimer::testing::TestHttpServer;

std::string AvatarTarget(const std::string& number) {
  return "/headimg_dl?bs=qq&dst_uin=" + number +
         "&src_uin=*&fid=*&spec=100&url_enc=0&referer=bu_interface&term_type=PC";
}
// The blank after "uins=" goes on the wire escaped.
std::string PortraitTarget(const std::string& number) { return "/fcg-bin/cgi_get_portrait.fcg?uins=%20" + number; }

std::string Record(const std::string& number, const std::string& nickname) {
  return "portraitCallBack({\"" + number + "\":[\"http://qlogo1.store.qq.com/qzone/" + number + "/" + number +
         "/100\",12,-1,0,0,0,\"" + nickname + "\",0]})";
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string AnsiText(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A host and port on which nothing listens.
std::string RefusingHost() {
  TestHttpServer closed;
  return closed.HostAndPort();
}

class LookupTest : public ::testing::Test {
 protected:
  // The avatar and record of a number, as the server answers them.
  void Serve(const std::string& number, const std::string& avatar, const std::string& nickname) {
    server_.Answer(AvatarTarget(number), Reply("200 OK", avatar, true, "Content-Type: image/png\r\n"));
    server_.Answer(PortraitTarget(number), Reply("200 OK", Record(number, nickname)));
  }

  // Writes the edit box as a paste would: one change, one lookup, which
  // runs to its end before this returns.
  void Enter(const char* text) { SetWindowTextA(form_.编辑框1().hwnd(), text); }

  std::string Caption() { return AnsiText(form_.透明标签1().hwnd()); }

  FormHandlers Handlers() {
    FormHandlers handlers;
    handlers.numberChanged = [this](MainWindow& form) {
      LookUpNumber(form, [this](const Text& address) { return Fetch(address); });
    };
    return handlers;
  }

  Bytes Fetch(const Text& address) {
    asked_.emplace_back(address.view());
    pictureWhenAsked_.push_back(form_.图片框1().HasPicture());
    std::string onServer(address.view());
    for (const char* host : {settings::kAvatarHost, settings::kPortraitHost}) {
      const std::string prefix = std::string("http://") + host + "/";
      if (onServer.compare(0, prefix.size(), prefix) == 0) {
        onServer.replace(0, prefix.size() - 1, "http://" + serverHost_);
        break;
      }
    }
    return HttpReadFile(Text(onServer));
  }

  const Bytes png_ = picture::testing::Fixture("png-rgb.png");
  TestHttpServer server_;
  std::string serverHost_ = server_.HostAndPort();
  std::vector<std::string> asked_;
  // Whether the picture box showed a picture as each fetch began.
  std::vector<bool> pictureWhenAsked_;
  FakeBrowserClass browser_;
  FormFixture fixture_{Handlers(), &kFakeBrowser};
  MainWindow& form_ = fixture_.form();
};

TEST_F(LookupTest, TheFifthByteStartsOneAvatarThenOnePortraitRequest) {
  Serve("12345", AsString(png_), "Tom");
  Serve("123456", AsString(png_), "Tom");
  SetFocus(form_.编辑框1().hwnd());
  TypeKeys("1234");
  ASSERT_TRUE(fixture_.PumpUntil([&] { return form_.编辑框1().Content() == "1234"; }));
  fixture_.Pump(100ms);
  EXPECT_EQ(server_.Connections(), 0);
  EXPECT_TRUE(asked_.empty());
  EXPECT_FALSE(form_.图片框1().HasPicture());

  TypeKeys("5");
  ASSERT_TRUE(fixture_.PumpUntil([&] { return asked_.size() >= 2; }));
  const std::vector<std::string> addresses = {
      std::string("http://") + settings::kAvatarHost + "/headimg_dl?bs=qq&dst_uin=12345&src_uin=*&fid=*&spec=100" +
          "&url_enc=0&referer=bu_interface&term_type=PC",
      std::string("http://") + settings::kPortraitHost + "/fcg-bin/cgi_get_portrait.fcg?uins= 12345"};
  EXPECT_EQ(asked_, addresses);
  std::vector<std::string> requestLines;
  for (const std::string& head : server_.Requests()) requestLines.push_back(RequestLine(head));
  EXPECT_EQ(requestLines, (std::vector<std::string>{"GET " + AvatarTarget("12345") + " HTTP/1.0",
                                                    "GET " + PortraitTarget("12345") + " HTTP/1.0"}));
  EXPECT_TRUE(form_.图片框1().HasPicture());
  EXPECT_EQ(Caption(), "Tom");

  // Each further change is a lookup of its own, for the whole text.
  TypeKeys("6");
  ASSERT_TRUE(fixture_.PumpUntil([&] { return asked_.size() >= 4; }));
  fixture_.Pump(100ms);
  EXPECT_EQ(server_.Requests().size(), 4u);
  EXPECT_EQ(RequestLine(server_.Requests()[2]), "GET " + AvatarTarget("123456") + " HTTP/1.0");
  EXPECT_EQ(RequestLine(server_.Requests()[3]), "GET " + PortraitTarget("123456") + " HTTP/1.0");
}

TEST_F(LookupTest, FromTheFifthByteOnEachTypedCharacterLooksUpTheWholeText) {
  // Typed one character at a time; after each, the requests that it makes:
  // the number as it goes on the wire, or none. In code page 936 青 is the
  // bytes C7 E0 and 松 CB C9: bytes are counted, not characters.
  TOLLIMER_NEEDS(WithoutGbkCodePage());
  const struct {
    const char* label;
    const wchar_t* typed;
    std::vector<std::string> sentAfterEach;  // "" for no request
  } cases[] = {
      {"ASCII", L"123456", {"", "", "", "", "12345", "123456"}},
      {"two Chinese characters and a digit: five bytes", L"\u9752\u677E" L"1", {"", "", "%C7%E0%CB%C91"}},
      {"a digit and two Chinese characters", L"1\u9752\u677E", {"", "", "1%C7%E0%CB%C9"}},
      {"four bytes in three characters", L"\u9752" L"12", {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Enter("");
    const HWND edit = form_.编辑框1().hwnd();
    for (std::size_t i = 0; c.typed[i] != L'\0'; ++i) {
      const std::size_t before = server_.Requests().size();
      SendMessageW(edit, WM_CHAR, c.typed[i], 1);
      std::vector<std::string> made;
      const std::vector<std::string> requests = server_.Requests();
      for (std::size_t r = before; r < requests.size(); ++r) made.push_back(RequestLine(requests[r]));
      const std::string& sent = c.sentAfterEach.at(i);
      std::vector<std::string> expected;
      if (!sent.empty()) {
        expected = {"GET " + AvatarTarget(sent) + " HTTP/1.0", "GET " + PortraitTarget(sent) + " HTTP/1.0"};
      }
      EXPECT_EQ(made, expected) << "after character " << i + 1;
    }
  }
}

TEST_F(LookupTest, FiveLettersLookUpLikeANumber) {
  Serve("abcde", AsString(png_), "Ann");
  Enter("abcde");
  EXPECT_EQ(server_.Requests().size(), 2u);
  EXPECT_TRUE(form_.图片框1().HasPicture());
  EXPECT_EQ(Caption(), "Ann");
}

TEST_F(LookupTest, EachAnswerShowsAsItShould) {
  const std::string html404 = "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>";
  const struct {
    const char* label;
    tollimer::testing::CannedReply avatar, portrait;
    bool picture;
    const char* caption;
  } cases[] = {
      {"an avatar and a record", Reply("200 OK", AsString(png_)), Reply("200 OK", Record("20001", "Tom")), true,
       "Tom"},
      {"an HTML error page for the avatar", Reply("404 Not Found", html404), Reply("200 OK", Record("20001", "Tom")),
       false, "Tom"},
      {"an avatar of seven bytes", Reply("200 OK", AsString(png_).substr(0, 7)),
       Reply("200 OK", Record("20001", "Tom")), false, "Tom"},
      {"no portrait", Reply("200 OK", AsString(png_)), Reply("404 Not Found", ""), true, ""},
      {"a record without a nickname", Reply("200 OK", AsString(png_)), Reply("200 OK", "portraitCallBack({})"), true,
       ""},
      {"an empty nickname", Reply("200 OK", AsString(png_)), Reply("200 OK", Record("20001", "")), true, ""},
      {"a record cut at a zero byte", Reply("200 OK", AsString(png_)),
       Reply("200 OK", Record("20001", std::string("Tom\0my", 6))), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // What the lookup before left: a picture and a nickname.
    Serve("10000", AsString(png_), "Before");
    Enter("10000");
    ASSERT_TRUE(form_.图片框1().HasPicture());
    ASSERT_EQ(Caption(), "Before");

    server_.Answer(AvatarTarget("20001"), c.avatar);
    server_.Answer(PortraitTarget("20001"), c.portrait);
    Enter("20001");
    EXPECT_EQ(form_.图片框1().HasPicture(), c.picture);
    EXPECT_EQ(Caption(), c.caption);
  }
}

TEST_F(LookupTest, TheAvatarIsSetBeforeThePortraitIsFetched) {
  // Both ways: a picture where there was none, and none where there was one.
  Serve("50000", AsString(png_), "Tom");
  server_.Answer(AvatarTarget("50001"), Reply("404 Not Found", "<html>Not Found</html>"));
  server_.Answer(PortraitTarget("50001"), Reply("200 OK", Record("50001", "Ann")));
  Enter("50000");
  Enter("50001");
  ASSERT_EQ(asked_.size(), 4u);
  EXPECT_EQ(pictureWhenAsked_, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(Caption(), "Ann");
}

TEST_F(LookupTest, UnreachableServerLeavesBothEmpty) {
  Serve("10000", AsString(png_), "Before");
  Enter("10000");
  ASSERT_TRUE(form_.图片框1().HasPicture());
  serverHost_ = RefusingHost();
  Enter("10001");
  EXPECT_EQ(asked_.size(), 4u);  // both fetches were tried
  EXPECT_FALSE(form_.图片框1().HasPicture());
  EXPECT_EQ(Caption(), "");
}

TEST_F(LookupTest, ShorteningOrClearingTheTextLeavesBothAsTheyWere) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  Serve("12345", AsString(png_), "Tom");
  SetFocus(form_.编辑框1().hwnd());
  TypeKeys("12345");
  ASSERT_TRUE(fixture_.PumpUntil([&] { return asked_.size() >= 2; }));
  fixture_.Pump(100ms);
  const std::size_t requests = server_.Requests().size();
  ASSERT_EQ(requests, 2u);
  const ClientPixels avatar = ScreenClient(form_.图片框1().hwnd());

  PressKey(VK_BACK);
  ASSERT_TRUE(fixture_.PumpUntil([&] { return form_.编辑框1().Content() == "1234"; }));
  Enter("");
  fixture_.Pump(200ms);
  EXPECT_EQ(server_.Requests().size(), requests);
  EXPECT_TRUE(form_.图片框1().HasPicture());
  EXPECT_EQ(Caption(), "Tom");
  EXPECT_EQ(ScreenClient(form_.图片框1().hwnd()).colours, avatar.colours);
}

TEST_F(LookupTest, GbkNicknameArrivesByteForByte) {
  TOLLIMER_NEEDS(WithoutGbkCodePage());
  // 李四（QQ）, and a first byte that a UTF-8 reading would reject.
  const std::string nickname = "\xC0\xEE\xCB\xC4\xA3\xA8QQ\xA3\xA9";
  Serve("30000", AsString(png_), nickname);
  Enter("30000");
  EXPECT_EQ(Caption(), nickname);
  EXPECT_EQ(WindowText(form_.透明标签1().hwnd()), L"\u674E\u56DB\uFF08QQ\uFF09");
}

TEST_F(LookupTest, AvatarShowsWhenTheWindowPaintsAfterTheLookup) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  Serve("40000", AsString(png_), "Tom");
  Enter("40000");
  fixture_.Pump(100ms);
  const ClientPixels onScreen = ScreenClient(form_.图片框1().hwnd());
  const ClientPixels printed = PrintClient(form_.图片框1().hwnd(), RGB(1, 2, 3));
  EXPECT_EQ(onScreen.colours, printed.colours);
  EXPECT_LT(onScreen.Count(GetSysColor(COLOR_BTNFACE)), 96 * 88 - 23 * 17 / 2);
}

}  // namespace
}  // namespace tollimer::test
