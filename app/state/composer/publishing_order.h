// The user's publishing order applied to whatever the screens list (targets, account ids,
// accounts), by the same rule the publish engine runs targets in, and the new order after a drag.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post_target.h"

namespace tolvara {

class PublishingSequence {
 public:
  PublishingSequence(const std::vector<ConnectedAccount>& accounts, std::vector<std::string> order);

  [[nodiscard]] std::vector<PostTarget> targets(const std::vector<PostTarget>& targets) const;
  // Ids that name no current account are kept (as accounts without a date).
  [[nodiscard]] std::vector<std::string> accountIds(const std::vector<std::string>& ids) const;
  [[nodiscard]] const std::vector<ConnectedAccount>& accounts() const { return ordered_; }

 private:
  [[nodiscard]] std::optional<ConnectedAccount> accountOf(const std::string& id) const;

  std::map<std::string, ConnectedAccount> byId_;
  std::vector<std::string> order_;
  std::vector<ConnectedAccount> ordered_;
};

// The new `publishingOrder` after moving an account inside one of the two groups shown; saved
// ids that are not shown keep their places after the shown ones, each once.
[[nodiscard]] std::vector<std::string> publishingOrderAfterMove(
    const std::vector<ConnectedAccount>& first, const std::vector<ConnectedAccount>& second,
    bool moveInSecond, int oldPosition, int newPosition, const std::vector<std::string>& saved);

}  // namespace tolvara
