// Pixelfed: image-first servers that speak the Mastodon client API. On top of the Mastodon
// adapter: sign-in with a pasted personal access token and its end date, a refusal of servers
// that run other software, early renewal of browser sign-ins, one caption made of title, text
// and tags, and Pixelfed's own hand-off.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/mastodon/mastodon_adapter.h"
#include "model/sign_in_lifetime.h"

namespace tolvara {

// When a personal token ends and where that date came from.
struct PixelfedTokenEnd {
  Timestamp end{};
  SignInDateSource source = SignInDateSource::computed;

  bool operator==(const PixelfedTokenEnd&) const = default;
};

class PixelfedAdapter : public MastodonAdapter {
 public:
  PixelfedAdapter();
  explicit PixelfedAdapter(MastodonAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] std::optional<AccountSecrets> refreshSecrets(const ConnectedAccount& account,
                                                             const AccountSecrets& secrets,
                                                             AdapterContext& context) override;
  [[nodiscard]] bool renewsEarly(const ConnectedAccount& account, const AccountSecrets& secrets,
                                 Timestamp now) const override;
  [[nodiscard]] std::optional<bool> rotatesRefreshTokensFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  [[nodiscard]] static bool usesPersonalToken(const ConnectedAccount& account);
  // The pasted token without blanks and without a leading "Bearer".
  [[nodiscard]] static std::string personalToken(const std::string& raw);
  // The typed end date; nothing when empty. Throws ConnectException (field "token_end_date")
  // for a text that is no date and for a date that has passed.
  [[nodiscard]] static std::optional<Timestamp> parseTokenEndDate(const std::string& raw,
                                                                  Timestamp now);
  // The earlier of the typed date and the token's own expiry; else one year from now.
  [[nodiscard]] static PixelfedTokenEnd personalTokenEnd(const std::string& token,
                                                         std::optional<Timestamp> entered,
                                                         Timestamp now);
  [[nodiscard]] static std::string personalTokenEndedMessage(const std::string& server);
  // The variant with the title on the caption's first line, sensitive for mature artwork.
  [[nodiscard]] static PostVariant captionVariant(const PostVariant& variant);

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;
  // Pixelfed serves an uploaded file from its public storage at once.
  [[nodiscard]] bool uploadsArePublic() const override { return true; }

 private:
  [[nodiscard]] ConnectResult connectPersonalToken(const std::string& address,
                                                   const std::string& token,
                                                   const FormValues& values,
                                                   AdapterContext& context);
  // The server's profile with its NodeInfo software; nothing when it cannot be read.
  [[nodiscard]] std::optional<MastodonInstanceProfile> softwareOf(const std::string& address,
                                                                  AdapterContext& context);
};

}  // namespace tolvara
