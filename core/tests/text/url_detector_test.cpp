#include "text/url_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

#include "text/icu_pattern.h"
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
      {"a\u200Ehttps://a.com\u200Fb", {"https://a.com"}},
  };
  for (const FindCase& c : cases) EXPECT_EQ(linkTexts(c.text), c.links) << c.text;
}

// A bare domain must end at a label boundary: "shop.company" is no link to "shop.com".
TEST(UrlDetectorTest, BareDomainEndsAtLabelBoundary) {
  const FindCase cases[] = {
      {"visit shop.company today", {}},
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
  EXPECT_EQ(linkTexts("https://bücher.example/x").size(), 1u);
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

// The two link patterns written as regular expressions: the detector's scanners must find
// exactly what these find, on any text.
std::string oracleTlds() {
  std::vector<std::string> tlds{
      "com",   "org",    "net",     "edu",     "gov",   "mil",    "int",    "io",    "co",
      "ai",    "app",    "dev",     "me",      "info",  "biz",    "xyz",    "tv",    "fm",
      "gg",    "social", "blog",    "news",    "art",   "design", "page",   "site",  "online",
      "store", "shop",   "tech",    "cloud",   "live",  "video",  "studio", "world", "zone",
      "club",  "us",     "uk",      "ca",      "au",    "nz",     "de",     "fr",    "es",
      "it",    "nl",     "be",      "ch",      "at",    "se",     "no",     "dk",    "fi",
      "pl",    "cz",     "ie",      "pt",      "br",    "mx",     "ar",     "cl",    "jp",
      "kr",    "cn",     "tw",      "hk",      "sg",    "in",     "id",     "ph",    "th",
      "vn",    "my",     "ru",      "ua",      "tr",    "il",     "za",     "ng",    "ke",
      "eg",    "eu",     "asia",    "ly",      "to",    "sh",     "is",     "cc",    "ws",
      "st",    "link",   "click",   "lol",     "wtf",   "fyi",    "pub",    "bsky",  "moe",
      "cafe",  "space",  "network", "systems", "tools", "codes",  "run",    "town",  "city",
      "one",   "two",    "red",     "blue",    "pink",  "black",  "rocks",  "wiki",  "science",
      "pro",   "name",   "mobi"};
  std::stable_sort(tlds.begin(), tlds.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  for (const std::string& tld : tlds) {
    if (!out.empty()) out += '|';
    for (char c : tld) out += std::string("[") + c + static_cast<char>(c - 32) + "]";
  }
  return out;
}

constexpr const char* kOracleSpace =
    "\\t\\n\\u000B\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";

std::vector<std::pair<size_t, size_t>> oracleMatches(const IcuPattern& pattern,
                                                     const std::u16string& text) {
  std::vector<std::pair<size_t, size_t>> out;
  pattern.forEachMatch(text, [&](size_t s, size_t e) { out.emplace_back(s, e); });
  return out;
}

TEST(UrlDetectorTest, ScannersAgreeWithTheRegularExpressions) {
  const IcuPattern scheme(std::string("(?<![A-Za-z0-9_@/])[hH][tT][tT][pP][sS]?://[^") +
                          kOracleSpace + "<>\"'`\\u200E\\u200F\\u202A-\\u202E\\u2066-\\u2069]+");
  const IcuPattern bare(
      std::string("(?<![A-Za-z0-9_@./\\-])") +
      "(?:[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?\\.)+(?:" + oracleTlds() +
      ")(?![A-Za-z0-9\\-])(?![A-Za-z0-9_.\\-]*@)(?::[0-9]{2,5})?(?:/[^" + kOracleSpace +
      "<>\"'`]*)?");
  const std::vector<std::u16string> alphabet{
      u"a",      u"b",  u"x",  u"co",   u"com", u"m",  u"pany",    u"cafe",     u".",
      u".",      u".",  u"-",  u"_",    u"@",   u"/",  u":",       u"8",        u"80",
      u" ",      u"(",  u")",  u"'",    u"é",   u"日", u"http://", u"HTTPS://", u"www.",
      u"\u200E", u"uk", u"io", u"?q=1", u"#",   u"\n"};
  // Trailing punctuation as the detector trims it (hosts here never reach 63 characters).
  const auto trimmed = [](const std::u16string& text, size_t start, size_t end) {
    const std::u16string trim = u").,;:!?\"']}>*_";
    while (end > start && trim.find(text[end - 1]) != std::u16string::npos) {
      if (text[end - 1] == u')') {
        const auto link = text.substr(start, end - start);
        if (std::count(link.begin(), link.end(), u'(') >=
            std::count(link.begin(), link.end(), u')'))
          break;
      }
      --end;
    }
    return end;
  };
  std::mt19937 random(20261213);
  for (int round = 0; round < 5000; ++round) {
    std::u16string text;
    const int pieces = 1 + static_cast<int>(random() % 10);
    for (int i = 0; i < pieces; ++i) text += alphabet[random() % alphabet.size()];

    std::vector<std::pair<size_t, size_t>> expected;
    for (const auto& [s, e] : oracleMatches(scheme, text)) {
      const size_t end = trimmed(text, s, e);
      if (end > s) expected.emplace_back(s, end);
    }
    const size_t schemeCount = expected.size();
    for (const auto& [s, e] : oracleMatches(bare, text)) {
      const bool overlaps =
          std::any_of(expected.begin(), expected.begin() + static_cast<long>(schemeCount),
                      [&](const auto& k) { return s < k.second && e > k.first; });
      const size_t end = trimmed(text, s, e);
      if (!overlaps && end > s) expected.emplace_back(s, end);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<size_t, size_t>> found;
    for (const UrlMatch& m : UrlDetector::find(std::u16string_view(text))) {
      found.emplace_back(m.start, m.end);
    }
    EXPECT_EQ(found, expected) << toUtf8(text);
  }
}

}  // namespace
}  // namespace tolvara
