// The adapter of self-hosted WordPress sites: sign-in with an application password (pasted or
// approved in the browser), checks, publishing posts and articles with their media, tags,
// categories and site-held schedules, withdrawing a held post, and the editor hand-off.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

class WordPressApi;

// The fixed settings of the adapter; tests choose the redirect of the browser approval.
struct WordPressAdapterSettings {
  // The redirect of the browser approval. The default is the out-of-band address: without a
  // custom-scheme session the user copies the password from the WordPress page.
  std::function<std::string()> chooseRedirect{};
};

// The media item WordPress made of one attachment.
struct WordPressUpload {
  MediaAttachment media;
  std::int64_t id = 0;
  std::string url;
};

class WordPressAdapter : public PlatformAdapter {
 public:
  WordPressAdapter();
  explicit WordPressAdapter(WordPressAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;

  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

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
  [[nodiscard]] ConnectResult connectWithPassword(const FormValues& values,
                                                  AdapterContext& context);
  [[nodiscard]] PublishResult publishSteps(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context);

  WordPressAdapterSettings settings_;
};

// The block markup of a sound file in the post.
[[nodiscard]] std::string wordPressAudioBlock(std::int64_t mediaId, const std::string& url,
                                              const std::string& caption);
// The media fields ("title", "caption", "description") that describe a tagged sound file.
[[nodiscard]] Json wordPressAudioDetails(const MediaAttachment& media);

}  // namespace tolvara
