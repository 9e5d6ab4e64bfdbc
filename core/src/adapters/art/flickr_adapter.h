// The Flickr adapter: a hand-off to Flickr's uploader, or the user's own Flickr app (OAuth 1.0a,
// three-legged) uploading every file of a post as its own photo, one after another; a post that
// fails part-way keeps the photos already online, and Retry uploads only the rest.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/art/flickr_api.h"
#include "adapters/art/flickr_descriptor.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

struct FlickrAdapterSettings {
  FlickrHosts hosts{};
  std::function<std::string()> nonce{};  // default: the secure random source
};

class FlickrAdapter : public PlatformAdapter {
 public:
  FlickrAdapter();
  explicit FlickrAdapter(FlickrAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] std::map<std::string, std::string> reconnectFieldSources() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  // A post that broke off goes on after the photos already on Flickr.
  [[nodiscard]] bool resumesThreads() const override { return true; }

  // The fields every file of the post is sent with.
  [[nodiscard]] static QueryParameters uploadFields(const PostVariant& variant);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;

 private:
  [[nodiscard]] std::string signInMessage(const FlickrException& error) const;

  FlickrAdapterSettings settings_;
};

}  // namespace tolvara
