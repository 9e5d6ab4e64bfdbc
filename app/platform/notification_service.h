// The system notifications of the application. For now it keeps no notifications of its own:
// it only offers the calls the application services make, so that they are wired where the
// freedesktop notification client will answer them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tolvara {

class NotificationService {
 public:
  static NotificationService& instance();

  // A deleted or republished post must not leave reminders behind. Any thread may call it.
  void cancelPostNotifications(const std::string& postId,
                               const std::vector<std::string>& accountIds);
  // Post ids whose notifications were withdrawn, oldest first (for checks).
  [[nodiscard]] std::vector<std::string> cancelledPosts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> cancelled_;
};

}  // namespace tolvara
