#include "state/composer/publishing_order.h"

#include <algorithm>
#include <set>

#include "publish/publishing_order.h"

namespace tolvara {

PublishingSequence::PublishingSequence(const std::vector<ConnectedAccount>& accounts,
                                       std::vector<std::string> order)
    : order_(std::move(order)) {
  for (const auto& account : accounts) byId_.insert_or_assign(account.id, account);
  ordered_ = inPublishingOrder<ConnectedAccount>(
      accounts, [](const ConnectedAccount& a) { return a.id; },
      [this](const std::string& id) { return accountOf(id); }, order_);
}

std::optional<ConnectedAccount> PublishingSequence::accountOf(const std::string& id) const {
  const auto found = byId_.find(id);
  if (found == byId_.end()) return std::nullopt;
  return found->second;
}

std::vector<PostTarget> PublishingSequence::targets(const std::vector<PostTarget>& targets) const {
  return inPublishingOrder<PostTarget>(
      targets, [](const PostTarget& t) { return t.accountId; },
      [this](const std::string& id) { return accountOf(id); }, order_);
}

std::vector<std::string> PublishingSequence::accountIds(const std::vector<std::string>& ids) const {
  return inPublishingOrder<std::string>(
      ids, [](const std::string& id) { return id; },
      [this](const std::string& id) { return accountOf(id); }, order_);
}

std::vector<std::string> publishingOrderAfterMove(const std::vector<ConnectedAccount>& first,
                                                  const std::vector<ConnectedAccount>& second,
                                                  bool moveInSecond, int oldPosition,
                                                  int newPosition,
                                                  const std::vector<std::string>& saved) {
  std::vector<ConnectedAccount> a = first;
  std::vector<ConnectedAccount> b = second;
  auto& group = moveInSecond ? b : a;
  if (oldPosition >= 0 && oldPosition < static_cast<int>(group.size())) {
    ConnectedAccount moved = group[static_cast<size_t>(oldPosition)];
    group.erase(group.begin() + oldPosition);
    const int at = std::clamp(newPosition, 0, static_cast<int>(group.size()));
    group.insert(group.begin() + at, std::move(moved));
  }
  std::vector<std::string> result;
  std::set<std::string> listed;
  for (const auto* g : {&a, &b}) {
    for (const auto& account : *g) {
      result.push_back(account.id);
      listed.insert(account.id);
    }
  }
  for (const auto& id : saved) {
    if (listed.insert(id).second) result.push_back(id);
  }
  return result;
}

}  // namespace tolvara
