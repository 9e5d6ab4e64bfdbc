#include "model/post_option.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

PostOption optionOfKind(PostOptionKind kind) {
  PostOption option;
  option.id = "opt";
  option.label = "Option";
  option.kind = kind;
  option.choices = {{"everyone", "Everyone"}, {"mentioned", "Mentioned people"}};
  return option;
}

struct CoerceCase {
  const char* name;
  PostOptionKind kind;
  Json raw;
  std::optional<Json> expected;
};

TEST(PostOptionCoerce, ByKind) {
  using K = PostOptionKind;
  const CoerceCase cases[] = {
      {"toggle bool", K::toggle, true, Json(true)},
      {"toggle text true", K::toggle, "true", Json(true)},
      {"toggle text false", K::toggle, "false", Json(false)},
      {"toggle is not trimmed", K::toggle, " true ", std::nullopt},
      {"toggle case matters", K::toggle, "True", std::nullopt},
      {"toggle number", K::toggle, 1, std::nullopt},
      {"choice trimmed", K::choice, " everyone ", Json("everyone")},
      {"choice unknown", K::choice, "nobody", std::nullopt},
      {"choice label is not a value", K::choice, "Everyone", std::nullopt},
      {"choice non-text", K::choice, 3, std::nullopt},
      {"text trimmed", K::text, "  r/pics \n", Json("r/pics")},
      {"text blank", K::text, " \t\u00a0", std::nullopt},
      {"text integer", K::text, 42, Json("42")},
      {"text float", K::text, 3.0, Json("3.0")},
      {"text bool", K::text, true, std::nullopt},
      {"number integer", K::number, 7, Json(7)},
      {"number whole float", K::number, 3.0, Json(3)},
      {"number fraction", K::number, 3.5, std::nullopt},
      {"number text spaced", K::number, " 12 ", Json(12)},
      {"number text signed", K::number, "-12", Json(-12)},
      {"number text junk", K::number, "12a", std::nullopt},
      {"number text fraction", K::number, "1.5", std::nullopt},
      {"number text hex", K::number, "0x10", std::nullopt},
      {"number text overflow", K::number, "99999999999999999999", std::nullopt},
      {"number huge float", K::number, 1e300, std::nullopt},
      {"number bool", K::number, false, std::nullopt},
      {"media list", K::mediaSelection, Json::array({"m1", "", 5, "m2"}),
       Json::array({"m1", "m2"})},
      {"media list empty after filter", K::mediaSelection, Json::array({"", 1}), std::nullopt},
      {"media not a list", K::mediaSelection, "m1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = optionOfKind(c.kind).coerce(c.raw);
    EXPECT_EQ(result, c.expected) << c.name;
    // Number results are integers, never floats.
    if (result && c.kind == K::number) {
      EXPECT_TRUE(result->is_number_integer()) << c.name;
    }
  }
}

TEST(PostOption, LabelOfFallsBackToTheValue) {
  const auto option = optionOfKind(PostOptionKind::choice);
  EXPECT_EQ(option.labelOf("mentioned"), "Mentioned people");
  EXPECT_EQ(option.labelOf("followers"), "followers");
  EXPECT_EQ(option.toString(), "PostOption(opt)");
}

TEST(PostOption, ValueInReadsIdThenAliasesInOrderWithoutDefault) {
  PostOption option;
  option.id = "pinterest.board";
  option.aliases = {"board", "boardId"};
  option.defaultValue = "fallback";

  EXPECT_EQ(option.valueIn<std::string>(Json::object()), std::nullopt);
  EXPECT_EQ(option.valueIn<std::string>(Json{{"boardId", "b2"}}), "b2");
  EXPECT_EQ(option.valueIn<std::string>(Json{{"boardId", "b2"}, {"board", "b1"}}), "b1");
  EXPECT_EQ(option.valueIn<std::string>(Json{{"board", "b1"}, {"pinterest.board", "p"}}), "p");
  EXPECT_EQ(option.valueIn<std::string>(Json{{"pinterest.board", nullptr}}), std::nullopt);
  EXPECT_EQ(option.valueIn<Json>(Json{{"board", 3}}), Json(3));
}

TEST(PostOption, ValueInOfAnotherTypeIsAnError) {
  PostOption option;
  option.id = "nsfw";
  EXPECT_THROW((void)option.valueIn<bool>(Json{{"nsfw", "yes"}}), JsonReadError);
  EXPECT_THROW((void)option.valueIn<std::int64_t>(Json{{"nsfw", 1.5}}), JsonReadError);
  EXPECT_THROW((void)option.valueIn<std::vector<std::string>>(Json{{"nsfw", Json::array({1})}}),
               JsonReadError);
  EXPECT_EQ(option.valueIn<bool>(Json{{"nsfw", true}}), true);
  EXPECT_EQ(option.valueIn<std::vector<std::string>>(Json{{"nsfw", Json::array({"a"})}}),
            std::vector<std::string>{"a"});
}

TEST(CanonicalOptionKeys, MovesAliasesToIds) {
  PostOption p;
  p.id = "P";
  p.aliases = {"B", "C"};
  const std::vector<PostOption> options{p};

  struct Case {
    const char* name;
    Json input;
    Json expected;
  };
  const Case cases[] = {
      {"alias only", Json{{"x", 1}, {"B", "b"}}, Json{{"x", 1}, {"P", "b"}}},
      {"id wins over alias", Json{{"P", "p"}, {"B", "b"}}, Json{{"P", "p"}}},
      {"first alias wins", Json{{"C", "c"}, {"B", "b"}}, Json{{"P", "b"}}},
      {"neither", Json{{"x", 1}}, Json{{"x", 1}}},
  };
  for (const auto& c : cases) {
    const Json before = c.input;
    const Json result = canonicalOptionKeys(options, c.input);
    EXPECT_EQ(result.dump(), c.expected.dump()) << c.name;  // key order included
    EXPECT_EQ(c.input, before) << c.name << ": the caller's map must not change";
  }
}

}  // namespace
}  // namespace tolvara
