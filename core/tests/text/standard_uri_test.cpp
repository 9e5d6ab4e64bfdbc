#include "text/standard_uri.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

TEST(StandardUriFormTest, WritesAddressesInOneForm) {
  struct Case {
    const char* address;
    const char* expected;  // nullptr: does not parse
  };
  const Case cases[] = {
      {"https://example.com/post", "https://example.com/post"},
      {"HTTPS://Example.COM/Path", "https://example.com/Path"},
      {"https://example.com:443/a", "https://example.com/a"},
      {"http://example.com:80/a", "http://example.com/a"},
      {"https://example.com:8443/a", "https://example.com:8443/a"},
      {"http://example.com:/a", "http://example.com/a"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"https://example.com/a/..", "https://example.com/"},
      {"https://example.com", "https://example.com"},
      {"http://x.io/%7euser/%2f", "http://x.io/~user/%2F"},
      {"http://x.io/a b?q=1 2#f g", "http://x.io/a%20b?q=1%202#f%20g"},
      {"http://x.io/100%", "http://x.io/100%25"},
      {"http://x.io/caf\xC3\xA9", "http://x.io/caf%C3%A9"},
      {"http://User@Host.io/", "http://User@host.io/"},
      {"http://[::1]:80/", "http://[::1]/"},
      {"mailto:Ann@Example.com", "mailto:Ann@Example.com"},
      {"example.com/a", "example.com/a"},
      {"http://host:port/", nullptr},
      {"http://[::1/", nullptr},
      {"1http://x.io", nullptr},
  };
  for (const Case& c : cases) {
    const auto form = standardUriForm(c.address);
    if (c.expected) {
      ASSERT_TRUE(form.has_value()) << c.address;
      EXPECT_EQ(*form, c.expected);
    } else {
      EXPECT_FALSE(form.has_value()) << c.address << " gave " << form.value_or("");
    }
  }
}

}  // namespace
}  // namespace tolvara
