// The Nostr adapter: an account is a key pair (pasted nsec or hex) with its relays and media
// server; notes and threads are signed here and broadcast to the account's relays, each part
// counted as published once one relay holds it. A thread that breaks off keeps its live parts,
// and a retry goes on after them; a note no relay confirmed goes out again as the same event.
// Hand-off accounts leave signing to the user's own app.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/nostr/nostr_keys.h"
#include "adapters/nostr/relay_connection.h"
#include "adapters/nostr/relay_lists.h"
#include "adapters/nostr/relay_pool.h"
#include "adapters/nostr/unconfirmed_notes.h"
#include "adapters/platform_adapter.h"

namespace tolvara {

// The application uses the defaults; tests shorten the waits and bring their own relays.
struct NostrAdapterSettings {
  NostrRelayTimings timings{};
  std::chrono::milliseconds relayListTimeout = std::chrono::seconds(5);
  std::chrono::milliseconds pollInterval = std::chrono::seconds(2);
  RelayConnector connector = webSocketRelayConnector;
  std::string discoveryRelay = kNostrDiscoveryRelay;
  // Where notes no relay confirmed are kept; by default for the process only.
  std::shared_ptr<UnconfirmedNotes> unconfirmed{};
};

class NostrAdapter : public PlatformAdapter {
 public:
  NostrAdapter();
  explicit NostrAdapter(NostrAdapterSettings settings);

  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  // An account without a NIP-96 server puts its media on the media host of the settings, so
  // for it the network fetches media by link like any network that needs a public host.
  [[nodiscard]] std::optional<PlatformDescriptor> ownDescriptorFor(
      const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ConnectSpec> connectSpecs() const override;
  [[nodiscard]] ConnectResult connect(PlatformTier tier, const FormValues& values,
                                      AdapterContext& context) override;
  [[nodiscard]] SignInPolicy signInPolicyFor(const ConnectedAccount& account) const override;
  [[nodiscard]] ProgressShape progressShape(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] bool resumesThreads() const override { return true; }

  // What publishing reads back from an account. keysOf throws AdapterException (auth).
  [[nodiscard]] static NostrKeys keysOf(const ConnectedAccount& account,
                                        const AccountSecrets& secrets);
  [[nodiscard]] static std::vector<std::string> relaysOf(const ConnectedAccount& account);
  [[nodiscard]] static std::string mediaServerOf(const ConnectedAccount& account);
  // Signs NIP-42 answers (kind 22242) with the keys.
  [[nodiscard]] static RelayAuthSigner authSignerOf(const NostrKeys& keys);
  [[nodiscard]] static std::int64_t nowSeconds();

 protected:
  [[nodiscard]] PublishResult publishPost(const PostVariant& variant,
                                          const ConnectedAccount& account,
                                          const AccountSecrets& secrets,
                                          AdapterContext& context) override;

 private:
  NostrAdapterSettings settings_;
  // Notes no relay confirmed, for every later attempt at the same part (copies share them).
  std::shared_ptr<UnconfirmedNotes> unconfirmed_;
};

// The normal form of a media-server field value; empty for none. Throws ConnectException.
[[nodiscard]] std::string normaliseNostrMediaServer(const std::optional<std::string>& value);

}  // namespace tolvara
