// Which targets of a post may miss it because of a sign-in: ended, refused, ending before the
// post's time, or idle too long; and accounts switched off or removed. Read-only: computed from
// stored statuses for the confirmations before publishing, scheduling or moving a post, and
// live in the composer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "model/sign_in_status.h"
#include "publish/target_preview.h"
#include "util/timestamp.h"

namespace tolvara {

class AdapterRegistry;
struct AppSettings;
struct ComposerState;

enum class SignInRiskKind {
  ended,
  refused,
  endsFirst,
  renewalEndsFirst,
  deadlineFirst,
  heldEndsFirst,
  handOverEndsFirst,
  idle,
  accountOff,
  accountRemoved
};

struct SignInRisk {
  std::string network{};  // the name the target is shown under
  SignInRiskKind kind = SignInRiskKind::ended;
  std::string message{};

  bool operator==(const SignInRisk&) const = default;
};

// The risk of one target going out at `at` (now when none). `account` is null when the account
// was removed; `handsOver` says the network will be asked to hold the post; `heldNow` that it
// already holds it.
[[nodiscard]] std::optional<SignInRisk> signInRiskFor(const ConnectedAccount* account,
                                                      std::optional<Timestamp> at,
                                                      const std::string& network, Timestamp now,
                                                      const std::optional<SignInStatus>& status,
                                                      bool handsOver, bool heldNow = false);

// The risks of a stored post's targets still to go out, in target order. `handsOver` is the
// settings record when networks may be asked to hold the post, else null.
[[nodiscard]] std::vector<SignInRisk> signInRisksOfPost(
    const Post& post, const std::vector<ConnectedAccount>& accounts, Timestamp now,
    const AdapterRegistry& registry, const std::map<std::string, SignInStatus>& statuses,
    const AppSettings* handsOver);

// The risks of the post as if it were moved to `newTime`.
[[nodiscard]] std::vector<SignInRisk> signInRisksOfReschedule(
    const Post& post, Timestamp newTime, const std::vector<ConnectedAccount>& accounts,
    Timestamp now, const AdapterRegistry& registry,
    const std::map<std::string, SignInStatus>& statuses, const AppSettings& settings);

// The risks of the post being written, in preview order.
[[nodiscard]] std::vector<SignInRisk> composerSignInRisks(
    const std::vector<TargetPreview>& previews, const ComposerState& composer,
    const AppSettings& settings, const std::map<std::string, SignInStatus>& statuses,
    Timestamp now);

}  // namespace tolvara
