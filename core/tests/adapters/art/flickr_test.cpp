#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/art/art_fixture.h"
#include "adapters/art/flickr_adapter.h"
#include "auth/oauth1_credentials.h"
#include "handoff/handoff_plan.h"
#include "model/post_target.h"
#include "support/fake_flickr_server.h"

namespace tolvara {
namespace {

class FlickrTest : public ArtFixture {
 protected:
  ConnectResult connect(const FormValues& values, PlatformTier tier = PlatformTier::byokApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  std::pair<std::string, std::string> refusal(const FormValues& values) {
    try {
      (void)connect(values);
    } catch (const ConnectException& failure) {
      return {failure.message(), failure.field().value_or("")};
    }
    return {"no failure", ""};
  }
  FormValues app() { return {{"apiKey", "fl-key-3c9d2e"}, {"apiSecret", "fl-secret-77aa01"}}; }
  ConnectResult signedIn() {
    const auto [token, secret] = flickr.grant();
    ConnectedAccount a;
    a.id = "flickr:12345678@N01";
    a.platformId = "flickr";
    a.tier = PlatformTier::byokApi;
    a.displayName = "Ada Lens";
    a.config = Json{{"userNsid", "12345678@N01"}};
    const OAuth1Credentials credentials{"fl-key-3c9d2e", "fl-secret-77aa01", token, secret};
    return ConnectResult{.account = a, .secrets = credentials.toSecrets()};
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = makeContext(timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  PostVariant photos(int count) {
    PostVariant v = artwork("Morning light over the bay");
    v.title = "Harbour";
    v.tags = {"sunset", "golden hour", "sky"};
    for (int i = 1; i <= count; ++i) {
      v.media.push_back(media("p" + std::to_string(i), "image/jpeg",
                              "JPEG-" + std::to_string(i) + std::string(64, 'x'),
                              "harbour-" + std::to_string(i) + ".jpg"));
    }
    return v;
  }
  static std::map<std::string, std::string> textFields(
      const std::vector<testing::MultipartPart>& parts) {
    std::map<std::string, std::string> out;
    for (const auto& part : parts) {
      if (part.filename.empty()) out[part.name] = part.content;
    }
    return out;
  }

  testing::FakeFlickr flickr;
  FlickrAdapter adapter{
      FlickrAdapterSettings{.hosts = {.web = flickr.url(), .upload = flickr.url()}}};
};

TEST_F(FlickrTest, ConnectRunsTheThreeLeggedSignIn) {
  const ConnectResult result = connect(app());
  EXPECT_EQ(result.account.id, "flickr:12345678@N01");
  EXPECT_EQ(result.account.displayName, "Ada Lens");
  EXPECT_EQ(result.account.handle, "adalens");
  EXPECT_EQ(result.account.profileUrl, flickr.url() + "/photos/12345678@N01/");
  EXPECT_EQ(result.account.config, (Json{{"userNsid", "12345678@N01"}, {"username", "adalens"}}));
  const auto credentials = OAuth1Credentials::fromSecrets(result.secrets);
  ASSERT_TRUE(credentials.has_value());
  EXPECT_EQ(credentials->consumerKey, "fl-key-3c9d2e");
  EXPECT_TRUE(flickr.with([&](auto& s) { return s.accessTokens.contains(credentials->token); }));
  EXPECT_EQ(flickr.with([](auto& s) { return s.callbacks; }),
            std::vector<std::string>{"http://127.0.0.1:52771/callback"});
  ASSERT_EQ(broker->opened.size(), 1u);
  EXPECT_NE(broker->opened[0].find("perms=write"), std::string::npos);
  EXPECT_EQ(adapter.reconnectFieldSources().at("apiSecret"), "oauth1_consumer_secret");
  expectNoSecret({credentials->token, credentials->tokenSecret, "fl-secret-77aa01"});
}

TEST_F(FlickrTest, TheReturnMustNameThisSignInsRequestToken) {
  struct Case {
    std::string name;
    std::function<std::string(std::string)> tamper;
    std::string message;
  };
  const std::string different =
      "Flickr sent back a different sign-in than TOLVARA asked for; try again";
  const std::vector<Case> cases{
      {"another request token",
       [](std::string landed) {
         const auto at = landed.find("oauth_token=") + 12;
         return landed.replace(at, landed.find('&', at) - at, "72157-request-999");
       },
       different},
      {"no request token at all",
       [](std::string landed) {
         const auto at = landed.find("oauth_token=");
         return landed.erase(at, landed.find('&', at) + 1 - at);
       },
       different},
      {"no verifier and no code",
       [](std::string landed) { return landed.substr(0, landed.find('?')); },
       "You did not allow TOLVARA to upload to Flickr."},
  };
  for (const Case& c : cases) {
    broker->tamper = c.tamper;
    const auto [message, field] = refusal(app());
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(field, "") << c.name;
  }
  // None of them reached the access-token call.
  EXPECT_TRUE(flickr.with([](auto& s) { return s.accessTokens.empty(); }));
}

TEST_F(FlickrTest, ConnectRefusals) {
  EXPECT_EQ(refusal({{"apiSecret", "x"}}).second, "apiKey");
  EXPECT_EQ(
      refusal({{"apiKey", "x"}}),
      std::make_pair(std::string("Enter the Secret of your Flickr app"), std::string("apiSecret")));
  EXPECT_EQ(refusal({{"apiKey", "fl-key-3c9d2e"}, {"apiSecret", "wrong-secret"}}).first,
            "Flickr did not accept the Key and Secret (signature_invalid). Copy both again from "
            "127.0.0.1/services/apps/by/me, and check that this device's date and time are right.");
  EXPECT_TRUE(
      refusal({{"apiKey", "nope"}, {"apiSecret", "x"}})
          .first.starts_with("Flickr did not accept the Key and Secret (consumer_key_unknown)"));
  // The device's clock is off: Flickr refuses the time stamp like a wrong signature.
  flickr.with([](auto& s) { s.now += 3600; });
  EXPECT_TRUE(refusal(app()).first.starts_with("Flickr did not accept the Key and Secret"));

  FlickrAdapter unreachable{FlickrAdapterSettings{
      .hosts = {.web = "http://127.0.0.1:" + std::to_string(testing::refusedPort())}}};
  auto context = makeContext();
  try {
    (void)unreachable.connect(PlatformTier::byokApi, app(), *context);
    FAIL();
  } catch (const ConnectException& failure) {
    EXPECT_TRUE(failure.message().starts_with("Could not reach Flickr (")) << failure.message();
    EXPECT_TRUE(failure.message().ends_with("). Check your connection and try again."));
  }
  const ConnectResult handoff = connect({}, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.displayName, "Flickr (hand-off)");
}

TEST_F(FlickrTest, EveryFileBecomesAPhotoWithSignedFields) {
  const ConnectResult account = signedIn();
  PostVariant v = photos(2);
  v.visibility = Visibility::followers;
  v.artwork->maturity = ArtworkMaturity::mature;
  const PublishResult result = publish(v, account);
  ASSERT_TRUE(result.success) << result.error->message;
  const auto [uploaded, ids] = flickr.with([](auto& s) { return std::pair{s.photos, s.photoIds}; });
  ASSERT_EQ(uploaded.size(), 2u);
  EXPECT_EQ(result.remoteId, ids[0]);
  EXPECT_EQ(result.threadRemoteIds, ids);
  EXPECT_EQ(result.remoteUrl, flickr.url() + "/photos/12345678@N01/" + ids[0] + "/");

  const auto fields = textFields(uploaded[0]);
  EXPECT_EQ(fields.at("title"), "Harbour");
  EXPECT_EQ(fields.at("description"), "Morning light over the bay");
  EXPECT_EQ(fields.at("tags"), "sunset \"golden hour\" sky");
  EXPECT_EQ(fields.at("is_public"), "0");
  EXPECT_EQ(fields.at("is_friend"), "1");
  EXPECT_EQ(fields.at("is_family"), "1");
  EXPECT_EQ(fields.at("safety_level"), "2");
  EXPECT_EQ(fields.at("content_type"), "3");
  EXPECT_EQ(fields.at("hidden"), "1");
  // The signed parameters come first, "oauth_signature" last, then the file.
  ASSERT_GE(uploaded[0].size(), 2u);
  EXPECT_EQ(uploaded[0][uploaded[0].size() - 2].name, "oauth_signature");
  EXPECT_EQ(uploaded[0].back().name, "photo");
  EXPECT_EQ(uploaded[0].back().filename, "harbour-1.jpg");
  EXPECT_EQ(uploaded[1].back().content, files.at("p2"));
  std::set<std::string> oauth;
  for (const auto& [key, value] : fields) {
    if (key.starts_with("oauth_")) oauth.insert(key);
  }
  EXPECT_EQ(oauth, (std::set<std::string>{"oauth_consumer_key", "oauth_nonce",
                                          "oauth_signature_method", "oauth_timestamp",
                                          "oauth_version", "oauth_token", "oauth_signature"}));
  EXPECT_NE(textFields(uploaded[0]).at("oauth_nonce"), textFields(uploaded[1]).at("oauth_nonce"));
  expectNoSecret({account.secrets.at("oauth1_token"), account.secrets.at("oauth1_token_secret"),
                  "fl-secret-77aa01"});

  const PublishResult single = publish(photos(1), account);
  ASSERT_TRUE(single.success);
  EXPECT_TRUE(single.threadRemoteIds.empty());
}

TEST_F(FlickrTest, UploadFieldsFollowVisibilityMaturityAndContentType) {
  PostVariant v = artwork("");
  v.visibility = Visibility::unlisted;
  v.extra = Json{{"flickrContentType", "screenshot"}};
  const auto field = [](const QueryParameters& fields, const std::string& key) {
    for (const auto& [name, value] : fields) {
      if (name == key) return value;
    }
    return std::string("absent");
  };
  QueryParameters fields = FlickrAdapter::uploadFields(v);
  EXPECT_EQ(field(fields, "is_public"), "1");
  EXPECT_EQ(field(fields, "hidden"), "2");
  EXPECT_EQ(field(fields, "content_type"), "2");
  EXPECT_EQ(field(fields, "title"), "absent");
  EXPECT_EQ(field(fields, "tags"), "absent");
  v.visibility = Visibility::private_;
  v.artwork.reset();
  fields = FlickrAdapter::uploadFields(v);
  EXPECT_EQ(field(fields, "is_public") + field(fields, "is_friend") + field(fields, "is_family"),
            "000");
  EXPECT_EQ(field(fields, "safety_level"), "1");

  ConnectedAccount api;
  api.tier = PlatformTier::byokApi;
  v = photos(1);
  v.extra = Json{{"flickrContentType", "meme"}};
  const auto issues = adapter.validate(v, api);
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues.back().code, "flickr.content_type");
  EXPECT_EQ(issues.back().message,
            "flickrContentType must be photo, screenshot or art, not \"meme\"");
}

TEST_F(FlickrTest, UploadErrorsByFlickrCode) {
  const ConnectResult account = signedIn();
  struct Case {
    int code;
    PublishErrorKind kind;
    bool retryable;
    bool notAllowed;
    std::string message;
  };
  const std::vector<Case> cases{
      {99, PublishErrorKind::auth, false, true,
       "Uploading to Flickr: Flickr says TOLVARA may not upload for you (Insufficient "
       "permissions). Reconnect Flickr and allow it to upload."},
      {6, PublishErrorKind::quota, true, false,
       "Uploading to Flickr: Your Flickr account reached its upload limit (Insufficient "
       "permissions)"},
      {5, PublishErrorKind::validation, false, false,
       "Uploading to Flickr: Insufficient permissions"},
      {105, PublishErrorKind::network, true, false,
       "Uploading to Flickr: Flickr could not take the upload right now (Insufficient "
       "permissions); TOLVARA tries again later"},
      {42, PublishErrorKind::platform, false, false,
       "Uploading to Flickr: Insufficient permissions"},
  };
  for (const Case& c : cases) {
    flickr.with([&](auto& s) {
      s.uploadFailures[s.uploadRequests + 1] = {c.code, "Insufficient permissions"};
    });
    const PublishResult result = publish(photos(1), account);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->kind, c.kind) << c.code;
    EXPECT_EQ(result.error->retryable, c.retryable) << c.code;
    EXPECT_EQ(result.error->notAllowed, c.notAllowed) << c.code;
  }

  // A signature the server recomputes differently is refused with code 96.
  ConnectResult forged = account;
  forged.secrets["oauth1_token_secret"] = "not-the-secret";
  const PublishResult refused = publish(photos(1), forged);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(refused.error->message,
            "Uploading to Flickr: Flickr refused the sign-in (Invalid "
            "signature). Reconnect Flickr in Accounts.");

  // An answer that is not Flickr's XML.
  TolvaraResponse page;
  page.statusCode = 503;
  page.bodyBytes = "<html><body>Down";
  try {
    (void)FlickrApi::photoIdFrom(page);
    FAIL();
  } catch (const FlickrException& failure) {
    EXPECT_EQ(failure.message(), "Flickr answered HTTP 503 without its usual reply");
    const PublishError error = FlickrApi::mapUploadError(failure);
    EXPECT_EQ(error.kind, PublishErrorKind::network);
    EXPECT_TRUE(error.retryable);
  }
}

TEST_F(FlickrTest, APartialFailureKeepsThePhotosOnlineAndRetryUploadsOnlyTheRest) {
  const ConnectResult account = signedIn();
  flickr.with([](auto& s) { s.uploadFailures[2] = {6, "User exceeded upload limit"}; });
  const PostVariant variant = photos(3);
  const PublishResult broken = publish(variant, account);
  ASSERT_FALSE(broken.success);
  const auto [requests, online] = flickr.with([](auto& s) {
    return std::pair{s.uploadRequests, s.photoIds};
  });
  EXPECT_EQ(requests, 2) << "the third file is not sent";
  ASSERT_EQ(online.size(), 1u);
  EXPECT_EQ(broken.error->message,
            "File 2 of 3 failed: Uploading to Flickr: Your Flickr account reached its upload "
            "limit (User exceeded upload limit). The files already uploaded (" +
                online[0] + ") stay on Flickr; Retry uploads the rest.");
  EXPECT_EQ(broken.error->kind, PublishErrorKind::quota);
  EXPECT_FALSE(broken.error->retryable);
  // The live photo is kept with the result, not only named in its message.
  EXPECT_EQ(broken.threadRemoteIds, online);
  EXPECT_EQ(broken.remoteUrl, flickr.url() + "/photos/12345678@N01/" + online[0] + "/");
  EXPECT_TRUE(broken.resumable);
  // The engine takes a result with a remote id as a post that stands and would end the Retry
  // there, with the third photo never uploaded.
  EXPECT_EQ(broken.remoteId, std::nullopt);
  const PostTarget target{.status = TargetStatus::failed, .result = broken};
  EXPECT_TRUE(target.canResume());

  // Retry, as the engine sends it: the photos already live are given, the rest goes up.
  ASSERT_TRUE(adapter.resumesThreads());
  PostVariant again = variant;
  again.postedThreadIds = broken.threadRemoteIds;
  const PublishResult finished = publish(again, account);
  ASSERT_TRUE(finished.success) << finished.error->message;
  const auto [photos, ids] = flickr.with([](auto& s) { return std::pair{s.photos, s.photoIds}; });
  ASSERT_EQ(ids.size(), 3u) << "Flickr holds each photo once";
  std::vector<std::string> names;
  for (const auto& parts : photos) {
    for (const auto& part : parts) {
      if (!part.filename.empty()) names.push_back(part.filename);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"harbour-1.jpg", "harbour-2.jpg", "harbour-3.jpg"}));
  EXPECT_EQ(finished.remoteId, ids[0]);
  EXPECT_EQ(finished.threadRemoteIds, ids);
  EXPECT_EQ(finished.remoteUrl, flickr.url() + "/photos/12345678@N01/" + ids[0] + "/");
}

TEST_F(FlickrTest, ACancelAfterThePhotosOnlineKeepsThemForRetry) {
  const ConnectResult account = signedIn();
  auto cancel = std::make_shared<CancellationSignal>();
  HttpSettings http{.logger = Logger("http")};
  http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  auto context = std::make_unique<AdapterContext>(
      broker, TolvaraHttp(http), nullptr,
      [&](const std::string& line) {
        // Cancelled as the second file is about to go up.
        if (line == "Uploading photo 2 of 3") cancel->cancel();
      },
      [](const MediaAttachment&) { return std::string(); },
      AdapterContextOptions{
          .cancellation = cancel,
          .clock = clock.clock(),
          .log = Logger("art"),
          .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; }});
  const PublishResult result =
      adapter.publish(photos(3), account.account, account.secrets, *context);
  ASSERT_FALSE(result.success);
  const auto ids = flickr.with([](auto& s) { return s.photoIds; });
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(result.error->kind, PublishErrorKind::cancelled);
  EXPECT_EQ(result.threadRemoteIds, ids);
  EXPECT_TRUE(result.resumable);
}

TEST_F(FlickrTest, ALostUploadAnswerIsUnconfirmedAndNothingIsSentAgain) {
  const ConnectResult account = signedIn();
  flickr.with([](auto& s) { s.loseUploadAnswer = 2; });
  const PublishResult result = publish(photos(3), account, std::chrono::milliseconds(400));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_TRUE(result.error->message.starts_with("File 2 of 3 failed: ")) << result.error->message;
  EXPECT_TRUE(result.error->message.ends_with("stay on Flickr; upload the rest yourself."))
      << result.error->message;
  const auto [requests, ids] = flickr.with([](auto& s) {
    return std::pair{s.uploadRequests, s.photoIds};
  });
  EXPECT_EQ(requests, 2);
  ASSERT_EQ(ids.size(), 2u);
  // The first photo is kept as live; the second may be, so no Retry sends it blindly.
  EXPECT_EQ(result.allRemoteIds(), std::vector<std::string>{ids[0]});
  EXPECT_FALSE(result.resumable);
  const PostTarget target{.status = TargetStatus::failed, .result = result};
  EXPECT_TRUE(target.isPartlyLive());
  EXPECT_FALSE(target.canResume());
}

TEST_F(FlickrTest, AnAcceptedUploadWithoutAUsablePhotoIdIsUnconfirmed) {
  const ConnectResult account = signedIn();
  for (const std::string& id : {std::string("../1"), std::string("a/b"), std::string(".."),
                                std::string("   "), std::string(300, '7')}) {
    SCOPED_TRACE(id);
    const int before = flickr.with([&](auto& s) {
      s.answeredIds[s.uploadRequests + 1] = id;
      return static_cast<int>(s.photoIds.size());
    });
    const PublishResult result = publish(photos(1), account);
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(result.remoteUrl, std::nullopt);
    EXPECT_EQ(flickr.with([](auto& s) { return static_cast<int>(s.photoIds.size()); }), before + 1);
  }
}

TEST_F(FlickrTest, HandoffForTheUploader) {
  PostVariant v = photos(1);
  v.artwork->maturity = ArtworkMaturity::adult;
  const auto plan = adapter.buildHandoff(v, ConnectedAccount{.tier = PlatformTier::handoff});
  ASSERT_TRUE(plan.has_value());
  EXPECT_NE(plan->steps.find("In the owner settings, set the content type to art or illustration "
                             "and the safety level to **Restricted**."),
            std::string::npos);
  EXPECT_TRUE(plan->steps.ends_with("Click **Upload**."));
  ASSERT_EQ(plan->snippets.size(), 2u);
  EXPECT_EQ(plan->snippets[1].text, "sunset golden hour sky");
  EXPECT_EQ(plan->webAddress, flickr.url() + "/photos/upload/");
  EXPECT_EQ(plan->appPackage, "com.yahoo.mobile.client.android.flickr");
  EXPECT_TRUE(plan->desktopSteps.has_value());
}

}  // namespace
}  // namespace tolvara
