// The readers of stored style fields: what counts as a value of each kind, the clamps, and the
// fallbacks for absent, mistyped and out-of-range values.
#include "media/json_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "media/caption_style.h"

namespace tolvara {
namespace {

// One stored value under "v"; a missing value leaves the key out.
Json objectWith(const std::optional<Json>& value) {
  Json object = Json::object();
  if (value) object["v"] = *value;
  return object;
}

TEST(JsonFields, NumbersAreFiniteAndClampedAndFallBackOtherwise) {
  struct Case {
    const char* name;
    std::optional<Json> value;
    std::optional<double> number;
    double in;    // numberIn(fallback 7, range -1 .. 2)
    int integer;  // integerIn(fallback 9, range -5 .. 5)
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {"an integer", Json(1), 1.0, 1.0, 1},
      {"a fraction, rounded to the nearest integer", Json(2.6), 2.6, 2.0, 3},
      {"below the range", Json(-3.5), -3.5, -1.0, -4},
      {"far beyond an int", Json(1e300), 1e300, 2.0, 5},
      {"far below an int", Json(-1e300), -1e300, -1.0, -5},
      {"an unsigned integer", Json(std::uint64_t{4}), 4.0, 2.0, 4},
      {"not a number", Json(std::nan("")), std::nullopt, 7.0, 9},
      {"infinite", Json(inf), std::nullopt, 7.0, 9},
      {"a number in a text", Json("1"), std::nullopt, 7.0, 9},
      {"a boolean", Json(true), std::nullopt, 7.0, 9},
      {"null", Json(nullptr), std::nullopt, 7.0, 9},
      {"absent", std::nullopt, std::nullopt, 7.0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json object = objectWith(c.value);
    EXPECT_EQ(json_fields::number(object, "v"), c.number);
    // The fallback stands as given even outside the range.
    EXPECT_EQ(json_fields::numberIn(object, "v", 7, -1, 2), c.in);
    EXPECT_EQ(json_fields::integerIn(object, "v", 9, -5, 5), c.integer);
  }
}

TEST(JsonFields, ColoursAreTheLow32BitsOfAnInteger) {
  struct Case {
    const char* name;
    std::optional<Json> value;
    std::optional<std::uint32_t> colour;
  };
  const std::vector<Case> cases{
      {"opaque red", Json(0xFFFF0000u), 0xFFFF0000u},
      {"without alpha", Json(0x123456), 0x00123456u},
      {"negative, as written by a signed writer", Json(-1), 0xFFFFFFFFu},
      {"above 32 bits", Json(std::uint64_t{0x1'2233'4455}), 0x22334455u},
      {"largest unsigned", Json(std::numeric_limits<std::uint64_t>::max()), 0xFFFFFFFFu},
      {"a floating-point number", Json(255.0), std::nullopt},
      {"a text", Json("#FF0000"), std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json object = objectWith(c.value);
    EXPECT_EQ(json_fields::colour(object, "v"), c.colour);
    EXPECT_EQ(json_fields::colourOr(object, "v", 0xAB), c.colour.value_or(0xAB));
    if (c.value) {
      EXPECT_EQ(json_fields::colourOf(*c.value), c.colour);
    }
  }
}

TEST(JsonFields, FlagsTextsAndNamesTakeOnlyTheirOwnType) {
  struct Case {
    const char* name;
    std::optional<Json> value;
    std::optional<bool> flag;
    std::optional<std::string> text;
    std::optional<CaptionPlacement> placement;
  };
  const std::vector<Case> cases{
      {"true", Json(true), true, std::nullopt, std::nullopt},
      {"false", Json(false), false, std::nullopt, std::nullopt},
      {"a known name", Json("blockAbove"), std::nullopt, "blockAbove",
       CaptionPlacement::blockAbove},
      {"a name in another case", Json("Top"), std::nullopt, "Top", std::nullopt},
      {"an unknown name", Json("left"), std::nullopt, "left", std::nullopt},
      {"an empty text", Json(""), std::nullopt, "", std::nullopt},
      {"a one", Json(1), std::nullopt, std::nullopt, std::nullopt},
      {"a text that says true", Json("true"), std::nullopt, "true", std::nullopt},
      {"absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json object = objectWith(c.value);
    EXPECT_EQ(json_fields::flag(object, "v"), c.flag);
    EXPECT_EQ(json_fields::flagOr(object, "v", true), c.flag.value_or(true));
    EXPECT_EQ(json_fields::text(object, "v"), c.text);
    EXPECT_EQ(json_fields::name<CaptionPlacement>(object, "v"), c.placement);
    EXPECT_EQ(json_fields::nameOr(object, "v", CaptionPlacement::middle),
              c.placement.value_or(CaptionPlacement::middle));
  }
}

TEST(JsonFields, AnythingButAnObjectHasNoFields) {
  for (const Json& notObject : {Json::array({1, 2}), Json("v"), Json(3), Json(nullptr)}) {
    SCOPED_TRACE(notObject.dump());
    EXPECT_EQ(json_fields::at(notObject, "v"), nullptr);
    EXPECT_EQ(json_fields::numberIn(notObject, "v", 4, 0, 1), 4);
    EXPECT_EQ(json_fields::colour(notObject, "v"), std::nullopt);
    EXPECT_TRUE(json_fields::flagOr(notObject, "v", true));
  }
  const Json object{{"v", 1}};
  ASSERT_NE(json_fields::at(object, "v"), nullptr);
  EXPECT_EQ(*json_fields::at(object, "v"), 1);
  EXPECT_EQ(json_fields::at(object, "w"), nullptr);
}

}  // namespace
}  // namespace tolvara
