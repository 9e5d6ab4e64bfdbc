// What the user is told when a publish run ends: the notifications of each network's result
// (titles, bodies, keys, grouping, the action a tap starts), the notice of an interrupted run,
// how a finished interactive run is announced, which targets a run changed, and the results
// not seen yet ("unseen-results.json"). The notices are plain values; the notification service
// shows them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/post.h"
#include "platform/app_lifecycle.h"
#include "platform/notification_service.h"
#include "util/logger.h"
#include "util/timestamp.h"

namespace tolvara {

class AppStorage;

// How one account is named in the notices.
struct NoticeAccount {
  std::optional<std::string> label{};  // the account's handle or name, shown under the title
  std::string networkName{};
};

using NoticeTimeFormatter = std::function<std::string(Timestamp)>;

// The notices of a run of `post`. `discarded`: the post was deleted after the run, so no notice
// may open it. `changedAccountIds`: the accounts whose targets the run changed; only they are
// told about (a target left as an earlier run settled it stays quiet).
[[nodiscard]] std::vector<ResultNotice> publishResultNotices(
    const Post& post, bool discarded, const NoticeTimeFormatter& formatTime,
    const std::map<std::string, NoticeAccount>& accounts, bool notifyOnPublish,
    const std::set<std::string>& changedAccountIds);

// "Posting stopped" for a run another or an earlier process left unfinished.
[[nodiscard]] ResultNotice publishInterruptedNotice(const Post& post, const std::string& fallback);

// Whether a notification may retry the account: its target failed, nothing of it is live and
// the network surely does not have it.
[[nodiscard]] bool notificationRetryAllowed(const std::optional<Post>& post,
                                            const std::string& accountId);

// Accounts of `after` whose target status differs from `before` (a new target counts; without
// `before` every target does).
[[nodiscard]] std::set<std::string> targetsChangedByRun(const std::optional<Post>& before,
                                                        const Post& after);

enum class RunEndDelivery { none, notify, notifyAndRemember };

// A run the user started: nothing while its sheet shows in front, a notification otherwise, and
// an unseen result too when neither the sheet nor the window is in front.
[[nodiscard]] RunEndDelivery tappedRunDelivery(std::optional<AppLifecycleState> state,
                                               bool sheetOpen);

struct UnseenResult {
  std::string postId{};
  Timestamp at{};
  std::string title{};
  std::vector<std::string> lines{};
  bool operator==(const UnseenResult&) const = default;
};

struct UnseenResultsContent {
  std::vector<UnseenResult> entries{};  // oldest first, at most 20
  std::optional<Timestamp> lastAt{};
};

// "unseen-results.json". Does file work on the calling thread (call it from a worker); never
// fails towards the caller: problems are logged and the worst case is an empty list.
class UnseenResults {
 public:
  static constexpr std::size_t kMaxEntries = 20;
  static constexpr const char* kFileName = "unseen-results.json";

  UnseenResults(std::shared_ptr<AppStorage> storage, Logger log);

  [[nodiscard]] UnseenResultsContent read() const;
  // Replaces any entry of the same post and moves it to the end; keeps the last 20.
  void add(const UnseenResult& entry);
  // The user saw them: the time of the last one stays.
  void clearEntries();
  void deleteAll();

 private:
  [[nodiscard]] UnseenResultsContent readLocked() const;
  void write(const UnseenResultsContent& content) const;

  std::shared_ptr<AppStorage> storage_;
  Logger log_;
  mutable std::mutex mutex_;
};

}  // namespace tolvara
