#include "util/json.h"

#include <gtest/gtest.h>

#include "util/bounded_text.h"

namespace tolvara {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
  text += inner.empty() ? "1" : inner;
  for (std::size_t i = depth; i > 0; --i) text += (i - 1) % 2 == 0 ? "]" : "}";
  return text;
}

// Outside JSON is read up to a fixed nesting; beyond it the text is refused like broken JSON.
TEST(JsonText, NestingUpToTheLimitIsReadBeyondItRefused) {
  const std::size_t limit = json::kMaxNesting;
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {nested(limit), true},
      {nested(limit + 1), false},
      {nested(100000), false},
      {std::string(100000, '['), false},  // not even closed
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
      {"{\"a\": [1, 2", false},
      {"[1e999]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    EXPECT_EQ(json::tryParseText(c.text).has_value(), c.readable);
    if (c.readable) {
      EXPECT_NO_THROW((void)json::parseText(c.text));
    } else {
      EXPECT_THROW((void)json::parseText(c.text), JsonReadError);
    }
  }
  try {
    (void)json::parseText(std::string(limit + 1, '[') + std::string(limit + 1, ']'));
    FAIL();
  } catch (const JsonReadError& error) {
    EXPECT_EQ(std::string(error.what()),
              "is nested deeper than 256 levels (at byte " + std::to_string(limit + 1) + ")");
  }
  EXPECT_EQ(json::nestingOf(json::parseText(nested(limit))), limit);
  EXPECT_EQ(json::nestingOf(Json(1)), 0u);
  EXPECT_EQ(json::nestingOf(Json::parse(R"({"a":[[]],"b":{}})")), 3u);
}

TEST(BoundedText, CutsAtTheLimitInUtf16UnitsAndMarksTheCut) {
  EXPECT_EQ(boundedText("short"), "short");
  EXPECT_EQ(boundedText(std::string(600, 'x')), std::string(600, 'x'));
  EXPECT_EQ(boundedText(std::string(601, 'x')), std::string(600, 'x') + "\u2026");
  // A pair of surrogates is never split.
  EXPECT_EQ(boundedText("ab\U0001F600", 3), "ab\u2026");
  EXPECT_EQ(boundedText("ab\U0001F600", 4), "ab\U0001F600");
}

}  // namespace
}  // namespace tolvara
