#include "adapters/server_id.h"

#include <gtest/gtest.h>

#include "adapters/adapter_context.h"
#include "http/tolvara_http.h"

namespace tolvara {
namespace {

TEST(ServerId, OnlyIdsThatStayOnePathSegmentAreTaken) {
  struct Case {
    std::string id;
    bool usable;
  };
  const Case cases[] = {
      {"109876543210987654", true},
      {"9g4x7z1k2a", true},
      {"3kabc2xyz7q2s", true},
      {"5f3c2b1a0e9d8c7b6a5f4e3d", true},
      {"$event:matrix.example", true},
      {"01HZX-._~", true},
      {std::string(kLongestServerId, 'a'), true},
      {std::string(kLongestServerId + 1, 'a'), false},
      {std::string(1 << 20, '7'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"../../../x?y=", false},
      {"a/b", false},
      {"a\\b", false},
      {"1?fields=access_token", false},
      {"1#fragment", false},
      {"..%2F..%2Fme", false},
      {"a b", false},
      {"line\nbreak", false},
      {std::string("nul\0id", 6), false},
      {"del\x7f", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkedServerId(c.id).has_value(), c.usable) << c.id.substr(0, 40);
  }
  // Numbers are ids too; other JSON values are none.
  EXPECT_EQ(serverIdAt(Json{{"id", 1234567890123}}, "id"), "1234567890123");
  EXPECT_EQ(serverIdAt(Json{{"id", ".."}}, "id"), std::nullopt);
  EXPECT_EQ(serverIdAt(Json{{"id", Json::object()}}, "id"), std::nullopt);
}

TEST(ServerId, AddressesAreWebAddressesOfBoundedLength) {
  EXPECT_EQ(checkedServerAddress("https://mastodon.test/@alice/1"),
            "https://mastodon.test/@alice/1");
  EXPECT_EQ(checkedServerAddress("javascript:alert(1)"), std::nullopt);
  EXPECT_EQ(checkedServerAddress("https://a.test/" + std::string(kLongestServerAddress, 'x')),
            std::nullopt);
}

TEST(ServerId, ARefusedPostIdIsAnUnknownOutcomeAndARefusedMediaIdAPlainFailure) {
  AdapterContext context(
      nullptr, TolvaraHttp(HttpSettings{.logger = Logger("http")}), nullptr, {}, {},
      AdapterContextOptions{.log = Logger("test"), .networkName = std::string("Example")});
  const std::string huge(1 << 20, '7');
  const PublishError post = refusedPostIdError(context, huge);
  EXPECT_TRUE(post.outcomeUnknown);
  EXPECT_FALSE(post.retryable);
  ASSERT_TRUE(post.raw);
  EXPECT_LT(post.raw->size(), 200u);

  const PublishError media = refusedMediaIdError("Example", "..");
  EXPECT_FALSE(media.outcomeUnknown);
  EXPECT_FALSE(media.retryable);
  EXPECT_EQ(media.message, "Example answered the upload with an unusable media id");
}

}  // namespace
}  // namespace tolvara
