// One whole lookup in the real window against a loopback server, for a
// 100 x 100 avatar in each format: both fetches, the decode, the nickname
// and the label's repaint, and the window's paint of the new avatar. The
// total, and how it splits.
//
//   lookup_bench INPUT_FOLDER [lookups per format, default 200]
//
// INPUT_FOLDER holds picture-100.{jpg,png,gif,bmp,pcx}, as
// bench/picture-inputs.sh writes them. Each round runs the handler once as
// the tool does (the total) and once step by step with a clock between the
// steps (the split); medians are reported.
#include <windows.h>

#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "handlers.h"
#include "http_read_file.h"
#include "lookup.h"
#include "main_window.h"
#include "settings.h"
#include "test_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using tollimer::Bytes;
using tollimer::Text;

constexpr char kNumber[] = "12345";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Sends the lookup's requests to the server: the host that the build fixed
// gives way to the server's, path and query stay.
class ServerFetch {
 public:
  explicit ServerFetch(const tollimer::testing::TestHttpServer& server) : server_(server.HostAndPort()) {}
  Bytes operator()(const Text& address) const {
    std::string onServer(address.view());
    for (const char* host : {tollimer::settings::kAvatarHost, tollimer::settings::kPortraitHost}) {
      const std::string prefix = std::string("http://") + host + "/";
      if (onServer.compare(0, prefix.size(), prefix) == 0) {
        onServer.replace(0, prefix.size() - 1, "http://" + server_);
        break;
      }
    }
    return tollimer::HttpReadFile(Text(onServer));
  }

 private:
  std::string server_;
};

struct Split {
  std::vector<double> total, fetchAvatar, decode, fetchPortrait, nickname, label, paint;
};

// What the window paints once the handler has returned: the picture box.
void PaintPending(tollimer::MainWindow& form) {
  RedrawWindow(form.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// The handler's steps with a clock between them, and after them the
// window's paint of the new avatar.
void TimeSteps(tollimer::MainWindow& form, const ServerFetch& fetch, Split& split) {
  Clock::time_point at = Clock::now();
  const Bytes avatar = fetch(tollimer::AvatarAddress(form.编辑框1().Content()));
  split.fetchAvatar.push_back(MillisecondsSince(at));
  at = Clock::now();
  form.图片框1().SetPicture(avatar);
  split.decode.push_back(MillisecondsSince(at));
  at = Clock::now();
  const Bytes portrait = fetch(tollimer::PortraitAddress(form.编辑框1().Content()));
  split.fetchPortrait.push_back(MillisecondsSince(at));
  at = Clock::now();
  const Text nickname = tollimer::ExtractNickname(tollimer::BytesToText(portrait));
  split.nickname.push_back(MillisecondsSince(at));
  at = Clock::now();
  form.透明标签1().SetCaption(nickname);  // repaints the label and what lies under it at once
  split.label.push_back(MillisecondsSince(at));
  at = Clock::now();
  PaintPending(form);
  split.paint.push_back(MillisecondsSince(at));
}

double TimeWholeLookup(tollimer::MainWindow& form, const ServerFetch& fetch) {
  const Clock::time_point start = Clock::now();
  tollimer::LookUpNumber(form, fetch);
  PaintPending(form);
  return MillisecondsSince(start);
}

// Lets the window handle what is queued, as the event loop would between
// two changes of the edit box.
void Drain(tollimer::MainWindow& form) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message != WM_QUIT) form.ProcessMessage(message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lookup_bench INPUT_FOLDER [lookups per format]\n");
    return 2;
  }
  const std::string inputs = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  if (FAILED(OleInitialize(nullptr))) return 1;
  int result = 0;
  {
    tollimer::test::FakeBrowserClass browser;
    tollimer::FormHandlers quiet;
    quiet.numberChanged = [](tollimer::MainWindow&) {};
    auto form = tollimer::MainWindow::Create(tollimer::test::kFakeBrowser, quiet);
    if (!form) return 1;
    form->Show();
    SetWindowTextA(form->编辑框1().hwnd(), kNumber);
    Drain(*form);

    tollimer::testing::TestHttpServer server;
    const ServerFetch fetch(server);
    const std::string avatarTarget = std::string(tollimer::AvatarAddress(kNumber).view()).substr(
        std::string("http://").size() + std::string(tollimer::settings::kAvatarHost).size());
    server.Answer("/fcg-bin/cgi_get_portrait.fcg?uins=%2012345",
                  tollimer::testing::Reply("200 OK", "portraitCallBack({\"12345\":[\"http://qlogo1.store.qq.com/"
                                                     "qzone/12345/12345/100\",12,-1,0,0,0,\"Nickname\",0]})"));

    std::printf("one lookup, 127.0.0.1, %d rounds per format; median ms\n", rounds);
    std::printf("%-5s %8s | %8s %8s %8s %8s %8s %8s %8s\n", "", "whole", "avatar", "decode", "portrait", "nickname",
                "label", "paint", "sum");
    for (const char* format : {"jpg", "png", "gif", "bmp", "pcx"}) {
      const std::string avatar = ReadFile(inputs + "/picture-100." + format);
      if (avatar.empty()) {
        std::fprintf(stderr, "missing %s/picture-100.%s\n", inputs.c_str(), format);
        result = 1;
        break;
      }
      server.Answer(avatarTarget, tollimer::testing::Reply("200 OK", avatar));
      Split split;
      for (int i = 0; i < 10; ++i) TimeWholeLookup(*form, fetch);  // warm-up
      Drain(*form);
      if (!form->图片框1().HasPicture()) {
        std::fprintf(stderr, "the %s avatar shows no picture\n", format);
        result = 1;
        break;
      }
      for (int round = 0; round < rounds; ++round) {
        split.total.push_back(TimeWholeLookup(*form, fetch));
        Drain(*form);
        TimeSteps(*form, fetch, split);
        Drain(*form);
      }
      const double parts[] = {Median(split.fetchAvatar), Median(split.decode),   Median(split.fetchPortrait),
                              Median(split.nickname),    Median(split.label),    Median(split.paint)};
      double sum = 0;
      for (double part : parts) sum += part;
      std::printf("%-5s %8.2f | %8.2f %8.2f %8.2f %8.3f %8.2f %8.2f %8.2f\n", format, Median(split.total), parts[0],
                  parts[1], parts[2], parts[3], parts[4], parts[5], sum);
    }
  }
  OleUninitialize();
  return result;
}
