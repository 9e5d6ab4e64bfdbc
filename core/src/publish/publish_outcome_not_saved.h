// The failure of a run whose final result could not be saved; it carries the post that should
// have been saved.
#pragma once

#include <stdexcept>
#include <string>

#include "model/post.h"

namespace tolvara {

class PublishOutcomeNotSaved : public std::runtime_error {
 public:
  PublishOutcomeNotSaved(Post post, const std::string& error)
      : std::runtime_error("The result could not be saved: " + error), post_(std::move(post)) {}
  const Post& post() const { return post_; }

 private:
  Post post_;
};

}  // namespace tolvara
