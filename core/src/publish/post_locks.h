// One lock per post id for the whole process, so that every read-modify-write of a whole post
// (a run's saves, delegation, hand-off confirmations, cancels) sees the last saved state.
#pragma once

#include <mutex>
#include <string>

namespace tolvara {

[[nodiscard]] std::unique_lock<std::mutex> lockPost(const std::string& postId);

}  // namespace tolvara
