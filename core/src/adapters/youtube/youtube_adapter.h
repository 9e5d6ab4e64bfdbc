// The YouTube adapter: one video per post uploaded to the user's channel through their own
// Google Cloud OAuth client (resumable, streamed from disk), or handed to YouTube's upload page.
// A post scheduled for later goes up private with YouTube's own publish time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/platform_adapter.h"
#include "adapters/youtube/youtube_endpoints.h"
#include "auth/oauth2_client.h"
#include "model/post_variant.h"
#include "util/clock.h"
#include "util/json.h"

namespace tolvara {

struct YouTubeAdapterSettings {
  YouTubeHosts hosts{};
  Clock clock = systemClock;
  // Replaces the timer of the waits between upload attempts (tests move a clock instead).
  std::function<void(std::chrono::microseconds)> sleeper{};
  // The redirect address of the browser sign-in; default: the loopback relay.
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
};

// Why YouTube may not hold a video for later: a code and the user's sentence.
struct YouTubeScheduleRefusal {
  std::string code;
  std::string message;
};

class YouTubeAdapter : public PlatformAdapter {
 public:
  YouTubeAdapter();
  explicit YouTubeAdapter(YouTubeAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<SubscriptionPlans> subscriptionPlansFor(
      PlatformTier tier) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;

  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
                  AdapterContext& context) override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // The session body: snippet and status. Throws AdapterException (validation).
  [[nodiscard]] Json buildMetadata(const PostVariant& variant, Timestamp now) const;
  // When YouTube is to publish the video itself; nothing publishes at once.
  [[nodiscard]] static std::optional<Timestamp> heldUntil(const PostVariant& variant,
                                                          Timestamp now);
  [[nodiscard]] static std::optional<MediaAttachment> thumbnailOf(const PostVariant& variant);
  // Why YouTube may not hold this video; `scope` is the granted scope during a publish.
  [[nodiscard]] static std::optional<YouTubeScheduleRefusal> scheduleRefusal(
      const PostVariant& variant, const ConnectedAccount& account,
      const std::optional<std::string>& scope);
  [[nodiscard]] OAuth2Client oauthClient(const std::string& clientId,
                                         const std::string& clientSecret) const;

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  void cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                      const AccountSecrets& secrets, AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] ConnectResult connectWithBrowser(const FormValues& values, AdapterContext& context);
  [[nodiscard]] Json readChannel(const std::string& accessToken, AdapterContext& context) const;
  [[nodiscard]] std::optional<std::string> setThumbnail(const PostVariant& variant,
                                                        const std::string& id,
                                                        const std::string& accessToken,
                                                        AdapterContext& context) const;
  // YouTube's refusal of the uploaded video (rejected, or failed to process); nothing when it
  // took it.
  [[nodiscard]] std::optional<PublishError> checkStatus(const Json& resource, const Json& metadata,
                                                        const std::string& id,
                                                        AdapterContext& context) const;
  [[nodiscard]] Timestamp now() const { return settings_.clock(); }

  YouTubeAdapterSettings settings_;
};

// YouTube's text rules for titles and descriptions: "<" and ">" become "‹" and "›".
[[nodiscard]] std::string sanitizeYouTubeText(const std::string& text);
// Tags trimmed, without a leading "#" or angle brackets, empty ones and case repeats dropped.
[[nodiscard]] std::vector<std::string> cleanYouTubeTags(const std::vector<std::string>& tags);
// YouTube's measure of a tag list: commas between, two quote marks for a tag with a space.
[[nodiscard]] std::int64_t youtubeTagsLength(const std::vector<std::string>& tags);
// The moment as "2026-03-05T10:00:00Z": UTC, no fractions.
[[nodiscard]] std::string youtubeRfc3339(Timestamp moment);
// True when one of the space-separated scopes lets TOLVARA delete videos.
[[nodiscard]] bool youtubeScopesAllowDelete(const std::string& scope);

}  // namespace tolvara
