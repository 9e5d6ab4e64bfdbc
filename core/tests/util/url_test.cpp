#include "util/url.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  for (const char* yes :
       {"https://example.social/@me/1", "http://127.0.0.1:8080/x", "HTTPS://A.B"}) {
    EXPECT_TRUE(isWebAddress(yes)) << yes;
  }
  for (const char* no :
       {"javascript:alert(1)", "JavaScript://example.com/%0Aalert(1)", "data:text/html,x",
        "file:///etc/passwd", "/relative", "https://", "https:///path", "https://exa mple.com",
        "https://example.com/\nx", "mailto:a@b.c", ""}) {
    EXPECT_FALSE(isWebAddress(no)) << no;
  }
}

TEST(UrlParts, SplitsEachPartAsWritten) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* userInfo;  // nullptr: none
    const char* host;
    bool ipLiteral;
    const char* port;  // nullptr: none
    const char* path;
    const char* query;     // nullptr: none
    const char* fragment;  // nullptr: none
  };
  const Case cases[] = {
      {"HTTPS://User:pw@API.Example.com:8443/a/b?x=1#frag", "HTTPS", "User:pw", "API.Example.com",
       false, "8443", "/a/b", "x=1", "frag"},
      {"http://[::1]:80/", "http", nullptr, "::1", true, "80", "/", nullptr, nullptr},
      {"http://[FE80::1]", "http", nullptr, "FE80::1", true, nullptr, "", nullptr, nullptr},
      {"http://a@b@host/", "http", "a@b", "host", false, nullptr, "/", nullptr, nullptr},
      {"http://host:/x", "http", nullptr, "host", false, "", "/x", nullptr, nullptr},
      {"https://h?q#f", "https", nullptr, "h", false, nullptr, "", "q", "f"},
      {"mailto:ann@example.com", "mailto", nullptr, "", false, nullptr, "ann@example.com", nullptr,
       nullptr},
      {"/relative/path?x", "", nullptr, "", false, nullptr, "/relative/path", "x", nullptr},
      {"no address", "", nullptr, "", false, nullptr, "no address", nullptr, nullptr},
      {"a/b:c", "", nullptr, "", false, nullptr, "a/b:c", nullptr, nullptr},
      {"myapp://callback?code=1", "myapp", nullptr, "callback", false, nullptr, "", "code=1",
       nullptr},
  };
  for (const Case& c : cases) {
    const auto parts = UrlParts::split(c.text);
    ASSERT_TRUE(parts) << c.text;
    EXPECT_EQ(parts->scheme, c.scheme) << c.text;
    EXPECT_EQ(parts->userInfo,
              c.userInfo ? std::optional<std::string_view>(c.userInfo) : std::nullopt)
        << c.text;
    EXPECT_EQ(parts->host, c.host) << c.text;
    EXPECT_EQ(parts->ipLiteral, c.ipLiteral) << c.text;
    EXPECT_EQ(parts->port, c.port ? std::optional<std::string_view>(c.port) : std::nullopt)
        << c.text;
    EXPECT_EQ(parts->path, c.path) << c.text;
    EXPECT_EQ(parts->query, c.query ? std::optional<std::string_view>(c.query) : std::nullopt)
        << c.text;
    EXPECT_EQ(parts->fragment,
              c.fragment ? std::optional<std::string_view>(c.fragment) : std::nullopt)
        << c.text;
  }
}

TEST(UrlParts, RefusesWhatIsNoAddress) {
  for (const char* text : {"http://[::1/", "http://[::1]x/", "http://host:port/", "1http://x",
                           ":no-scheme", "java\tscript:alert(1)", "http://h:8a0/"}) {
    EXPECT_FALSE(UrlParts::split(text)) << text;
  }
}

TEST(UrlParse, LowerCasesDecodesAndChecksThePort) {
  const auto url = Url::parse("HTTPS://User:pw@API.Example.com:8443/a/b?x=1&y=a+b%21#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->userInfo, "User:pw");
  EXPECT_EQ(url->host, "api.example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "x=1&y=a+b%21");
  EXPECT_EQ(url->fragment, "frag");
  EXPECT_EQ(url->queryParameters(), (QueryParameters{{"x", "1"}, {"y", "a b!"}}));
  EXPECT_EQ(url->toString(), "https://User:pw@api.example.com:8443/a/b?x=1&y=a+b%21#frag");
  EXPECT_EQ(Url::parse("http://[::1]:80/")->host, "::1");
  EXPECT_EQ(Url::parse("http://[::1]:80/")->toString(), "http://[::1]:80/");
  EXPECT_EQ(Url::parse("http://ex%41mple.com/")->host, "example.com");
  EXPECT_EQ(Url::parse("http://host:/")->port, std::nullopt);
  EXPECT_EQ(Url::parse("http://host:65535/")->port, 65535);
  EXPECT_FALSE(Url::parse("http://host:99999/"));
  EXPECT_FALSE(Url::parse("http://host:000080/"));
  EXPECT_EQ(urlHost("myapp://callback?code=1"), "callback");
  EXPECT_EQ(urlHost("no address"), "");
  EXPECT_EQ(urlHost("http://[::1/"), "");
}

TEST(QueryString, EncodesAndReadsPairs) {
  EXPECT_EQ(encodeQuery({{"z", "a b"}, {"a", "x+y/é"}, {"k~.-_", ""}}),
            "z=a+b&a=x%2By%2F%C3%A9&k~.-_=");
  EXPECT_EQ(parseQueryString("a=1&&b&c=x+y%2B%zz"),
            (QueryParameters{{"a", "1"}, {"b", ""}, {"c", "x y+%zz"}}));
}

TEST(ResolveUrl, FollowsTheReferenceExamplesOfTheStandard) {
  const Url base = *Url::parse("http://a/b/c/d;p?q");
  const std::vector<std::pair<std::string, std::string>> cases{{"g:h", "g:h"},
                                                               {"g", "http://a/b/c/g"},
                                                               {"./g", "http://a/b/c/g"},
                                                               {"g/", "http://a/b/c/g/"},
                                                               {"/g", "http://a/g"},
                                                               {"//g", "http://g"},
                                                               {"?y", "http://a/b/c/d;p?y"},
                                                               {"g?y", "http://a/b/c/g?y"},
                                                               {"#s", "http://a/b/c/d;p?q#s"},
                                                               {"", "http://a/b/c/d;p?q"},
                                                               {".", "http://a/b/c/"},
                                                               {"..", "http://a/b/"},
                                                               {"../g", "http://a/b/g"},
                                                               {"../../g", "http://a/g"},
                                                               {"../../../g", "http://a/g"},
                                                               {"/./g", "http://a/g"},
                                                               {"g/../h", "http://a/b/c/h"},
                                                               {"./g/.", "http://a/b/c/g/"}};
  for (const auto& [reference, expected] : cases) {
    const auto resolved = resolveUrl(base, reference);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->toString(), expected) << reference;
  }
  EXPECT_EQ(resolveUrl(*Url::parse("https://site.test"), "mp")->toString(), "https://site.test/mp");
  EXPECT_FALSE(resolveUrl(base, "http://[::1"));
}

TEST(LoopbackHost, OnlyHostsThatNeverLeaveThisMachine) {
  for (const std::string_view host : {"localhost", "::1", "127.0.0.1", "127.1.2.3"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  for (const std::string_view host :
       {"", "localhost.example.org", "127.0.0.1.example.org", "127.0.0", "128.0.0.1", "::2",
        "127.0.0.x", "example.org"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

}  // namespace
}  // namespace tolvara
