#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "adapters/adapter_exception.h"
#include "adapters/misskey/misskey_descriptor.h"
#include "adapters/misskey/misskey_fixture.h"
#include "auth/oauth_exception.h"
#include "handoff/handoff_plan.h"
#include "util/url.h"

namespace tolvara {
namespace {

using MisskeyConnect = MisskeyFixture;
using MisskeyPublish = MisskeyFixture;

bool hasIssue(const std::vector<ValidationIssue>& issues, const std::string& code) {
  return std::any_of(issues.begin(), issues.end(),
                     [&](const ValidationIssue& i) { return i.code == code; });
}

TEST_F(MisskeyConnect, PastedTokenIsTrimmedSentInTheBodyAndTheRolePoliciesWin) {
  const ConnectResult result = connectWithToken(std::string("  ") + kMisskeyTestToken + "\n");
  const std::string authority =
      urlHost(server.base()) + ":" + server.base().substr(server.base().rfind(':') + 1);
  EXPECT_EQ(result.account.id, "misskey:9abc@" + authority);
  EXPECT_EQ(result.account.displayName, "Alice (127.0.0.1)");
  EXPECT_EQ(result.account.handle, "@alice@127.0.0.1");
  EXPECT_EQ(result.account.profileUrl, server.base() + "/@alice");
  const Json& config = result.account.config;
  EXPECT_EQ(config["authMethod"], "token");
  EXPECT_EQ(config["instance"], server.base());
  EXPECT_EQ(config["maxFileSizeMb"], 10);  // the user's role over the server's default
  EXPECT_EQ(config["maxFileSize"], 52428800);
  EXPECT_EQ(config["canPublicNote"], true);
  EXPECT_EQ(config["uploadableFileTypes"], Json({"image/*", "audio/*"}));
  EXPECT_EQ(config["miauth"], true);
  EXPECT_EQ(result.secrets.at("access_token"), kMisskeyTestToken);
  EXPECT_EQ(result.secrets.at("token_type"), "Misskey");
  EXPECT_EQ(result.secrets.at("scope"), "write:notes,write:drive,read:account");
  EXPECT_TRUE(broker->opened.empty());
  // The per-file limit is the smaller of the role's megabytes and the server's bytes.
  const PlatformDescriptor d = adapter.descriptorForAccount(result.account);
  EXPECT_EQ(d.media.imageMaxBytes, 10 * 1024 * 1024);
  EXPECT_EQ(d.text.maxLength, 3000);
}

TEST_F(MisskeyConnect, RefusalsReachTheFormWithTheirField) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string token;
    std::string message;
    std::optional<std::string> field;
  };
  const std::vector<Case> cases = {
      {"wrong token", [] {}, "nope",
       "The server rejected this access token. Copy it again or generate a new one.", "token"},
      {"not a Misskey server",
       [this] {
         server.meta = Json{{"name", "x"}};
       },
       "t", "127.0.0.1 does not look like a Misskey, Sharkey or Firefish server.", std::nullopt},
      {"no browser sign-in", [this] { server.meta["features"]["miauth"] = false; }, "",
       "This server does not support browser sign-in. Paste an access token instead.", "token"},
  };
  const Json meta = server.meta;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.meta = meta;
    c.arrange();
    try {
      (void)connectWithToken(c.token);
      ADD_FAILURE() << "connected";
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.field(), c.field);
    }
  }
  EXPECT_TRUE(broker->opened.empty());
}

TEST_F(MisskeyConnect, BrowserSignInAsksForThePermissionsAndFetchesTheToken) {
  auto context = makeContext();
  const ConnectResult result =
      adapter.connect(PlatformTier::openApi, {{"instance", server.base()}}, *context);
  EXPECT_EQ(result.account.config["authMethod"], "miauth");
  EXPECT_EQ(result.secrets.at("access_token"), kMisskeyTestToken);
  ASSERT_EQ(broker->opened.size(), 1u);
  const auto opened = Url::parse(broker->opened.front()).value();
  EXPECT_EQ(opened.path, "/miauth/session-1");
  EXPECT_EQ(opened.queryParameters(),
            (QueryParameters{{"name", "TOLVARA"},
                             {"callback", "http://127.0.0.1:52771/callback"},
                             {"permission", "write:notes,write:drive,read:account"}}));
}

TEST_F(MisskeyConnect, BrowserSignInRefusesAnotherSessionAndAnUnapprovedOne) {
  auto context = makeContext();
  // The session id is the answer's marker: any local page could call the callback without it.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"http://127.0.0.1:52771/callback",
       "The browser returned no sign-in session. Please try again."},
      {"http://127.0.0.1:52771/callback?code=x",
       "The browser returned no sign-in session. Please try again."},
      {"http://127.0.0.1:52771/callback?session=other",
       "The browser returned a different sign-in session. Please try again."},
  };
  for (const auto& [answer, message] : answers) {
    SCOPED_TRACE(answer);
    broker->tamper = [answer](std::string) { return answer; };
    try {
      (void)adapter.connect(PlatformTier::openApi, {{"instance", server.base()}}, *context);
      ADD_FAILURE() << "connected";
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message(), message);
    }
  }

  broker->tamper = nullptr;
  server.approve = false;
  EXPECT_THROW(
      (void)adapter.connect(PlatformTier::openApi, {{"instance", server.base()}}, *context),
      AuthCancelled);
}

TEST_F(MisskeyPublish, NoteWithFilesCarriesTheDriveIdsAndUploadFields) {
  const ConnectResult connected = connectWithToken();
  files = {{"m1", "PNGDATA"}, {"m2", "JPEGDATA"}};
  PostVariant variant = post("Hello fediverse");
  variant.contentWarning = "  spoilers ";
  variant.media = {MediaAttachment{.id = "m1", .mimeType = "image/png", .altText = " a cat "},
                   MediaAttachment{.id = "m2", .mimeType = "image/jpeg"}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  EXPECT_EQ(result.remoteId, "note-1");
  EXPECT_EQ(result.remoteUrl, server.base() + "/notes/note-1");
  EXPECT_TRUE(result.threadRemoteIds.empty());

  ASSERT_EQ(server.uploads.size(), 2u);
  EXPECT_EQ(server.uploads[0].fields, (std::map<std::string, std::string>{{"i", kMisskeyTestToken},
                                                                          {"name", "m1.png"},
                                                                          {"comment", "a cat"},
                                                                          {"isSensitive", "false"},
                                                                          {"force", "true"}}));
  EXPECT_EQ(server.uploads[0].bytes, "PNGDATA");
  EXPECT_EQ(server.uploads[1].fileName, "m2.jpg");
  EXPECT_FALSE(server.uploads[1].fields.contains("comment"));
  ASSERT_EQ(server.notes.size(), 1u);
  EXPECT_EQ(server.notes[0], (Json{{"text", "Hello fediverse"},
                                   {"visibility", "public"},
                                   {"cw", "spoilers"},
                                   {"fileIds", {"file-1", "file-2"}}}));
}

TEST_F(MisskeyPublish, SoundFileGoesUpWithItsTagCaptionAndTaggedName) {
  const ConnectResult connected = connectWithToken();
  files = {{"s1", "MP3DATA"}};
  PostVariant variant = post("Listen");
  variant.sensitive = true;
  variant.media = {MediaAttachment{.id = "s1",
                                   .mimeType = "audio/mpeg",
                                   .audioTags = AudioTags{.title = "Song", .artist = "Band"}}};
  ASSERT_TRUE(publish(variant, connected).success);
  ASSERT_EQ(server.uploads.size(), 1u);
  EXPECT_EQ(server.uploads[0].fields.at("name"), "Band - Song.mp3");
  EXPECT_EQ(server.uploads[0].fileName, "Band - Song.mp3");
  EXPECT_EQ(server.uploads[0].contentType, "audio/mpeg");
  EXPECT_NE(server.uploads[0].fields.at("comment").find("Song"), std::string::npos);
  EXPECT_EQ(server.uploads[0].fields.at("isSensitive"), "true");
}

TEST_F(MisskeyPublish, ThreadBrokenAfterItsFirstPartResumesAsRepliesWithoutRepeats) {
  const ConnectResult connected = connectWithToken();
  PostVariant variant = post("one");
  variant.threadParts = {"one", "two", "three"};
  server.noteFailure = [](std::size_t index, httplib::Response& res) {
    if (index != 2) return false;
    FakeMisskeyServer::misskeyError(res, 400, "CONTAINS_PROHIBITED_WORDS", "Prohibited.");
    return true;
  };
  const PublishResult broken = publish(variant, connected);
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(broken.resumable);
  EXPECT_EQ(broken.remoteId, "note-1");
  EXPECT_EQ(broken.threadRemoteIds, std::vector<std::string>{"note-1"});
  ASSERT_TRUE(broken.error);
  EXPECT_NE(broken.error->message.find("Your instance rejected the note because it contains a "
                                       "prohibited word"),
            std::string::npos);
  EXPECT_EQ(server.notes[1]["replyId"], "note-1");

  server.noteFailure = nullptr;
  variant.postedThreadIds = broken.threadRemoteIds;
  const PublishResult done = publish(variant, connected);
  ASSERT_TRUE(done.success) << (done.error ? done.error->message : "");
  EXPECT_EQ(done.threadRemoteIds, (std::vector<std::string>{"note-1", "note-3", "note-4"}));
  // The thread is opened at its first part, posted by the earlier attempt.
  EXPECT_EQ(done.remoteUrl, server.base() + "/notes/note-1");
  ASSERT_EQ(server.notes.size(), 4u);
  EXPECT_EQ(server.notes[2]["text"], "two");
  EXPECT_EQ(server.notes[2]["replyId"], "note-1");
  EXPECT_EQ(server.notes[3]["text"], "three");
  EXPECT_EQ(server.notes[3]["replyId"], "note-3");
}

TEST_F(MisskeyPublish, LostAnswersToACreateEndUnconfirmedAndAreNotSentAgain) {
  const ConnectResult connected = connectWithToken();
  struct Case {
    std::string name;
    std::function<bool(std::size_t, httplib::Response&)> answer;
  };
  const std::vector<Case> cases = {
      {"gateway answer",
       [](std::size_t, httplib::Response& res) {
         res.status = 504;
         return true;
       }},
      {"no answer in time",
       [](std::size_t, httplib::Response&) {
         std::this_thread::sleep_for(std::chrono::milliseconds(1500));
         return false;
       }},
      // A success that does not name the note: the note may be live all the same.
      {"answer without the note",
       [](std::size_t, httplib::Response& res) {
         res.set_content(R"({"createdNote":{"text":"Once only"}})", "application/json");
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.notes.clear();
    server.noteFailure = c.answer;
    const PublishResult result =
        publish(post("Once only"), connected, std::chrono::milliseconds(700));
    ASSERT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
    EXPECT_EQ(server.notes.size(), 1u);
  }
}

TEST_F(MisskeyPublish, TheTokenNeverReachesALogLineOrAStoredError) {
  const ConnectResult connected = connectWithToken();
  // A server that echoes the request body into its error, as some proxies do.
  server.noteFailure = [this](std::size_t, httplib::Response& res) {
    std::lock_guard lock(server.mutex);
    const Json sent = server.seenBodies.back();
    FakeMisskeyServer::misskeyError(res, 400, "INVALID_PARAM", "Invalid param: " + sent.dump());
    return true;
  };
  files = {{"m1", "PNG"}};
  server.uploadFailure = [](httplib::Response& res) {
    res.status = 500;
    res.set_content(std::string("upload failed for i=") + kMisskeyTestToken, "text/plain");
    return true;
  };
  PostVariant withFile = post("x");
  withFile.media = {MediaAttachment{.id = "m1", .mimeType = "image/png"}};
  const PublishResult uploadFailed = publish(withFile, connected);
  const PublishResult noteFailed = publish(post("secret-free"), connected);
  server.noteFailure = [](std::size_t, httplib::Response& res) {
    res.set_content(Json{{"echo", kMisskeyTestToken}}.dump(), "application/json");
    return true;
  };
  const PublishResult noNote = publish(post("no id back"), connected);
  ASSERT_TRUE(noNote.error);
  EXPECT_TRUE(noNote.error->outcomeUnknown);
  EXPECT_EQ(noNote.error->raw, R"({"echo":"***"})");
  EXPECT_TRUE(logsMention("Misskey note: Misskey did not return the created note"));
  for (const PublishResult* result : {&uploadFailed, &noteFailed, &noNote}) {
    ASSERT_FALSE(result->success);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->message.find(kMisskeyTestToken), std::string::npos)
        << result->error->message;
    EXPECT_EQ(result->error->raw.value_or("").find(kMisskeyTestToken), std::string::npos);
    EXPECT_EQ(result->keptForm().error->message.find(kMisskeyTestToken), std::string::npos);
  }
  EXPECT_NE(noteFailed.error->message.find("***"), std::string::npos);
  EXPECT_FALSE(logsMention(kMisskeyTestToken));
  EXPECT_TRUE(logsMention("Misskey publish failed"));
}

TEST_F(MisskeyPublish, MissingTokenOrHandOffAccountFailsWithoutSending) {
  ConnectResult connected = connectWithToken();
  connected.secrets = {{"token", kMisskeyTestToken}};  // an older secrets map still works
  EXPECT_TRUE(publish(post("old"), connected).success);
  connected.secrets.clear();
  const PublishResult noToken = publish(post("x"), connected);
  ASSERT_TRUE(noToken.error);
  EXPECT_EQ(noToken.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(noToken.error->message, "No Misskey access token stored; reconnect the account");
  EXPECT_EQ(server.notes.size(), 1u);
}

TEST_F(MisskeyPublish, RoleWithoutPublicNotesSendsHomeUnlessTheOptionAsks) {
  ConnectResult connected = connectWithToken();
  connected.account.config["canPublicNote"] = false;
  PostVariant variant = post("hi");
  EXPECT_TRUE(
      hasIssue(adapter.validate(variant, connected.account), "visibility.public_not_allowed"));
  ASSERT_TRUE(publish(variant, connected).success);
  variant.extra["visibility"] = "public";
  variant.extra["localOnly"] = true;
  variant.extra["channelId"] = "ch1";
  ASSERT_TRUE(publish(variant, connected).success);
  EXPECT_EQ(server.notes[0]["visibility"], "home");
  EXPECT_EQ(
      server.notes[1],
      (Json{{"text", "hi"}, {"visibility", "public"}, {"localOnly", true}, {"channelId", "ch1"}}));
}

TEST(MisskeyChecks, WarningAltTextFileTypesAndCounts) {
  ConnectedAccount account{.platformId = "misskey"};
  account.config = Json{{"instance", "https://key.test"}, {"uploadableFileTypes", {"image/*"}}};
  MisskeyAdapter adapter;
  PostVariant variant;
  variant.text = "t";
  variant.contentWarning = std::string(100, 'w');
  EXPECT_FALSE(hasIssue(adapter.validate(variant, account), "cw.too_long"));
  variant.contentWarning = std::string(101, 'w');
  EXPECT_TRUE(hasIssue(adapter.validate(variant, account), "cw.too_long"));
  variant.contentWarning.reset();
  variant.media = {
      MediaAttachment{.id = "v", .mimeType = "video/mp4", .altText = std::string(513, 'a')}};
  const auto issues = adapter.validate(variant, account);
  EXPECT_TRUE(hasIssue(issues, "media.type_not_allowed"));
  EXPECT_TRUE(hasIssue(issues, "media.alt_too_long"));
  variant.media.assign(17, MediaAttachment{.id = "p", .mimeType = "image/png"});
  EXPECT_TRUE(hasIssue(adapter.validate(variant, account), "media.too_many"));
}

TEST(MisskeyDescriptor, PerFileLimitFollowsTheServer) {
  struct Case {
    Json config;
    std::optional<std::int64_t> bytes;
  };
  const std::vector<Case> cases = {
      {Json{{"maxFileSizeMb", 10}, {"maxFileSize", 52428800}}, 10 * 1024 * 1024},
      {Json{{"maxFileSize", 52428800}}, 52428800},
      {Json{{"maxNoteTextLength", "5000"}}, 31457280},
      {Json::object(), 31457280},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.dump());
    ConnectedAccount account;
    account.config = c.config;
    const PlatformDescriptor d = misskeyDescriptorFor(account);
    EXPECT_EQ(d.media.imageMaxBytes, c.bytes);
    EXPECT_EQ(d.media.videoMaxBytes, c.bytes);
    EXPECT_EQ(d.media.audioMaxBytes, c.bytes);
  }
  ConnectedAccount account;
  account.config = Json{{"maxNoteTextLength", "5000"}};
  EXPECT_EQ(misskeyDescriptorFor(account).text.maxLength, 5000);
  EXPECT_EQ(misskeyDescriptorFor(ConnectedAccount{}), misskeyDescriptor());
}

TEST(MisskeyHandoff, SharePageCarriesTheTextVisibilityAndLocalOnly) {
  MisskeyAdapter adapter;
  ConnectedAccount account{.platformId = "misskey", .tier = PlatformTier::handoff};
  account.config = Json{{"instance", "https://key.test"}};
  PostVariant variant;
  variant.text = "Hi there";
  auto plan = adapter.buildHandoff(variant, account).value();
  EXPECT_EQ(plan.intentUri, "https://key.test/share?text=Hi+there");
  EXPECT_EQ(plan.method, HandoffMethod::webIntent);
  EXPECT_EQ(plan.steps,
            "1. TOLVARA opens the share page on key.test with your text filled in (sign in there "
            "if asked).\n2. Check the text and press **Note**.");

  variant.visibility = Visibility::followers;
  variant.extra["localOnly"] = true;
  variant.contentWarning = "cw";
  variant.media = {MediaAttachment{.id = "m", .mimeType = "image/png"}};
  plan = adapter.buildHandoff(variant, account).value();
  EXPECT_EQ(plan.intentUri,
            "https://key.test/share?text=Hi+there&visibility=followers&localOnly=1");
  EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
  EXPECT_TRUE(plan.note);
  EXPECT_EQ(plan.steps,
            "1. TOLVARA opens the share page on key.test with your text filled in (sign in there "
            "if asked).\n2. Attach your media with the paperclip button in the composer.\n3. Turn "
            "on the content warning and paste: \"cw\".\n4. Check the text and press **Note**.");
  EXPECT_TRUE(hasIssue(adapter.validate(variant, account), "media.handoff"));
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

TEST_F(MisskeyPublish, ACreatedNoteWithAnUnusableIdIsUnconfirmedAndOpensNoOtherPage) {
  const ConnectResult connected = connectWithToken();
  for (const std::string& id : {std::string("../../../x?y="), std::string(1 << 20, 'a')}) {
    SCOPED_TRACE(id.substr(0, 20));
    server.notes.clear();
    server.noteFailure = [id](std::size_t, httplib::Response& res) {
      res.set_content(Json{{"createdNote", {{"id", id}}}}.dump(), "application/json");
      return true;
    };
    const PublishResult result = publish(post("Once only"), connected);
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
    EXPECT_FALSE(result.remoteUrl);
    EXPECT_FALSE(result.remoteId);
    EXPECT_EQ(server.notes.size(), 1u);
  }
}

}  // namespace
}  // namespace tolvara
