// End to end against a real AT Protocol server: what the adapter sends is read back from the
// server's repository.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "adapters/adapter_exception.h"
#include "adapters/bluesky/bluesky_fixture.h"
#include "util/ascii.h"
#include "util/base64.h"

namespace tolvara {

MediaAttachment BlueskyFixture::png(const std::string& id, const std::string& alt) {
  files[id] = *base64UrlDecode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJg"
      "gg==");
  MediaAttachment m;
  m.id = id;
  m.path = "/media/" + id + ".png";
  m.mimeType = "image/png";
  m.sizeBytes = static_cast<std::int64_t>(files[id].size());
  m.width = 1;
  m.height = 1;
  m.fileName = id + ".png";
  m.altText = alt;
  return m;
}

namespace {

// Compared without regard to key order, which the server does not keep.
nlohmann::json plain(const Json& value) {
  return nlohmann::json::parse(value.dump());
}

std::string rkeyOf(const std::string& uri) {
  return uri.substr(uri.rfind('/') + 1);
}

class BlueskyPdsTest : public BlueskyFixture {};

TEST_F(BlueskyPdsTest, SignsInWithAnAppPasswordAndRenewsTheSession) {
  const auto account = pds().createAccount("alice");
  const ConnectResult signedIn = signIn(account);
  EXPECT_EQ(signedIn.account.id, "bluesky:" + account.did);
  EXPECT_EQ(signedIn.account.handle, "@" + account.handle);
  EXPECT_EQ(signedIn.account.config.dump(), Json({{"did", account.did},
                                                  {"handle", account.handle},
                                                  {"pds", pds().endpoint()},
                                                  {"service", pds().endpoint()}})
                                                .dump());
  EXPECT_EQ(signedIn.secrets.at("app_password"), account.appPassword);
  EXPECT_EQ(signedIn.secrets.at("token_type"), "Bearer");
  EXPECT_FALSE(signedIn.secrets.at("access_token").empty());
  EXPECT_FALSE(signedIn.secrets.at("refresh_token").empty());
  ASSERT_TRUE(signedIn.secrets.contains("expires_at"));

  auto context = makeContext();
  // A fresh session needs nothing.
  EXPECT_EQ(adapter.refreshSecrets(signedIn.account, signedIn.secrets, *context), std::nullopt);
  ASSERT_TRUE(adapter.readSignIn(signedIn.account, signedIn.secrets, nullptr));

  // A forced renewal goes through the refresh token and keeps the app password.
  const auto renewed = adapter.renewSignInNow(signedIn.account, signedIn.secrets, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("refresh_token"), signedIn.secrets.at("refresh_token"));
  EXPECT_EQ(renewed->at("app_password"), account.appPassword);
  EXPECT_TRUE(publish(post("renewed"), {signedIn.account, *renewed}).success);

  // A refused refresh token falls back to the app password.
  AccountSecrets refused = *renewed;
  refused["refresh_token"] = "not-a-token";
  const auto again = adapter.renewSignInNow(signedIn.account, refused, *context);
  ASSERT_TRUE(again);
  EXPECT_NE(again->at("refresh_token"), "not-a-token");
  EXPECT_EQ(again->at("app_password"), account.appPassword);
  EXPECT_TRUE(publish(post("signed in again"), {signedIn.account, *again}).success);

  // Without a usable app password only a reconnect helps.
  refused["app_password"] = "aaaa-bbbb-cccc-dddd";
  try {
    (void)adapter.renewSignInNow(signedIn.account, refused, *context);
    FAIL() << "renewed with a wrong app password";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().kind, PublishErrorKind::auth);
    EXPECT_EQ(failure.error().message,
              "Bluesky no longer accepts the app password (revoked?). Create a new one and "
              "reconnect the account.");
  }
  for (const std::string& line : logs) {
    EXPECT_EQ(line.find(account.appPassword), std::string::npos) << line;
  }
  adapter.disconnect(signedIn.account, *again, *context);
}

TEST_F(BlueskyPdsTest, SignInFormErrors) {
  const auto account = pds().createAccount("bob");
  struct Case {
    FormValues values;
    std::string message;
    std::optional<std::string> field;
  };
  const std::vector<Case> cases = {
      {{{"identifier", account.handle},
        {"app_password", "wxyz-wxyz-wxyz-wxyz"},
        {"service", pds().endpoint()}},
       "Bluesky did not accept that handle and app password. Check both and try again.",
       "app_password"},
      {{{"identifier", account.handle},
        {"app_password", account.password},
        {"service", pds().endpoint()}},
       "That does not look like an app password (xxxx-xxxx-xxxx-xxxx). Create one at bsky.app > "
       "Settings > Privacy and security > App passwords; never enter your main password.",
       "app_password"},
      {{{"identifier", account.handle},
        {"app_password", account.appPassword},
        {"service", "http://pds.example.com"}},
       "Hosting provider must be a web address like https://bsky.social",
       "service"},
      {{{"identifier", account.handle},
        {"app_password", account.appPassword},
        {"service", "ftp://pds.example.com"}},
       "Hosting provider must be a web address like https://bsky.social",
       "service"},
      {{{"identifier", " @ "}, {"app_password", account.appPassword}},
       "Enter your Bluesky handle",
       "identifier"},
  };
  for (const Case& c : cases) {
    auto context = makeContext();
    try {
      (void)adapter.connect(PlatformTier::openApi, c.values, *context);
      ADD_FAILURE() << "signed in: " << c.message;
    } catch (const ConnectException& failure) {
      EXPECT_EQ(failure.message(), c.message);
      EXPECT_EQ(failure.field(), c.field) << c.message;
    }
  }
  // The capital-letter form of an app password is the same password.
  FormValues upper{{"identifier", account.handle},
                   {"app_password", asciiUpper(account.appPassword)},
                   {"service", pds().endpoint() + "/some/path"}};
  auto context = makeContext();
  try {
    const auto connected = adapter.connect(PlatformTier::openApi, upper, *context);
    EXPECT_EQ(connected.account.configString("service"), pds().endpoint());
  } catch (const ConnectException& failure) {
    // The server itself compares app passwords as typed; the form must not be what refuses.
    EXPECT_EQ(failure.field(), "app_password") << failure.message();
    EXPECT_EQ(failure.message(),
              "Bluesky did not accept that handle and app password. Check both and try again.");
  }
}

TEST_F(BlueskyPdsTest, PostsFacetsLanguagesAndAnImageWithAltText) {
  const auto alice = pds().createAccount("alice");
  const auto carol = pds().createAccount("carol");
  const ConnectResult signedIn = signIn(alice);

  const std::string text =
      "Caf\xC3\xA9 with @" + carol.handle +
      " and @nobody.invalid \xF0\x9F\x98\x80 https://example.com/menu. #coffee!";
  PostVariant variant = post(text);
  variant.language = "pt_BR";
  variant.sensitive = true;
  variant.media = {png("pic", "A single pixel")};
  variant.extra = Json{{"bluesky.linkCard", false}};
  const PublishResult result = publish(variant, signedIn);
  ASSERT_TRUE(result.success) << result.toString();
  ASSERT_TRUE(result.remoteId);
  EXPECT_EQ(*result.remoteUrl,
            "https://bsky.app/profile/" + alice.handle + "/post/" + rkeyOf(*result.remoteId));

  const auto records = posts(alice.did);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["uri"], *result.remoteId);
  const Json& value = records[0]["value"];
  EXPECT_EQ(value["text"], text);
  EXPECT_EQ(value["langs"], Json::array({"pt-BR"}));
  // "Café with @" is 12 bytes; the handle, the emoji and the link follow.
  const std::size_t mentionStart = text.find('@');
  const std::size_t mentionEnd = mentionStart + 1 + carol.handle.size();
  const std::size_t linkStart = text.find("https://");
  const std::size_t linkEnd = linkStart + std::string("https://example.com/menu").size();
  const std::size_t tagStart = text.find('#');
  const nlohmann::json expected = nlohmann::json::parse(
      R"([{"index":{"byteStart":)" + std::to_string(mentionStart) + R"(,"byteEnd":)" +
      std::to_string(mentionEnd) +
      R"(},"features":[{"$type":"app.bsky.richtext.facet#mention","did":")" + carol.did +
      R"("}]},{"index":{"byteStart":)" + std::to_string(linkStart) + R"(,"byteEnd":)" +
      std::to_string(linkEnd) +
      R"(},"features":[{"$type":"app.bsky.richtext.facet#link","uri":"https://example.com/menu"}]},)" +
      R"({"index":{"byteStart":)" + std::to_string(tagStart) + R"(,"byteEnd":)" +
      std::to_string(tagStart + 7) +
      R"(},"features":[{"$type":"app.bsky.richtext.facet#tag","tag":"coffee"}]}])");
  EXPECT_EQ(plain(value["facets"]), expected);
  EXPECT_EQ(value["embed"]["$type"], "app.bsky.embed.images");
  ASSERT_EQ(value["embed"]["images"].size(), 1u);
  EXPECT_EQ(value["embed"]["images"][0]["alt"], "A single pixel");
  EXPECT_EQ(value["embed"]["images"][0]["image"]["mimeType"], "image/png");
  EXPECT_EQ(plain(value["embed"]["images"][0]["aspectRatio"]),
            nlohmann::json::parse(R"({"width":1,"height":1})"));
  EXPECT_EQ(
      plain(value["labels"]),
      nlohmann::json::parse(
          R"({"$type":"com.atproto.label.defs#selfLabels","values":[{"val":"graphic-media"}]})"));
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "info: Bluesky: @nobody.invalid does not resolve; leaving it as plain text"),
            logs.end());
  EXPECT_NE(std::find(progress.begin(), progress.end(), "Uploading image 1 of 1 to Bluesky"),
            progress.end());
}

TEST_F(BlueskyPdsTest, ALinkToAnIpAddressIsStoredAsALinkFacet) {
  const auto dora = pds().createAccount("dora");
  const ConnectResult signedIn = signIn(dora);
  const std::string address = "http://192.168.1.5:8080/tides";
  PostVariant variant = post("Tide tables at " + address + ".");
  variant.extra = Json{{"bluesky.linkCard", false}};
  const PublishResult result = publish(variant, signedIn);
  ASSERT_TRUE(result.success) << result.toString();
  const auto records = posts(dora.did);
  ASSERT_EQ(records.size(), 1u);
  const nlohmann::json expected = nlohmann::json::parse(
      R"([{"index":{"byteStart":15,"byteEnd":)" + std::to_string(15 + address.size()) +
      R"(},"features":[{"$type":"app.bsky.richtext.facet#link","uri":")" + address + R"("}]}])");
  EXPECT_EQ(plain(records[0]["value"]["facets"]), expected);
}

TEST_F(BlueskyPdsTest, ThreadsReplyToTheirRootAndParent) {
  const auto alice = pds().createAccount("alice");
  const ConnectResult signedIn = signIn(alice);
  const PublishResult result = publish(thread({"one", "two", "three"}), signedIn);
  ASSERT_TRUE(result.success) << result.toString();
  ASSERT_EQ(result.threadRemoteIds.size(), 3u);

  const auto records = posts(alice.did);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["value"]["text"], "one");
  EXPECT_FALSE(records[0]["value"].contains("reply"));
  EXPECT_EQ(records[1]["value"]["reply"]["root"]["uri"], records[0]["uri"]);
  EXPECT_EQ(records[1]["value"]["reply"]["parent"]["uri"], records[0]["uri"]);
  EXPECT_EQ(records[2]["value"]["reply"]["root"]["cid"], records[0]["cid"]);
  EXPECT_EQ(records[2]["value"]["reply"]["parent"]["uri"], records[1]["uri"]);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i]["uri"], result.threadRemoteIds[i]);
}

TEST_F(BlueskyPdsTest, AThreadThatBreaksOffResumesAfterItsLiveParts) {
  const auto alice = pds().createAccount("alice");
  ConnectResult signedIn = signIn(alice);
  PdsProxy proxy(std::stoi(pds().endpoint().substr(pds().endpoint().rfind(':') + 1)));
  signedIn.account.config["pds"] = proxy.url();
  std::atomic<int> creates{0};
  proxy.intercept = [&](const httplib::Request& request, httplib::Response& response,
                        const std::function<void()>&) {
    if (request.path != "/xrpc/com.atproto.repo.createRecord" || ++creates != 2) return false;
    response.status = 400;
    response.set_content(R"({"error":"InvalidRequest","message":"refused once"})",
                         "application/json");
    return true;
  };
  const PostVariant parts = thread({"first", "second", "third"});
  const PublishResult broken = publish(parts, signedIn);
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(broken.resumable);
  ASSERT_EQ(broken.threadRemoteIds.size(), 1u);
  EXPECT_EQ(broken.remoteId, broken.threadRemoteIds[0]);
  EXPECT_TRUE(broken.error->message.find("refused once") != std::string::npos)
      << broken.error->message;

  const PublishResult resumed =
      publish(parts.copyWith({.postedThreadIds = broken.threadRemoteIds}), signedIn);
  ASSERT_TRUE(resumed.success) << resumed.toString();
  ASSERT_EQ(resumed.threadRemoteIds.size(), 3u);
  EXPECT_EQ(resumed.threadRemoteIds[0], broken.threadRemoteIds[0]);

  const auto records = posts(alice.did);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1]["value"]["text"], "second");
  EXPECT_EQ(records[1]["value"]["reply"]["root"]["uri"], records[0]["uri"]);
  EXPECT_EQ(records[2]["value"]["reply"]["parent"]["uri"], records[1]["uri"]);
}

TEST_F(BlueskyPdsTest, ALostAnswerToACreateIsUnconfirmedAndNeverRepeated) {
  const auto alice = pds().createAccount("alice");
  ConnectResult signedIn = signIn(alice);
  PdsProxy proxy(std::stoi(pds().endpoint().substr(pds().endpoint().rfind(':') + 1)));
  signedIn.account.config["pds"] = proxy.url();
  proxy.intercept = [&](const httplib::Request& request, httplib::Response& response,
                        const std::function<void()>& forward) {
    if (request.path != "/xrpc/com.atproto.repo.createRecord") return false;
    forward();  // the server makes the record, but its answer never arrives
    response.status = 502;
    response.set_content("", "text/plain");
    return true;
  };
  const PublishResult result = publish(post("only once"), signedIn);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
  EXPECT_EQ(posts(alice.did).size(), 1u);
}

}  // namespace
}  // namespace tolvara
