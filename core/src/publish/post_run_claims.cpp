#include "publish/post_run_claims.h"

#include <mutex>
#include <set>

namespace tolvara {

namespace {

std::mutex& claimsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::string>& claimedPosts() {
  static std::set<std::string> posts;
  return posts;
}

}  // namespace

PublishRunInProgress::PublishRunInProgress(std::string postId)
    : std::runtime_error("This post is being published now; it is not sent a second time."),
      postId_(std::move(postId)) {}

bool isPublishRunInProgress(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const PublishRunInProgress&) {
    return true;
  } catch (...) {
    return false;
  }
}

PostRunClaim::PostRunClaim(std::string postId)
    : postId_(std::make_unique<std::string>(std::move(postId))) {}

std::optional<PostRunClaim> PostRunClaim::tryClaim(const std::string& postId) {
  std::lock_guard lock(claimsMutex());
  if (!claimedPosts().insert(postId).second) return std::nullopt;
  return PostRunClaim(postId);
}

bool PostRunClaim::held(const std::string& postId) {
  std::lock_guard lock(claimsMutex());
  return claimedPosts().contains(postId);
}

PostRunClaim::~PostRunClaim() {
  if (!postId_) return;
  std::lock_guard lock(claimsMutex());
  claimedPosts().erase(*postId_);
}

}  // namespace tolvara
