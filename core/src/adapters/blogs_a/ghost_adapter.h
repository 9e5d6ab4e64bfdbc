// The adapter of Ghost sites: sign-in with the Admin API key of a custom integration, checks,
// publishing posts and articles with their pictures and sound files, tags, feature images and
// site-held schedules, withdrawing a held post, and the editor hand-off.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/audio_links.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

class GhostApi;

struct GhostAdapterSettings {
  // The cover of a sound file as the upload's "thumbnail" part; empty: no cover is sent.
  AudioCoverPart audioCover{};
};

// What Ghost made of one attachment: its public address, and for a sound file the address of
// the picture Ghost made from its cover.
struct GhostUpload {
  MediaAttachment media;
  std::string url;
  std::optional<std::string> thumbnailUrl;
};

class GhostAdapter : public PlatformAdapter {
 public:
  GhostAdapter() = default;
  explicit GhostAdapter(GhostAdapterSettings settings) : settings_(std::move(settings)) {}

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
  [[nodiscard]] PublishResult publishSteps(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context);
  [[nodiscard]] GhostUpload uploadSound(const GhostApi& api, AdapterContext& context,
                                        const MediaAttachment& media, std::size_t index,
                                        std::size_t count) const;

  GhostAdapterSettings settings_;
};

// The audio card of one sound file: its player, the cover Ghost made and a caption; wrapped as
// an HTML card of its own when asked.
[[nodiscard]] std::string ghostAudioHtml(const std::string& url,
                                         const std::optional<std::string>& caption, bool wrap,
                                         const std::optional<std::string>& thumbnailUrl);

}  // namespace tolvara
