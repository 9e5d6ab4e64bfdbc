// A network's site link: its short label, its tooltip and key, and that only web addresses open.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "widgets/platform_site_link.h"

namespace tolvara {
namespace {

TEST(PlatformSiteLink, Labels) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"https://www.tumblr.com/", "tumblr.com"},
      {"https://www.tumblr.com", "tumblr.com"},
      {"https://joinmastodon.org/servers", "joinmastodon.org/servers"},
      {"https://www.pixelfed.org/join/", "pixelfed.org/join/"},
      {"http://wwwfoo.example/", "wwwfoo.example"},
      {"not an address", "not an address"},
      {"", ""},
  };
  for (const auto& [address, label] : cases)
    EXPECT_EQ(PlatformSiteLink::labelOf(address), label) << address.toStdString();
}

TEST(PlatformSiteLink, FromADescriptor) {
  PlatformDescriptor tumblr;
  tumblr.id = "tumblr";
  tumblr.displayName = "Tumblr";
  tumblr.homepage = "https://www.tumblr.com/";
  PlatformSiteLink link(tumblr);
  EXPECT_EQ(link.objectName(), "site-link-tumblr");
  EXPECT_EQ(link.text(), "tumblr.com");
  EXPECT_EQ(link.toolTip(), "Open tumblr.com in your browser, to make an account on Tumblr");
  EXPECT_EQ(link.accessibleName(), link.toolTip());

  PlatformSiteLink labelled(tumblr, QString("No Tumblr account yet?"));
  EXPECT_EQ(labelled.text(), "No Tumblr account yet?");
  EXPECT_EQ(labelled.toolTip(), link.toolTip());

  // An address that is no web address is never handed to the desktop.
  PlatformDescriptor odd = tumblr;
  odd.id = "odd";
  odd.homepage = "file:///etc/passwd";
  PlatformSiteLink refused(odd);
  QSignalSpy spy(&refused, &PlatformSiteLink::activated);
  refused.resize(refused.sizeHint());
  QTest::mouseClick(&refused, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_FALSE(spy.at(0).at(0).toBool());
}

}  // namespace
}  // namespace tolvara
