// Plain-language account set-up for the accounts screen and for pasting into a support
// request: posting route, connect-time settings, how long the sign-in lasts, and which keys
// (by name only) this machine keeps. No stored key, nor anything that gives one away, is ever
// part of these texts (SecretGuard).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/connected_account.h"
#include "model/platform_tier.h"
#include "model/sign_in_lifetime.h"
#include "model/sign_in_server_read.h"
#include "model/sign_in_status.h"
#include "util/timestamp.h"

namespace tolvara {

class AdapterRegistry;
class PlatformAdapter;
class SecretStore;

using ConnectionSecrets = std::map<std::string, std::string>;

struct ConnectionDetail {
  bool hidden = false;  // the value was withheld
  std::string label{};
  std::string value{};

  // label + ": " + value
  [[nodiscard]] std::string printed() const;
  bool operator==(const ConnectionDetail&) const = default;
};

// Where this account's keys are besides this device; the caller knows it from the sync state.
enum class KeysTravel { synced, syncNotWorking, thisDeviceOnly };

struct AccountConnection {
  std::string networkName{};
  std::string method{};
  std::vector<ConnectionDetail> details{};  // empty when the keys are unreadable
  std::optional<SignInLifetime> signIn{};
  std::vector<std::string> keyLabels{};  // empty when the keys are unreadable
  bool storesKeys = true;
  std::optional<std::string> noKeysReason{};
  Timestamp connectedAt{};
  bool rotatesRefreshTokens = false;
  bool isDemo = false;
  bool keysUnreadable = false;

  [[nodiscard]] bool keysMissing() const {
    return keyLabels.empty() && storesKeys && !isDemo && !keysUnreadable;
  }
  bool operator==(const AccountConnection&) const = default;
};

// Recognises a stored key, or a piece of one, in a text about to be shown or copied.
class SecretGuard {
 public:
  explicit SecretGuard(const ConnectionSecrets& secrets);

  // The trimmed text (or its percent-decoded form) is one of the stored keys.
  [[nodiscard]] bool isKey(std::string_view text) const;
  // The text is a key, holds a whole key part of any length, or shares a run of 4 characters
  // with one; also when the key shows in the text percent-encoded.
  [[nodiscard]] bool reveals(std::string_view text) const;
  // The secret pieces of a stored value: an http(s) address gives its secret parts (not the
  // host of a Discord address, nor the public path of its webhooks), anything else itself.
  [[nodiscard]] static std::vector<std::string> secretParts(std::string_view value);

  // Keychain entries that record dates and kinds, not keys.
  [[nodiscard]] static bool isBookkeeping(const std::string& key);

 private:
  std::set<std::string> keys_;
  std::set<std::u32string> fragments_;      // every run of 4 characters of every key part
  std::vector<std::u32string> shortParts_;  // key parts too short to give a run of 4
};

struct DescribeConnectionOptions {
  bool keysUnreadable = false;
  ConnectionSecrets secrets{};
  std::optional<SignInServerRead> serverRead{};
};

[[nodiscard]] AccountConnection describeAccountConnection(
    const ConnectedAccount& account, const PlatformAdapter* adapter, Timestamp now,
    const DescribeConnectionOptions& options = {});

[[nodiscard]] std::vector<ConnectionDetail> connectionDetails(const ConnectedAccount& account,
                                                              const PlatformAdapter* adapter,
                                                              const ConnectionSecrets& secrets);
[[nodiscard]] std::string connectionMethodText(PlatformTier tier, const std::string& networkName);
[[nodiscard]] bool connectionStoresKeys(const ConnectedAccount& account,
                                        const PlatformAdapter* adapter);
[[nodiscard]] std::vector<std::string> storedKeyLabels(const ConnectionSecrets& secrets,
                                                       const PlatformAdapter* adapter);
// Readable label from a field key: camelCase and snake_case split, first letter capitalised.
[[nodiscard]] std::string humanizeKey(const std::string& key);
// A select field's stored choice in words ("draft" gives "Draft").
[[nodiscard]] std::string connectionChoiceLabel(const std::string& value);
[[nodiscard]] std::string storedKeysLine(const AccountConnection& connection, KeysTravel travel);
[[nodiscard]] std::string noStoredKeysText(const AccountConnection& connection);

using ConnectionDateFormat = std::function<std::string(Timestamp)>;
// The lifetime as one sentence; dates through `format`.
[[nodiscard]] std::string signInText(const SignInLifetime& lifetime,
                                     const ConnectionDateFormat& format);

// The display name with the handle, unless the name already shows it.
[[nodiscard]] std::string connectionAccountName(const ConnectedAccount& account);
[[nodiscard]] std::string connectionSetupText(const ConnectedAccount& account,
                                              const AccountConnection& connection,
                                              KeysTravel travel);

// UTC "YYYY-MM-DD" and "YYYY-MM-DDTHH:MMZ"; local "YYYY-MM-DD".
[[nodiscard]] std::string connectionCopyDate(Timestamp at);
[[nodiscard]] std::string connectionCopyMoment(Timestamp at);
[[nodiscard]] std::string connectionLocalDate(Timestamp at);
[[nodiscard]] std::string connectionCopyHeader(const std::string& deviceLabel, Timestamp at);
// The host name and the system, e.g. "studio (Linux)".
[[nodiscard]] std::string connectionDeviceLabel();

struct ConnectionSetups {
  std::string text{};
  bool timedOut = false;  // the keychain stopped answering; later accounts were not read
  int unreadable = 0;     // accounts described without their keys
};

inline constexpr std::chrono::seconds kConnectionKeychainWait{15};

// Every account's setup under one header. Blocks on the keychain (each read waits at most
// `wait`): run it on a worker. Reads the raw keychain, not the status-tracking wrapper,
// so copying does not count as a sign-in check.
[[nodiscard]] ConnectionSetups allConnectionSetupsText(
    const std::vector<ConnectedAccount>& accounts, const std::string& deviceLabel,
    const AdapterRegistry& registry, const std::shared_ptr<SecretStore>& secrets,
    const std::map<std::string, SignInStatus>& statuses, KeysTravel travel, Timestamp now,
    std::chrono::milliseconds wait = kConnectionKeychainWait);

}  // namespace tolvara
