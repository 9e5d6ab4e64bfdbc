#include <gtest/gtest.h>

#include "http/curl_transport.h"
#include "http/media_type.h"
#include "http/retry_after.h"
#include "http/tolvara_http.h"
#include "http/tolvara_response.h"

namespace tolvara {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const Timestamp kNow = Timestamp(sys_days{year{1994} / 11 / 6}) + 8h + 49min + 30s;

// A secure request is never redirected to plain http, whatever the case of its scheme.
TEST(RedirectProtocols, OnlyAPlainHttpRequestMayGoOnToHttp) {
  struct Case {
    const char* url;
    std::string_view expected;
  };
  const Case cases[] = {
      {"https://example.com/a", "https"},
      {"Https://example.com/a", "https"},
      {"HTTPS://example.com/a", "https"},
      {"hTtPs://example.com/a", "https"},
      {"http://example.com/a", "http,https"},
      {"HTTP://example.com/a", "http,https"},
      {"Http://example.com/a", "http,https"},
      {"httpx://example.com/a", "https"},
      {"example.com/a", "https"},
      {"", "https"},
  };
  for (const auto& c : cases) EXPECT_EQ(redirectProtocols(c.url), c.expected) << c.url;
}

TEST(RetryAfter, SecondsAndTheThreeDateForms) {
  struct Case {
    std::optional<std::string> header;
    std::optional<microseconds> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"5", microseconds(5s)},
      {"  120 ", microseconds(120s)},
      {"-3", std::nullopt},
      {"-0", microseconds(0)},
      {"-99999999999", std::nullopt},
      {"86400", microseconds(24h)},
      {"86401", std::nullopt},
      {"Mon, 07 Nov 1994 08:49:30 GMT", microseconds(24h)},
      {"Mon, 07 Nov 1994 08:49:31 GMT", std::nullopt},
      {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT", microseconds(7s)},
      {"Sunday, 06-Nov-94 08:49:37 GMT", microseconds(7s)},
      {"Sun Nov  6 08:49:37 1994", microseconds(7s)},
      {"Sun, 06 Nov 1994 08:00:00 GMT", microseconds(0)},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"soon", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseRetryAfter(c.header, kNow), c.expected) << c.header.value_or("(absent)");
  }
}

TEST(EncodeForm, KeepsOrderAndEncodesComponents) {
  EXPECT_EQ(TolvaraHttp::encodeForm({{"z", "a b"}, {"a", "x+y/é"}, {"k~.-_", ""}}),
            "z=a+b&a=x%2By%2F%C3%A9&k~.-_=");
  EXPECT_EQ(TolvaraHttp::encodeForm({}), "");
}

TEST(MediaTypeParse, ReadsTypeSubtypeAndParameters) {
  const auto type = MediaType::parse("Application/JSON; Charset=\"UTF-8\"; q=1");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->type, "application");
  EXPECT_EQ(type->subtype, "json");
  EXPECT_TRUE(type->hasParameter("charset"));
  EXPECT_EQ(type->toString(), "application/json; charset=UTF-8; q=1");
  EXPECT_FALSE(MediaType::parse("not a media type"));
  EXPECT_FALSE(MediaType::parse("text/"));
  EXPECT_FALSE(MediaType::parse("text/plain; charset"));
}

TEST(TolvaraResponseReads, JsonAndJsonMap) {
  const auto with = [](std::string body) {
    return TolvaraResponse{200, {}, std::move(body), "https://x.example/"};
  };
  EXPECT_EQ(with("").json(), std::nullopt);
  EXPECT_EQ(with("not json").json(), std::nullopt);
  EXPECT_EQ(with("{\"a\":1}").jsonMap(), Json({{"a", 1}}));
  EXPECT_EQ(with("[1]").jsonMap(), Json::object());
  EXPECT_EQ(with("").jsonMap(), Json::object());
  EXPECT_EQ(with("not json").jsonMap(), Json::object());
  EXPECT_EQ(with("{\"t\":\"a\xff\"}").json(), Json({{"t", "a\xEF\xBF\xBD"}}));
  // A network answer nested beyond the limit reads as no JSON, as any malformed answer.
  const std::size_t limit = json::kMaxNesting;
  EXPECT_TRUE(with(std::string(limit, '[') + std::string(limit, ']')).json());
  EXPECT_EQ(with(std::string(limit + 1, '[') + std::string(limit + 1, ']')).json(), std::nullopt);
  EXPECT_EQ(with("{\"id\":\"1\",\"x\":" + std::string(400000, '[')).jsonMap(), Json::object());
}

}  // namespace
}  // namespace tolvara
