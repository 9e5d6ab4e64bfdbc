// What the post actions' worker tasks share with the actions (saving, withdrawing held copies,
// hand-overs in progress); private to the actions' own sources.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "state/composer/composer_state.h"
#include "state/composer/post_actions.h"

namespace tolvara {

struct PostActions::Snapshot {
  std::shared_ptr<const ComposerState> state;
  AppSettings settings;
  std::vector<ConnectedAccount> accounts;
  Timestamp now;
};

struct PostActions::Shared {
  PostActionsServices services;
  // Post id to its running hand-over; a withdrawal of the same post waits for it.
  std::mutex mutex;
  struct Delegation {
    std::shared_future<void> finished;
    std::shared_ptr<const int> token;  // tells this hand-over from a later one of the same post
  };
  std::map<std::string, Delegation> delegations;

  std::optional<Post> editedPost(const std::optional<std::string>& editingPostId) const;
  void releaseHeld(const std::string& postId,
                   const std::optional<std::set<std::string>>& onlyAccountIds);
  Post save(const Snapshot& snapshot, PostStatus status, const std::optional<std::string>& givenId);
};

}  // namespace tolvara
