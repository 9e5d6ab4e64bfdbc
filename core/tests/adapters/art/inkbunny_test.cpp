// Inkbunny against a fake of its form API: the password sign-in that keeps only the session,
// the upload of every file into one submission and the edit that fills it in, the site's
// refusals, and the guarantee that nothing is uploaded twice.
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/art/art_fixture.h"
#include "adapters/art/inkbunny_adapter.h"
#include "handoff/handoff_plan.h"
#include "support/fake_inkbunny_server.h"

namespace tolvara::inkbunny_test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

class InkbunnyTest : public ArtFixture {
 protected:
  ConnectResult connect(const FormValues& values, PlatformTier tier = PlatformTier::openApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  std::pair<std::string, std::string> refusal(const FormValues& values,
                                              PlatformTier tier = PlatformTier::openApi) {
    try {
      (void)connect(values, tier);
    } catch (const ConnectException& failure) {
      return {failure.message(), failure.field().value_or("")};
    }
    return {"no failure", ""};
  }
  FormValues login() { return {{"username", "  InkWell "}, {"password", "pa55 word-7f3e!"}}; }
  ConnectResult signedIn() {
    ConnectedAccount a;
    a.id = "inkbunny:196445";
    a.platformId = "inkbunny";
    a.tier = PlatformTier::openApi;
    a.displayName = "InkWell";
    a.config = Json{{"username", "InkWell"}, {"userId", "196445"}};
    return ConnectResult{.account = a, .secrets = {{"sid", ib.session()}}};
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = makeContext(timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  PostVariant submission(ArtworkDetails details = {}) {
    PostVariant v = artwork("Oil on canvas.\n\nA week of evenings.", details);
    v.title = "Harbour at dusk";
    v.tags = {"harbour", "boats", " ", "dusk", "oil painting"};
    v.media = {media("p1", "image/png", std::string("\x89PNG first picture", 18), "harbour.png"),
               media("p2", "image/jpeg", std::string(70'000, 'j'))};
    return v;
  }
  std::string sidOf(const ConnectResult& connected) { return connected.secrets.at("sid"); }

  testing::FakeInkbunny ib;
  InkbunnyAdapter adapter{InkbunnyAdapterSettings{.hosts = {.web = ib.url()}}};
};

TEST_F(InkbunnyTest, SignsInOnceAndKeepsOnlyTheSession) {
  const ConnectResult connected = connect(login());
  const ConnectedAccount& account = connected.account;
  EXPECT_EQ(account.id, "inkbunny:196445");
  EXPECT_EQ(account.tier, PlatformTier::openApi);
  EXPECT_EQ(account.displayName, "InkWell");
  EXPECT_EQ(account.handle, "InkWell");
  EXPECT_EQ(account.profileUrl, ib.url() + "/InkWell");
  EXPECT_EQ(account.config, (Json{{"username", "InkWell"}, {"userId", "196445"}}));
  ASSERT_EQ(connected.secrets.size(), 1u);
  const std::string sid = sidOf(connected);
  EXPECT_TRUE(ib.with([&](auto& s) { return s.sessions.contains(sid); }));
  // The password goes out as typed, blanks and all, and is kept nowhere.
  EXPECT_EQ(ib.with([](auto& s) { return s.logins.back(); }),
            (Fields{{"username", "InkWell"}, {"password", "pa55 word-7f3e!"}}));
  expectNoSecret({"pa55 word-7f3e!", sid}, account.toJson().dump());

  // Without a user id in the answer the account is named after the username.
  ib.with([](auto& s) { s.answerUserId = false; });
  const ConnectResult unnamed = connect(login());
  EXPECT_EQ(unnamed.account.id, "inkbunny:inkwell");
  EXPECT_FALSE(unnamed.account.config.contains("userId"));
}

TEST_F(InkbunnyTest, SignInRefusalsNameWhatToFix) {
  struct Case {
    FormValues values;
    std::string message;
    std::string field;
  };
  const std::string check =
      ". Check the username and password, and that \"Enable API Access\" is ticked in your "
      "Inkbunny account settings.";
  const std::vector<Case> cases{
      {{{"username", "  "}, {"password", "x"}}, "Enter your Inkbunny username", "username"},
      {{{"username", "InkWell"}}, "Enter your Inkbunny password", "password"},
      // Inkbunny refuses with "error_code" 0 in a 200 answer.
      {{{"username", "InkWell"}, {"password", "wrong"}},
       "Inkbunny did not sign you in: Invalid username or password" + check,
       ""},
      {{{"username", "InkWell"}, {"password", " pa55 word-7f3e!"}},
       "Inkbunny did not sign you in: Invalid username or password" + check,
       ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.values), std::make_pair(c.message, c.field)) << c.message;
  }
  ib.with([](auto& s) { s.apiAccess = false; });
  EXPECT_EQ(refusal(login()).first,
            "Inkbunny did not sign you in: API access is not enabled for this account" + check);
  EXPECT_EQ(refusal(login(), PlatformTier::byokApi).first,
            "Inkbunny does not support the Your own API keys tier");
  expectNoSecret({"pa55 word-7f3e!", "wrong"});

  // A server that is not there.
  InkbunnyAdapter nowhere(InkbunnyAdapterSettings{.hosts = {.web = "http://127.0.0.1:9"}});
  auto context = makeContext();
  try {
    (void)nowhere.connect(PlatformTier::openApi, login(), *context);
    ADD_FAILURE() << "connected to nothing";
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message().rfind("Could not reach Inkbunny (", 0), 0u) << failure.message();
    EXPECT_TRUE(failure.message().ends_with("). Check your connection and try again."));
  }
}

TEST_F(InkbunnyTest, UploadsEveryFileThenFillsInTheSubmission) {
  const ConnectResult connected = signedIn();
  const std::string sid = sidOf(connected);
  PostVariant variant = submission(ArtworkDetails{.maturity = ArtworkMaturity::mature});
  variant.visibility = Visibility::unlisted;
  variant.extra = Json{{"inkbunnyType", " 4 "}, {"inkbunnyScraps", true}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.toString();

  const auto made = ib.with([](auto& s) { return s.submissions; });
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(result.remoteId, made[0].id);
  EXPECT_EQ(result.remoteUrl, ib.url() + "/s/" + made[0].id);
  ASSERT_EQ(made[0].files.size(), 2u);
  EXPECT_EQ(made[0].files[0].filename, "harbour.png");
  EXPECT_EQ(made[0].files[0].contentType, "image/png");
  EXPECT_EQ(made[0].files[0].content, files["p1"]);
  EXPECT_EQ(made[0].files[1].filename, "artwork");
  EXPECT_EQ(made[0].files[1].contentType, "image/jpeg");
  EXPECT_EQ(made[0].files[1].content, files["p2"]);
  EXPECT_EQ(made[0].edit, (Fields{{"sid", sid},
                                  {"submission_id", made[0].id},
                                  {"title", "Harbour at dusk"},
                                  {"desc", "Oil on canvas.\n\nA week of evenings."},
                                  {"keywords", "harbour,boats,dusk,oil painting"},
                                  {"type", "4"},
                                  {"visibility", "yes_nowatch"},
                                  {"scraps", "yes"},
                                  {"tag[2]", "yes"}}));

  EXPECT_NE(std::find(progress.begin(), progress.end(), "Reading file 2 of 2"), progress.end());
  EXPECT_NE(std::find(progress.begin(), progress.end(), "Uploading to Inkbunny"), progress.end());
  expectNoSecret({sid});
}

TEST_F(InkbunnyTest, TheEditFormFollowsVisibilityAndRatings) {
  struct Case {
    Visibility visibility;
    std::optional<ArtworkDetails> artwork;
    Fields tail;  // everything after the keywords
  };
  const std::vector<Case> cases{
      {Visibility::public_, ArtworkDetails{}, {{"visibility", "yes"}}},
      {Visibility::followers,
       ArtworkDetails{.maturity = ArtworkMaturity::adult, .aiGenerated = true},
       {{"visibility", "yes"}, {"friends_only", "yes"}, {"tag[4]", "yes"}}},
      {Visibility::private_, std::nullopt, {{"visibility", "no"}}},
  };
  for (const Case& c : cases) {
    PostVariant v;
    v.text = "Line one\nLine two";
    v.tags = {"a", " b "};
    v.visibility = c.visibility;
    v.artwork = c.artwork;
    Fields expected{{"sid", "s"},
                    {"submission_id", "7"},
                    {"title", "Line one"},
                    {"desc", "Line one\nLine two"},
                    {"keywords", "a,b"}};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(InkbunnyAdapter::editForm("s", "7", v), expected);
  }
}

TEST_F(InkbunnyTest, ChecksKeywordsAndArtwork) {
  const auto account = signedIn().account;
  const auto issueOf = [&](const PostVariant& v,
                           const std::string& code) -> std::optional<ValidationIssue> {
    for (const ValidationIssue& issue : adapter.validate(v, account))
      if (issue.code == code) return issue;
    return std::nullopt;
  };
  PostVariant v = submission();
  v.tags = {"a", " ", "b", "c"};
  const auto one = issueOf(v, "inkbunny.keywords");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->message, "Inkbunny asks for at least 4 keywords; add 1 more tag");
  EXPECT_EQ(one->severity, IssueSeverity::error);
  EXPECT_EQ(one->field, "tags");
  v.tags = {"a", "b"};
  EXPECT_EQ(issueOf(v, "inkbunny.keywords")->message,
            "Inkbunny asks for at least 4 keywords; add 2 more tags");
  v.tags = {"a", "b", "c", "d"};
  EXPECT_FALSE(issueOf(v, "inkbunny.keywords"));

  v.artwork->aiGenerated = true;
  EXPECT_EQ(issueOf(v, "inkbunny.ai")->severity, IssueSeverity::info);
  v.artwork.reset();
  v.media.clear();
  EXPECT_TRUE(issueOf(v, "art.not_artwork"));
  EXPECT_TRUE(issueOf(v, "art.media_required"));
  EXPECT_FALSE(issueOf(v, "media.required"));

  // A post that fails its checks is refused before anything is sent.
  const PublishResult refused = publish(v, signedIn());
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(ib.with([](auto& s) { return s.uploadRequests; }), 0);
}

TEST_F(InkbunnyTest, RefusedUploadsBecomeTheSitesErrors) {
  struct Case {
    std::pair<int, std::string> refusal;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
  };
  const std::vector<Case> cases{
      {{2, "Invalid Session ID sent as variable 'sid'."},
       PublishErrorKind::auth,
       false,
       "Posting to Inkbunny: Inkbunny ended the sign-in (Invalid Session ID sent as variable "
       "'sid'.). Reconnect Inkbunny in Accounts."},
      {{6, "Too many submissions"},
       PublishErrorKind::quota,
       true,
       "Posting to Inkbunny: Inkbunny allows only so many submissions an hour (Too many "
       "submissions); TOLVARA tries again later"},
      {{9, "Bad file type"},
       PublishErrorKind::platform,
       false,
       "Posting to Inkbunny: Bad file type"},
  };
  for (const Case& c : cases) {
    ib.with([&](auto& s) { s.uploadRefusal = c.refusal; });
    const PublishResult result = publish(submission(), signedIn());
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind);
    EXPECT_EQ(result.error->retryable, c.retryable);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->raw, "InkbunnyException(" + std::to_string(c.refusal.first) + ": " +
                                     c.refusal.second + ")");
    EXPECT_EQ(result.error->retryAfter.has_value(), c.refusal.first == 6);
    EXPECT_FALSE(result.remoteId.has_value());
  }
  EXPECT_EQ(ib.with([](auto& s) { return s.editRequests; }), 0);

  // A code written as text is the same code.
  ib.with([](auto& s) {
    s.codesAsText = true;
    s.uploadRefusal = std::make_pair(2, "Invalid Session ID sent as variable 'sid'.");
  });
  EXPECT_EQ(publish(submission(), signedIn()).error->kind, PublishErrorKind::auth);

  // A refusal that echoes the session does not carry it into the stored error.
  const ConnectResult connected = signedIn();
  const std::string sid = sidOf(connected);
  ib.with([&](auto& s) { s.uploadRefusal = std::make_pair(0, "Upload for " + sid + " failed"); });
  const PublishResult echoed = publish(submission(), connected);
  ASSERT_FALSE(echoed.success);
  expectNoSecret({sid}, echoed.error->message + echoed.error->raw.value_or(""));

  // Without a session nothing is sent.
  ConnectResult signedOut = signedIn();
  signedOut.secrets.clear();
  const PublishResult notSignedIn = publish(submission(), signedOut);
  EXPECT_EQ(notSignedIn.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(notSignedIn.error->message,
            "Inkbunny is not signed in. Reconnect Inkbunny in Accounts.");
  auto context = makeContext();
  EXPECT_THROW((void)adapter.refreshSecrets(signedOut.account, {}, *context), AdapterException);
  EXPECT_FALSE(adapter.refreshSecrets(connected.account, connected.secrets, *context));
}

TEST_F(InkbunnyTest, AnUploadWhoseAnswerIsLostIsNeverSentAgain) {
  ib.with([](auto& s) { s.loseUploadAnswer = true; });
  const PublishResult lost = publish(submission(), signedIn(), std::chrono::milliseconds(400));
  ASSERT_FALSE(lost.success);
  EXPECT_TRUE(lost.error->outcomeUnknown);
  EXPECT_FALSE(lost.error->retryable);
  EXPECT_EQ(ib.with([](auto& s) { return s.uploadRequests; }), 1);
  EXPECT_EQ(ib.with([](auto& s) { return s.editRequests; }), 0);

  // A gateway answer leaves the same doubt.
  ib.with([](auto& s) {
    s.loseUploadAnswer = false;
    s.uploadStatus = 502;
  });
  const PublishResult gateway = publish(submission(), signedIn());
  ASSERT_FALSE(gateway.success);
  EXPECT_TRUE(gateway.error->outcomeUnknown);
  EXPECT_EQ(ib.with([](auto& s) { return s.uploadRequests; }), 2);

  // So does any server failure: Inkbunny may have made the submission before it failed.
  ib.with([](auto& s) { s.uploadStatus = 500; });
  const PublishResult failed = publish(submission(), signedIn());
  ASSERT_FALSE(failed.success);
  EXPECT_TRUE(failed.error->outcomeUnknown);
  EXPECT_FALSE(failed.error->retryable);
  EXPECT_EQ(failed.error->statusCode, 500);
  EXPECT_EQ(ib.with([](auto& s) { return s.uploadRequests; }), 3);
}

TEST_F(InkbunnyTest, AFailedEditKeepsTheUploadedSubmission) {
  ib.with([](auto& s) { s.editRefusal = std::make_pair(6, "Too many submissions"); });
  const PublishResult quota = publish(submission(), signedIn());
  ASSERT_FALSE(quota.success);
  const auto made = ib.with([](auto& s) { return s.submissions; });
  ASSERT_EQ(made.size(), 1u);
  const std::string url = ib.url() + "/s/" + made[0].id;
  EXPECT_EQ(quota.remoteId, made[0].id);
  EXPECT_EQ(quota.remoteUrl, url);
  EXPECT_EQ(quota.error->kind, PublishErrorKind::quota);
  EXPECT_FALSE(quota.error->retryable);
  EXPECT_FALSE(quota.error->retryAfter.has_value());
  EXPECT_EQ(quota.error->message,
            "Finishing the Inkbunny submission: Inkbunny allows only so many submissions an hour "
            "(Too many submissions); TOLVARA tries again later. Your files are uploaded as "
            "submission " +
                made[0].id + ", which stays hidden: finish it on 127.0.0.1 (" + url + ").");

  // An edit whose answer is lost is unconfirmed, and still names the submission.
  ib.with([](auto& s) { s.loseEditAnswer = true; });
  const PublishResult lost = publish(submission(), signedIn(), std::chrono::milliseconds(400));
  ASSERT_FALSE(lost.success);
  EXPECT_TRUE(lost.error->outcomeUnknown);
  EXPECT_FALSE(lost.error->retryable);
  const auto after = ib.with([](auto& s) { return s.submissions; });
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(lost.remoteId, after[1].id);
  EXPECT_TRUE(lost.error->message.ends_with(" Your files are uploaded as submission " +
                                            after[1].id + " (" + ib.url() + "/s/" + after[1].id +
                                            ")."))
      << lost.error->message;
  EXPECT_EQ(ib.with([](auto& s) { return s.uploadRequests; }), 2);
  EXPECT_EQ(ib.with([](auto& s) { return s.editRequests; }), 2);
}

TEST_F(InkbunnyTest, DisconnectingSignsOutAndNeverFails) {
  const ConnectResult connected = signedIn();
  const std::string sid = sidOf(connected);
  auto context = makeContext();
  adapter.disconnect(connected.account, connected.secrets, *context);
  EXPECT_EQ(ib.with([](auto& s) { return s.logouts; }), std::vector<std::string>{sid});
  EXPECT_FALSE(ib.with([&](auto& s) { return s.sessions.contains(sid); }));
  // Signing out a session Inkbunny no longer knows is no failure either.
  adapter.disconnect(connected.account, connected.secrets, *context);

  InkbunnyAdapter nowhere(InkbunnyAdapterSettings{.hosts = {.web = "http://127.0.0.1:9"}});
  nowhere.disconnect(connected.account, connected.secrets, *context);
  EXPECT_NE(everything().find("Signing out of Inkbunny failed"), std::string::npos);
  expectNoSecret({sid});
}

TEST_F(InkbunnyTest, HandOffAccountsGetTheUploadWizardPlan) {
  const ConnectResult handoff = connect({{"displayName", "  "}}, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.id.rfind("inkbunny:handoff:", 0), 0u);
  EXPECT_EQ(handoff.account.displayName, "Inkbunny (hand-off)");
  EXPECT_TRUE(handoff.secrets.empty());
  const PublishResult refused = publish(submission(), handoff);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::unsupported);
  EXPECT_EQ(ib.with([](auto& s) { return s.uploadRequests; }), 0);

  const auto plan = adapter.buildHandoff(
      submission(ArtworkDetails{.maturity = ArtworkMaturity::adult}), handoff.account);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->webAddress, ib.url() + "/");
  EXPECT_EQ(plan->steps,
            "1. 127.0.0.1 opens (sign in if asked). Start a new submission with the upload "
            "wizard.\n"
            "2. Add your 2 files: click **Save media to Downloads** here, then pick them in "
            "Inkbunny's file picker (or drag them in).\n"
            "3. Copy the **Title** into the title field.\n"
            "4. Paste the description (it is on the clipboard).\n"
            "5. Copy the **Tags** into the tags field.\n"
            "6. Under the content ratings, tick **Sexual Themes** (and anything else that "
            "applies).\n"
            "7. Submit on Inkbunny.");
}

}  // namespace
}  // namespace tolvara::inkbunny_test
