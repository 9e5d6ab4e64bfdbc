// One run per post at a time in this process, whichever button, timer or notification starts
// it: every run of the publish engine holds its post's claim while it works, and a second run
// of the same post is refused instead of sending the post again.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolvara {

// The refusal of a run whose post another run is publishing now.
class PublishRunInProgress : public std::runtime_error {
 public:
  explicit PublishRunInProgress(std::string postId);
  [[nodiscard]] const std::string& postId() const { return postId_; }

 private:
  std::string postId_;
};

// Whether the failure is that refusal: the run that holds the post settles it, so the caller
// leaves the post alone.
[[nodiscard]] bool isPublishRunInProgress(const std::exception_ptr& error);

// Holds a post for one run until destroyed.
class PostRunClaim {
 public:
  // The claim, or nothing when a run holds the post already.
  [[nodiscard]] static std::optional<PostRunClaim> tryClaim(const std::string& postId);
  // Whether a run of this process holds the post now.
  [[nodiscard]] static bool held(const std::string& postId);

  PostRunClaim(PostRunClaim&&) noexcept = default;
  PostRunClaim& operator=(PostRunClaim&&) noexcept = default;
  PostRunClaim(const PostRunClaim&) = delete;
  PostRunClaim& operator=(const PostRunClaim&) = delete;
  ~PostRunClaim();

 private:
  explicit PostRunClaim(std::string postId);
  std::unique_ptr<std::string> postId_;  // empty once moved from
};

}  // namespace tolvara
