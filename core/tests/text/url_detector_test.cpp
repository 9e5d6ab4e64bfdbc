#include "text/url_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

#include "util/utf8.h"

namespace tolvara {
namespace {

std::vector<std::string> linkTexts(const std::string& text) {
  std::vector<std::string> out;
  for (const UrlMatch& m : UrlDetector::find(text)) out.push_back(m.text);
  return out;
}

struct FindCase {
  std::string text;
  std::vector<std::string> links;
};

TEST(UrlDetectorTest, FindsLinksAsTheCountsSeeThem) {
  const FindCase cases[] = {
      {"no links here", {}},
      {"write to alice@example.com today", {}},
      {"see https://example.com.", {"https://example.com"}},
      {"(see https://example.com)", {"https://example.com"}},
      {"(https://en.wikipedia.org/wiki/Foo_(bar)).", {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
      {"HTTPS://EXAMPLE.COM/A", {"HTTPS://EXAMPLE.COM/A"}},
      {"end!?\"' https://a.io/x!?\"'", {"https://a.io/x"}},
      {"version 1.2.3 and 2.0", {}},
      {"follow me at news.example.social now", {"news.example.social"}},
      {"https://a.io/see/example.com/here", {"https://a.io/see/example.com/here"}},
      {"two: example.com and https://b.org", {"example.com", "https://b.org"}},
      {"www.example.co.uk/path?q=1", {"www.example.co.uk/path?q=1"}},
      {"example.com:8080/x", {"example.com:8080/x"}},
      {"my.cafe is open", {"my.cafe"}},
      {"xhttps://a.com", {}},
      {"/https://a.com and @example.com and _a.com", {}},
      {"日本example.comへ", {"example.com"}},
      {"https://example.com日本語のテキスト", {"https://example.com"}},
      {"test ELPAÍS.com", {"ELPAÍS.com"}},
      {"see https://a.io/x*_ and a.io/x_", {"https://a.io/x", "a.io/x"}},
      {"mail name+tag@a.io or a.b@c.io", {}},
      {"a\u200Ehttps://a.com\u200Fb", {"https://a.com"}},
  };
  for (const FindCase& c : cases) EXPECT_EQ(linkTexts(c.text), c.links) << c.text;
}

// A server on the user's own machine or network is written with its IP address after the
// scheme; without a scheme an address is only numbers.
TEST(UrlDetectorTest, SchemeLinksMayNameAnIpAddress) {
  const FindCase cases[] = {
      {"see http://127.0.0.1:2368/my-post/ now", {"http://127.0.0.1:2368/my-post/"}},
      {"(https://192.168.0.10/a?b=1).", {"https://192.168.0.10/a?b=1"}},
      {"http://[::1]:8080/x and http://[fe80::1]", {"http://[::1]:8080/x", "http://[fe80::1]"}},
      {"see http://10.0.0.1.", {"http://10.0.0.1"}},
      {"http://1.2.3.4.example.com/x", {"http://1.2.3.4.example.com/x"}},
      {"http://256.1.1.1/x and http://1.2.3/x and http://1.2.3.4.5/x", {}},
      {"bare 127.0.0.1:8080/x and [::1]", {}},
      {"xhttp://127.0.0.1/", {}},
  };
  for (const FindCase& c : cases) EXPECT_EQ(linkTexts(c.text), c.links) << c.text;
}

// A bare domain must end at a label boundary: "shop.comp" is no link to "shop.com".
TEST(UrlDetectorTest, BareDomainEndsAtLabelBoundary) {
  const FindCase cases[] = {
      {"visit shop.comp today", {}},
      {"visit shop.company today", {"shop.company"}},
      {"see example.com-thing", {}},
      {"see example.com2", {}},
      {"see example.com, then", {"example.com"}},
      {"see example.com/path", {"example.com/path"}},
      {"see example.com_", {"example.com"}},
      {"blog.cafeteria", {}},
      {"blog.cafe", {"blog.cafe"}},
  };
  for (const FindCase& c : cases) EXPECT_EQ(linkTexts(c.text), c.links) << c.text;
}

TEST(UrlDetectorTest, PositionsAreUtf16Units) {
  const auto matches = UrlDetector::find("😀 example.com");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].start, 3u);
  EXPECT_EQ(matches[0].end, 14u);
  EXPECT_FALSE(matches[0].hasScheme);
  EXPECT_EQ(matches[0].normalized(), "https://example.com");

  const auto scheme = UrlDetector::find("go http://a.io");
  ASSERT_EQ(scheme.size(), 1u);
  EXPECT_TRUE(scheme[0].hasScheme);
  EXPECT_EQ(scheme[0].normalized(), "http://a.io");
}

TEST(UrlDetectorTest, SchemeLinkHostLabelsMustFitDns) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  EXPECT_EQ(linkTexts("https://" + label63 + ".com/x").size(), 1u);
  EXPECT_TRUE(linkTexts("https://" + label64 + ".com/x").empty());
  EXPECT_TRUE(linkTexts("https://user@" + label64 + ":8080/x").empty());
  // "bücher" is "xn--bcher-kva": 4 + 9, well within 63.
  EXPECT_EQ(linkTexts("https://bücher.de/x").size(), 1u);
  // 60 "ü" encode to far more than 59 Punycode characters.
  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += "ü";
  EXPECT_TRUE(linkTexts("https://" + umlauts + ".de").empty());
}

TEST(UrlDetectorTest, PunycodeLengthFollowsRfc3492) {
  struct Case {
    std::string label;
    size_t length;
  };
  const Case cases[] = {
      {"bücher", 9},    // bcher-kva
      {"münchen", 10},  // mnchen-3ya
      {"例え", 7},      // r8jz45g
      {"abc", 4},       // abc-
      {"ü", 3},         // tda
      {"пример", 8},    // e1afmkfd
      {"中文", 7},      // fiq228c
  };
  for (const Case& c : cases) EXPECT_EQ(UrlDetector::punycodeLength(c.label), c.length) << c.label;
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

// On any text the links come ordered and apart, each is the text between its indices, and a
// link found in context is found whole when it stands alone.
TEST(UrlDetectorTest, LinksAreOrderedApartAndStandAlone) {
  const std::vector<std::u16string> alphabet{
      u"a",      u"b",  u"x",  u"co",   u"com", u"m",  u"pany",    u"cafe",     u".",
      u".",      u".",  u"-",  u"_",    u"@",   u"/",  u":",       u"8",        u"80",
      u" ",      u"(",  u")",  u"'",    u"é",   u"日", u"http://", u"HTTPS://", u"www.",
      u"\u200E", u"uk", u"io", u"?q=1", u"#",   u"\n", u"t.co/",   u"みんな",   u"$"};
  std::mt19937 random(20261213);
  for (int round = 0; round < 5000; ++round) {
    std::u16string text;
    const int pieces = 1 + static_cast<int>(random() % 10);
    for (int i = 0; i < pieces; ++i) text += alphabet[random() % alphabet.size()];
    const auto found = UrlDetector::find(std::u16string_view(text));
    size_t previousEnd = 0;
    for (const UrlMatch& m : found) {
      ASSERT_LT(m.start, m.end) << toUtf8(text);
      EXPECT_GE(m.start, previousEnd) << toUtf8(text);
      previousEnd = m.end;
      EXPECT_EQ(m.text, toUtf8(text.substr(m.start, m.end - m.start)));
      const auto alone = UrlDetector::find(m.text);
      ASSERT_EQ(alone.size(), 1u) << m.text << " in " << toUtf8(text);
      EXPECT_EQ(alone[0].text, m.text);
      EXPECT_EQ(alone[0].hasScheme, m.hasScheme);
    }
  }
}

}  // namespace
}  // namespace tolvara
