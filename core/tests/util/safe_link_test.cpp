#include <gtest/gtest.h>

#include "util/safe_link.h"

namespace tolvara {
namespace {

TEST(SafeHref, OnlyWebMailAndSiteRelativeAddressesAreLinks) {
  struct Case {
    const char* address;
    const char* expected;  // nullptr: not a link
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", "https://example.com/a?b#c"},
      {"  HTTP://Example.com  ", "HTTP://Example.com"},
      {"http://user:pw@host:8080/x", "http://user:pw@host:8080/x"},
      {"http://[::1]:80/", "http://[::1]:80/"},
      {"https://example.com/a b", "https://example.com/a b"},
      {"mailto:ann@example.com", "mailto:ann@example.com"},
      {"/about", "/about"},
      {"javascript:alert(1)", nullptr},
      {"JavaScript:alert(1)", nullptr},
      {"java\tscript:alert(1)", nullptr},
      {"data:text/html,<script>", nullptr},
      {"vbscript:msgbox", nullptr},
      {"//evil.example/x", nullptr},
      {"https://", nullptr},
      {"https:///path", nullptr},
      {"http:example.com", nullptr},
      {"http://host:port/", nullptr},
      {"http://[::1/", nullptr},
      {"mailto:nobody", nullptr},
      {"mailto:?to=a@b", nullptr},
      {"example.com", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto& c : cases) {
    const auto href = safeHref(c.address);
    if (c.expected) {
      ASSERT_TRUE(href.has_value()) << c.address;
      EXPECT_EQ(*href, c.expected);
    } else {
      EXPECT_FALSE(href.has_value()) << c.address;
    }
  }
}

}  // namespace
}  // namespace tolvara
