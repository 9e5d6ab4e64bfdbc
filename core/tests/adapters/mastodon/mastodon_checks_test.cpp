#include "adapters/mastodon/mastodon_checks.h"

#include <gtest/gtest.h>

#include "adapters/mastodon/mastodon_descriptor.h"
#include "adapters/mastodon/mastodon_publish_error.h"
#include "http/transport_failures.h"

namespace tolvara {
namespace {

const Timestamp kNow = *parseTimestamp("2026-03-05T10:00:00Z");

ConnectedAccount accountOn(Json config, PlatformTier tier = PlatformTier::openApi) {
  ConnectedAccount account;
  account.id = "acct";
  account.platformId = "mastodon";
  account.tier = tier;
  account.config = std::move(config);
  return account;
}

std::vector<ValidationIssue> check(const PostVariant& variant, const ConnectedAccount& account) {
  return mastodonChecks(variant, account,
                        mastodonDescriptorFor(MastodonInstanceProfile::fromConfig(account.config)),
                        kNow);
}

const ValidationIssue* find(const std::vector<ValidationIssue>& issues, const std::string& code) {
  for (const auto& issue : issues) {
    if (issue.code == code) return &issue;
  }
  return nullptr;
}

TEST(MastodonChecksTest, TheContentWarningCountsTowardTheLimit) {
  const auto account = accountOn({{"instance", "https://m.example"}, {"maxCharacters", 20}});
  PostVariant variant;
  variant.text = "0123456789";
  variant.threadParts = {"0123456789", "short"};
  variant.contentWarning = "A long warning";
  const auto issues = check(variant, account);
  const auto* found = find(issues, "text.too_long_with_cw");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->message,
            "Part 1 plus its content warning is 24/20 characters (the warning counts toward the "
            "limit)");
  EXPECT_EQ(found->field, "text");
  int count = 0;
  for (const auto& issue : issues) count += issue.code == "text.too_long_with_cw";
  EXPECT_EQ(count, 1);
}

TEST(MastodonChecksTest, PixelfedLimitsWarningsAndDirectPosts) {
  const auto account = accountOn(
      {{"instance", "https://pix.example"}, {"software", "pixelfed"}, {"softwareVersion", "0.12"}});
  PostVariant variant;
  variant.text = "Hi";
  variant.contentWarning = std::string(141, 'w');
  variant.visibility = Visibility::private_;
  const auto issues = check(variant, account);
  ASSERT_TRUE(find(issues, "cw.too_long"));
  EXPECT_EQ(find(issues, "cw.too_long")->message,
            "The content warning is 141/140 characters on Pixelfed 0.12");
  ASSERT_TRUE(find(issues, "visibility.unsupported"));
  EXPECT_EQ(find(issues, "visibility.unsupported")->message,
            "Pixelfed 0.12 does not support private (direct) posts");
}

TEST(MastodonChecksTest, AltTextAndPixelLimitsOfTheServer) {
  const auto account = accountOn({{"instance", "https://m.example"},
                                  {"descriptionLimit", 5},
                                  {"imageMatrixLimit", 1000000},
                                  {"videoMatrixLimit", 100}});
  MediaAttachment big;
  big.id = "big";
  big.mimeType = "image/png";
  big.fileName = "big.png";
  big.width = 2000;
  big.height = 1000;
  big.altText = "\U0001F600\U0001F600\U0001F600";  // 6 UTF-16 units
  MediaAttachment gif = big;
  gif.id = "gif";
  gif.mimeType = "image/gif";
  gif.altText.reset();
  PostVariant variant;
  variant.text = "Pictures";
  variant.media = {big, gif};
  const auto issues = check(variant, account);
  ASSERT_TRUE(find(issues, "media.alt_too_long"));
  EXPECT_EQ(find(issues, "media.alt_too_long")->severity, IssueSeverity::warning);
  EXPECT_EQ(find(issues, "media.alt_too_long")->message,
            "Alt text longer than 5 characters will be shortened");
  int pixels = 0;
  for (const auto& issue : issues) {
    if (issue.code != "media.too_many_pixels") continue;
    ++pixels;
    EXPECT_EQ(issue.message, "big.png is 2000x1000; this server accepts at most 1000000 pixels");
  }
  EXPECT_EQ(pixels, 1);  // a GIF has no pixel limit
}

TEST(MastodonChecksTest, HandOffAccountsAreToldWhatTheyMustDoThemselves) {
  const auto gts = accountOn({{"instance", "https://gts.example"}, {"software", "gotosocial"}},
                             PlatformTier::handoff);
  MediaAttachment photo;
  photo.id = "p";
  photo.mimeType = "image/jpeg";
  PostVariant variant;
  variant.text = "Hi";
  variant.media = {photo};
  variant.scheduledAt = kNow + std::chrono::minutes(1);
  const auto issues = check(variant, gts);
  ASSERT_TRUE(find(issues, "handoff.no_share_page"));
  EXPECT_EQ(find(issues, "handoff.no_share_page")->message,
            "GoToSocial has no share page; the text will be copied for you to paste");
  EXPECT_EQ(find(issues, "handoff.media")->severity, IssueSeverity::info);
  EXPECT_FALSE(find(issues, "schedule.too_soon"));  // hand-offs are not held by the server
}

TEST(MastodonPublishErrorTest, TransportFailuresComeBehindTheStepsLabel) {
  const Timestamp now = kNow;
  const UploadInterrupted complete("https://m.example/api/v2/media", "reset",
                                   UploadTrace{.sent = 100, .total = 100}, false);
  // Without a label the client's own words stand alone, as the server's answers do.
  EXPECT_EQ(mastodonPublishError(complete, std::nullopt, 0, now).message,
            "The upload to m.example was cut off. The file may have arrived, but nothing was "
            "posted.");
  EXPECT_TRUE(mastodonPublishError(complete, "Part 2", 1, now).message.starts_with("Part 2: "));
  const auto odd = mastodonPublishError(std::logic_error("boom"), std::nullopt, 0, now);
  EXPECT_EQ(odd.message, "Unexpected error: boom");
  EXPECT_EQ(odd.kind, PublishErrorKind::platform);
}

}  // namespace
}  // namespace tolvara
