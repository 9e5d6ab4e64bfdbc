// Waits for a piece of drawing work only so long: a picture that takes longer is given up, so
// one slow card cannot hold a save or a publish. The work itself cannot be stopped midway; it
// finishes on a thread of its own and its result is dropped.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "state/background.h"

namespace tolvara {

// The work's result, or nothing when it did not finish within `limit`. The work's exception is
// rethrown here.
template <typename T>
std::optional<T> runWithTimeLimit(std::function<T()> work, std::chrono::milliseconds limit) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  std::future<T> result = task->get_future();
  startOwnThread([task] { (*task)(); });
  if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

}  // namespace tolvara
