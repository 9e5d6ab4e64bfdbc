// Posts into one room of any Matrix homeserver as one user: signed in with a copied access
// token, or once with the password as a new device. A post is its text, then one message per
// file, each file uploaded first; every message carries its own transaction id, the same on
// every attempt at it, so a resend cannot post it twice. Encrypted rooms are refused at sign-in.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "adapters/platform_adapter.h"
#include "util/clock.h"

namespace tolvara {

class MatrixApi;

struct MatrixAdapterSettings {
  // The transaction id of one message, from the text that names it (account, post, message and
  // its content): "tolvara-" and a digest of that text, so a Retry of a message whose answer was
  // lost goes under the transaction the homeserver already holds and posts nothing twice. A
  // message that names no post gets a random version-4 UUID. Tests may fix it.
  std::function<std::string(const std::string& message)> transactionId{};
  Clock clock = systemClock;
  // Replaces the context's timer for flood waits (tests observe them instead of sleeping).
  std::function<void(std::chrono::microseconds)> sleeper{};
};

// The media message of an uploaded file.
[[nodiscard]] Json matrixMediaContent(const MediaAttachment& media, const std::string& contentUri,
                                      const std::optional<std::string>& caption);
// The public permalink of an event, with the servers that can find the room.
[[nodiscard]] std::string matrixToUrl(const std::string& roomId, const std::string& eventId,
                                      const std::string& userId);

class MatrixAdapter : public PlatformAdapter {
 public:
  MatrixAdapter();
  explicit MatrixAdapter(MatrixAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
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
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  struct Login;
  struct Upload;
  [[nodiscard]] ConnectResult signIn(const std::string& base, const FormValues& values,
                                     AdapterContext& context);
  [[nodiscard]] Login passwordLogin(const std::string& base, const std::string& userId,
                                    const std::string& password, AdapterContext& context);
  [[nodiscard]] Login whoami(const std::string& base, const std::string& token,
                             const std::string& userId, AdapterContext& context);
  [[nodiscard]] ConnectResult finishConnect(const MatrixApi& api, const std::string& base,
                                            const Login& login, const std::string& room,
                                            const std::string& formatting, AdapterContext& context);
  [[nodiscard]] PublishResult send(
      const PostVariant& variant, const ConnectedAccount& account, MatrixApi& api,
      AdapterContext& context, const std::function<PublishError(const std::exception&)>& describe);

  MatrixAdapterSettings settings_;
};

}  // namespace tolvara
