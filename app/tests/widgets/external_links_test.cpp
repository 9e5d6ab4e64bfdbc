// Only web addresses open in the browser; the site link's short label.
#include <gtest/gtest.h>

#include "widgets/external_links.h"

namespace tolvara {
namespace {

TEST(ExternalLinks, OnlyHttpAndHttpsOpen) {
  struct Case {
    const char* address;
    bool openable;
  };
  const std::vector<Case> cases = {
      {"https://social.example/@ada/1", true}, {"http://blog.example/post", true},
      {"HTTPS://EXAMPLE.ORG", true},           {"  https://example.org  ", true},
      {"file:///etc/passwd", false},           {"javascript:alert(1)", false},
      {"ftp://example.org/file", false},       {"tolvara://open", false},
      {"mailto:ada@example.org", false},       {"https://", false},
      {"example.org/no-scheme", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOpenableWebAddress(c.address), c.openable) << c.address;
  EXPECT_FALSE(openWebAddress("file:///etc/passwd"));
}

TEST(ExternalLinks, SiteLinkLabels) {
  EXPECT_EQ(PlatformSiteLink::labelOf("https://www.tumblr.com/"), "tumblr.com");
  EXPECT_EQ(PlatformSiteLink::labelOf("https://joinmastodon.org/servers"),
            "joinmastodon.org/servers");
  EXPECT_EQ(PlatformSiteLink::labelOf("not an address"), "not an address");
  PlatformSiteLink link("tumblr", "Tumblr", "https://www.tumblr.com/");
  EXPECT_EQ(link.objectName(), "site-link-tumblr");
  EXPECT_EQ(link.toolTip(), "Open tumblr.com in your browser, to make an account on Tumblr");
}

}  // namespace
}  // namespace tolvara
