// YouTube Posts: the text, image, poll and quiz posts of a channel's Posts tab. YouTube's API
// cannot create them, so this network only prepares a hand-off: the text on the clipboard,
// the channel's Posts tab opened, and steps for what to do there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

class YouTubePostsAdapter : public PlatformAdapter {
 public:
  explicit YouTubePostsAdapter(std::string webRoot = "https://www.youtube.com");

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  // A channel link or handle as stored: "@name" or "channel/UC…"; nothing for an empty text.
  // Throws ConnectException (field "channel") for anything else.
  [[nodiscard]] std::optional<std::string> parseChannel(const std::string& text) const;
  [[nodiscard]] std::optional<std::string> postsTabUrl(const ConnectedAccount& account) const;

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  [[nodiscard]] std::string webHost() const;

  std::string webRoot_;
};

}  // namespace tolvara
