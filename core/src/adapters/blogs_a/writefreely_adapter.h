// The adapter of WriteFreely servers (the hosted service and self-hosted ones): signed-in blogs
// and anonymous posts, Markdown posts and articles whose pictures are placed at a public
// address first, token revocation, checks and the editor hand-off.
#pragma once

#include <string>
#include <vector>

#include "adapters/blogs_a/writefreely_descriptor.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

// Where the adapter finds the hosted image service; tests point it at a local server.
struct WriteFreelyAdapterSettings {
  std::string imageService = kWriteFreelyImageServiceAddress;
};

class WriteFreelyAdapter : public PlatformAdapter {
 public:
  WriteFreelyAdapter();
  explicit WriteFreelyAdapter(WriteFreelyAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  void disconnect(const ConnectedAccount& account, const AccountSecrets& secrets,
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
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] PublishResult publishSteps(const PostVariant& variant,
                                           const ConnectedAccount& account,
                                           const AccountSecrets& secrets, AdapterContext& context);
  [[nodiscard]] std::string placeImage(const MediaAttachment& picture, std::size_t number,
                                       std::size_t count, const ConnectedAccount& account,
                                       AdapterContext& context,
                                       const std::optional<std::string>& token) const;

  WriteFreelyAdapterSettings settings_;
};

// The language code sent with a post: the first part of the tag, lower case, two or three
// letters; nothing otherwise.
[[nodiscard]] std::optional<std::string> writeFreelyLanguage(const std::optional<std::string>& tag);

}  // namespace tolvara
