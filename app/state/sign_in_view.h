// What the screens say about every account's sign-in: the grouped list of the sign-ins page,
// urgency, countdowns, the account card's line, row sentences, the words after a manual check
// and the banner. Pure functions of the values handed in; dates are local.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/connected_account.h"
#include "model/sign_in_lifetime.h"
#include "model/sign_in_policy.h"
#include "model/sign_in_status.h"
#include "publish/sign_in_warning_text.h"
#include "util/clock.h"
#include "util/timestamp.h"

namespace tolvara {

class AdapterRegistry;

enum class SignInGroup { mustReconnect, renewsWhenPosting, noEndDate };
enum class SignInUrgency { calm, soon, ended };

[[nodiscard]] std::string signInGroupTitle(SignInGroup group);
[[nodiscard]] std::string signInGroupExplanation(SignInGroup group);

struct SignInRow {
  ConnectedAccount account{};
  std::string network{};  // display name, or the platform id without an adapter
  SignInStatus status{};
  SignInPolicy policy{};
  bool checkable = false;  // the network can be asked when this sign-in ends

  bool operator==(const SignInRow&) const = default;
};

// All three groups, in display order, each with its rows (possibly none).
using SignInRowGroups = std::vector<std::pair<SignInGroup, std::vector<SignInRow>>>;

[[nodiscard]] SignInRowGroups signInRows(const std::vector<ConnectedAccount>& accounts,
                                         const std::map<std::string, SignInStatus>& statuses,
                                         const AdapterRegistry& registry, Timestamp now);
[[nodiscard]] SignInGroup signInGroupOf(const SignInStatus& status, Timestamp now);
[[nodiscard]] SignInUrgency signInUrgencyOf(const SignInStatus& status, Timestamp now);
// "5 Mar 2026", local.
[[nodiscard]] std::string signInDay(Timestamp at);
[[nodiscard]] std::optional<std::string> signInCountdown(const SignInStatus& status, Timestamp now);
[[nodiscard]] std::optional<std::string> signInCardLine(const SignInStatus& status,
                                                        const SignInPolicy& policy, Timestamp now);
[[nodiscard]] std::string signInBannerLine(const SignInBannerItem& item,
                                           const std::string& network);
[[nodiscard]] std::string signInBannerSummary(
    const std::vector<SignInBannerItem>& items,
    const std::function<std::string(const SignInBannerItem&)>& networkOf);
[[nodiscard]] std::string signInRowSentence(const SignInRow& row, Timestamp now);
[[nodiscard]] SignInLifetime signInLifetimeOfStatus(const SignInStatus& status,
                                                    const SignInPolicy& policy, Timestamp now);
// The outcome of a manual check that started at `checkStarted`; `after` is the stored status
// once the check is over.
[[nodiscard]] std::string signInCheckWords(const std::string& network, Timestamp checkStarted,
                                           const std::optional<SignInStatus>& after);
[[nodiscard]] std::optional<std::string> signInSourceWords(const SignInRow& row);
[[nodiscard]] std::string signInUnverifiedWords(const std::string& network);
// The stored statuses of enabled accounts that keep a sign-in, in account order.
[[nodiscard]] std::vector<SignInStatus> signInStatusesToWatch(
    const std::vector<ConnectedAccount>& accounts,
    const std::map<std::string, SignInStatus>& statuses);

// Ticks once a minute, the first time a minute after it starts, so countdowns refresh.
class SignInMinuteTicker : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kInterval{60};

  explicit SignInMinuteTicker(QObject* parent = nullptr);
  [[nodiscard]] std::int64_t ticks() const { return ticks_; }

 Q_SIGNALS:
  void changed();

 private:
  QTimer timer_;
  std::int64_t ticks_ = 0;
};

}  // namespace tolvara
