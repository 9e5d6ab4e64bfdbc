// The adapter of the Misskey family (Misskey, Sharkey, CherryPick, Firefish, Iceshrimp-JS):
// browser sign-in (MiAuth) or a pasted token, the server's limits and the account's role
// policies read at sign-in, notes and threads with Drive files, threads resumed after a failure,
// and the share-page hand-off.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/kept_uploads.h"
#include "adapters/misskey/misskey_api.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

// The application uses the defaults; tests fix the MiAuth session id and the redirect.
struct MisskeyAdapterSettings {
  std::function<std::string()> sessionId{};
  std::function<std::string(const ConnectSpec&)> chooseRedirect{};
};

class MisskeyAdapter : public PlatformAdapter {
 public:
  MisskeyAdapter();
  explicit MisskeyAdapter(MisskeyAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  struct Attempt;

  [[nodiscard]] Json readServer(AdapterContext& context, const std::string& instance) const;
  [[nodiscard]] Json checkToken(AdapterContext& context, const std::string& instance,
                                const std::string& token) const;
  [[nodiscard]] std::string miauth(AdapterContext& context, const std::string& instance) const;
  [[nodiscard]] std::string uploadOne(Attempt& attempt, const MediaAttachment& media,
                                      const MediaFile& file, std::size_t position,
                                      std::size_t total) const;
  [[nodiscard]] Json noteBody(const Attempt& attempt, std::size_t part,
                              const std::optional<std::string>& replyTo) const;

  MisskeyAdapterSettings settings_;
  // Shared by every run and account; keys carry the account and post ids.
  KeptUploads uploads_;
};

}  // namespace tolvara
