// What the user is told when a run ends or was cut off, and the results not seen yet
// ("unseen-results.json"). The notices are plain values; the notification service shows them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/post.h"
#include "platform/notification_service.h"
#include "util/logger.h"
#include "util/timestamp.h"

namespace tolvara {

class AppStorage;

enum class RunEndDelivery { none, notify, notifyAndRemember };

struct UnseenResult {
  std::string postId{};
  Timestamp at{};
  std::string title{};
  std::vector<std::string> lines{};
  bool operator==(const UnseenResult&) const = default;
};

// Trimmed, first line only, at most 90 code points and "…".
[[nodiscard]] std::string shortNoticeText(const std::string& text);

// How a notice names an account: its network and, when the post goes to two accounts of that
// network, a label (the handle).
struct NoticeAccountName {
  std::optional<std::string> label{};
  std::string network{};
};

// The notices of a finished run, for the targets the run changed.
[[nodiscard]] std::vector<ResultNotice> publishResultNotices(
    const Post& post, bool discarded, const std::function<std::string(Timestamp)>& heldTime,
    const std::map<std::string, NoticeAccountName>& accounts, bool notifyOnPublish,
    const std::set<std::string>& changedAccountIds);

// The notice of a run that stopped before it ended.
[[nodiscard]] ResultNotice publishInterruptedNotice(const Post& post, const std::string& fallback);

// The accounts whose target status differs between the two (a new target counts as changed).
[[nodiscard]] std::set<std::string> targetsChangedByRun(const Post& before, const Post& after);

// "unseen-results.json": at most 20 results, oldest first. Never fails towards the caller.
// Synchronous: call it on a worker.
class UnseenResults {
 public:
  static constexpr std::size_t kLimit = 20;
  static constexpr const char* kFile = "unseen-results.json";

  struct Content {
    std::vector<UnseenResult> entries{};
    std::optional<Timestamp> lastAt{};
  };

  UnseenResults(std::shared_ptr<AppStorage> storage, Logger log);

  [[nodiscard]] Content read() const;
  void add(const UnseenResult& entry);
  void clearEntries();
  void deleteAll();

 private:
  void write(const Content& content);
  std::shared_ptr<AppStorage> storage_;
  Logger log_;
};

}  // namespace tolvara
