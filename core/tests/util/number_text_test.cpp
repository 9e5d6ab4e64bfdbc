#include "util/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvara {
namespace {

TEST(ShortestDoubleText, WritesTheStoredForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {3.0, "3.0"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {1.3333333333333333, "1.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.91, "1.91"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {0.000001, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortestDoubleText(c.value), c.text) << c.text;
}

TEST(FixedDecimalText, RoundsExactHalvesAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {1.91, 2, "1.91"},      {2.5, 2, "2.50"},     {1.125, 2, "1.13"}, {1.375, 2, "1.38"},
      {1.625, 2, "1.63"},     {-1.125, 2, "-1.13"}, {9.995, 2, "9.99"},  // 9.995 is just below
      {9.999, 2, "10.00"},    {0.5, 0, "1"},        {2.5, 0, "3"},      {-9.5, 0, "-10"},
      {1.0049999, 2, "1.00"}, {1.7777, 1, "1.8"},   {12.0, 1, "12.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixedDecimalText(c.value, c.decimals), c.text) << c.text;
}

}  // namespace
}  // namespace tolvara
