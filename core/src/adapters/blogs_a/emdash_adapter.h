// The adapter of self-hosted EmDash sites: sign-in with a personal API token, checks, posts in
// Portable Text with their photos, videos and tags, created exactly once (an interrupted try is
// recognised by the mark in its block keys), and the admin-editor hand-off.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/platform_adapter.h"

namespace tolvara {

class EmDashApi;

// One file as the site's media library holds it.
struct EmDashMedia {
  std::string id;
  std::string url;
  std::string filename;
  std::string mimeType;
  std::string alt;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> blurhash;
  std::optional<std::string> dominantColor;

  // The value of a post's "featured_image".
  [[nodiscard]] Json mediaValue() const;
  [[nodiscard]] Json imageBlock(const std::string& key) const;
  [[nodiscard]] Json videoBlock(const std::string& key) const;
};

class EmDashAdapter : public PlatformAdapter {
 public:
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
  [[nodiscard]] PublishError failureError(const std::exception& failure, const FailureSite& site,
                                          AdapterContext& context) const override;
};

// The fingerprint of a post's content for one account: 64 lower-case hexadecimal digits.
[[nodiscard]] std::string emdashPostKey(const ConnectedAccount& account,
                                        const PostVariant& variant);
// "tl" and the first 10 characters of the key; every block key of the post begins with it.
[[nodiscard]] std::string emdashKeyPrefix(const std::string& key);
// A post address made of any text: lower case, letters, numbers and "-", at most 80 characters.
[[nodiscard]] std::string emdashSlug(std::string_view text);
// The second address tried when the first belongs to another post.
[[nodiscard]] std::string emdashFallbackSlug(const std::string& slug, const std::string& key);
// Whether a stored post is this post from an earlier try.
[[nodiscard]] bool emdashCarriesMark(const Json& post, const std::string& prefix,
                                     const std::string& title, bool emptyCounts);

}  // namespace tolvara
