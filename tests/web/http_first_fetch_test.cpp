// The process-wide internet handle from a fresh process: a fetch that fails
// before it needs the handle leaves it unset, the first fetch that gets past
// the address split opens it, and every later fetch reuses it.
#include <gtest/gtest.h>

#include <string>

#include "http_read_file.h"
#include "test_http_server.h"
#include "wininet_watch.h"

namespace tollimer {
namespace {

Bytes Fetch(const std::string& address) { return HttpReadFile(Text(std::string_view(address))); }

// A host name of `length` characters, in labels of at most 60, under .invalid,
// a domain that never resolves.
std::string LongHost(std::size_t length) {
  std::string host;
  while (host.size() + 8 < length) host += host.size() % 61 == 60 ? '.' : 'h';
  return host + ".invalid";
}

TEST(FirstFetch, OpensTheInternetHandleOnceAndOnlyWhenNeeded) {
  testing::TestHttpServer server;
  server.Answer("/a", testing::Reply("200 OK", "a"));
  const testing::WinInetWatch handles;
  ASSERT_TRUE(handles.ok());

  ASSERT_EQ(LongHost(256).size(), 256u);
  ASSERT_EQ(LongHost(257).size(), 257u);
  for (const std::string& unusable : {std::string(), "http://" + LongHost(257) + "/",
                                      server.Address("/" + std::string(2048, 'a'))}) {
    EXPECT_EQ(Fetch(unusable), Bytes()) << unusable;
    EXPECT_TRUE(handles.opened.empty()) << unusable;
  }
  EXPECT_EQ(server.Connections(), 0);

  // A host of exactly the limit gets past the split, so the handle opens,
  // though the name never resolves.
  EXPECT_EQ(Fetch("http://" + LongHost(256) + "/"), Bytes());
  ASSERT_EQ(handles.opened.size(), 1u);

  EXPECT_EQ(Fetch(server.Address("/a")), Bytes({'a'}));
  EXPECT_EQ(Fetch(server.Address("/a")), Bytes({'a'}));
  EXPECT_EQ(handles.opened.size(), 1u);
  EXPECT_EQ(handles.connectedOn, std::vector<HINTERNET>(handles.connectedOn.size(), handles.opened[0]));
  EXPECT_EQ(handles.connectedOn.size(), 3u);
  EXPECT_FALSE(handles.WasClosed(handles.opened[0]));
}

}  // namespace
}  // namespace tollimer
