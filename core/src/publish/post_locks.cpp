#include "publish/post_locks.h"

#include <map>
#include <memory>

namespace tolvara {

std::unique_lock<std::mutex> lockPost(const std::string& postId) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::mutex* lock = nullptr;
  {
    std::lock_guard guard(registryMutex);
    auto& slot = locks[postId];
    if (!slot) slot = std::make_unique<std::mutex>();
    lock = slot.get();
  }
  return std::unique_lock<std::mutex>(*lock);
}

}  // namespace tolvara
