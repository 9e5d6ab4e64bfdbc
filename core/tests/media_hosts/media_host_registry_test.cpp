#include "media_hosts/media_host_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_host_test_kit.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/public_file_host.h"
#include "media_hosts/s3_media_host.h"
#include "media_hosts/webdav_media_host.h"

namespace tolvara {
namespace {

using testing::messageOf;

using ::testing::ElementsAre;

const MediaHostRegistry& registry() {
  static const MediaHostRegistry kRegistry = MediaHostRegistry::builtIn();
  return kRegistry;
}

TEST(MediaHostRegistry, BuiltInKindsInOrderWithTheirBadges) {
  std::vector<std::string> ids;
  for (const auto& descriptor : registry().descriptors()) ids.push_back(descriptor.id);
  EXPECT_THAT(ids, ElementsAre("litterbox", "s3", "webdav", "catbox", "manual"));

  const auto* litterbox = registry().descriptor("litterbox");
  ASSERT_NE(litterbox, nullptr);
  EXPECT_TRUE(litterbox->temporary);
  EXPECT_TRUE(litterbox->thirdParty);
  EXPECT_FALSE(litterbox->needsAccount);
  EXPECT_EQ(litterbox->maxBytes, 1'000'000'000);
  const auto* s3 = registry().descriptor("s3");
  EXPECT_EQ(s3->name, "S3-compatible bucket (AWS, R2, B2, MinIO)");
  EXPECT_THAT(s3->secretFields(),
              ElementsAre(::testing::Field(&MediaHostField::key, "secretAccessKey")));
  EXPECT_EQ(registry().descriptor("webdav")->maxBytes, std::nullopt);
  EXPECT_EQ(registry().descriptor("catbox")->docsPath, "docs/media-hosts.md#litterbox-and-catbox");
  EXPECT_EQ(registry().descriptor("nope"), nullptr);
  EXPECT_FALSE(registry().contains("nope"));
}

TEST(MediaHostRegistry, SplitSendsSecretFieldsToTheSecretStore) {
  const auto [plain, secret] = registry().split("catbox", {{"userhash", "abc"}, {"x", "1"}});
  EXPECT_EQ(plain, (MediaHostSettings{{"x", "1"}}));
  EXPECT_EQ(secret, (MediaHostSettings{{"userhash", "abc"}}));
  const auto [unknownPlain, unknownSecret] = registry().split("nope", {{"userhash", "abc"}});
  EXPECT_EQ(unknownPlain.size(), 1u);
  EXPECT_TRUE(unknownSecret.empty());
}

TEST(MediaHostRegistry, MissingFieldsInFieldOrder) {
  EXPECT_THAT(registry().missingFields("s3", {{"endpoint", "   "}, {"bucket", "b"}}),
              ElementsAre("Endpoint", "Access key ID", "Secret access key"));
  EXPECT_TRUE(registry().missingFields("litterbox", {}).empty());
  EXPECT_TRUE(registry().missingFields("nope", {}).empty());
}

TEST(MediaHostRegistry, CreateBuildsTheKindOrExplainsWhy) {
  const TolvaraHttp http({.logger = Logger("http")});
  const MediaHostOptions quiet{.log = Logger("media")};
  EXPECT_EQ(messageOf([&] { (void)registry().create("ftp", {}, http, quiet); }),
            "Unknown media host \"ftp\"");
  EXPECT_EQ(messageOf([&] {
              (void)registry().create("webdav", {{"username", "u"}}, http, quiet);
            }),
            "Fill in \"WebDAV folder URL\", \"App password\" in the media host settings");
  EXPECT_EQ(messageOf([&] {
              (void)registry().create("litterbox", {{"time", "2d"}}, http, quiet);
            }),
            "\"Keep files for\" must be 1h, 12h, 24h or 72h (got \"2d\")");

  EXPECT_EQ(registry().create("litterbox", {}, http, quiet)->id(), "litterbox");
  EXPECT_EQ(registry().create("catbox", {}, http, quiet)->name(), "Catbox");
  EXPECT_EQ(registry()
                .create("manual", {{"urlTemplate", "https://me.example/{name}"}}, http, quiet)
                ->id(),
            "manual");
  const auto s3 = registry().create("s3",
                                    {{"endpoint", "https://x.r2.cloudflarestorage.com"},
                                     {"bucket", "b"},
                                     {"accessKeyId", "k"},
                                     {"secretAccessKey", "s"}},
                                    http, quiet);
  EXPECT_EQ(dynamic_cast<S3CompatibleMediaHost&>(*s3).signer().region(), "auto");
  const auto webdav = registry().create(
      "webdav",
      {{"webdavUrl", "https://c.example/remote.php/webdav/"}, {"username", "u"}, {"password", "p"}},
      http, quiet);
  EXPECT_EQ(webdav->name(), "Nextcloud");
}

TEST(MediaHostRegistry, RegisteringAnIdTwiceIsAProgrammingError) {
  MediaHostRegistry own;
  own.register_({.id = "x"}, {});
  EXPECT_THROW(own.register_({.id = "x"}, {}), std::logic_error);
}

}  // namespace
}  // namespace tolvara
