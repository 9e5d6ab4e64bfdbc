// The one guard every request of a sync backend over HTTP goes through: a network failure
// becomes a retryable sync failure that names the server and what TOLVARA was doing; anything
// else passes unchanged.
#pragma once

#include <functional>
#include <string>

#include "http/tolvara_response.h"

namespace tolvara {

TolvaraResponse syncHttpCall(const std::string& host, const std::string& action,
                             const std::function<TolvaraResponse()>& request);

[[nodiscard]] inline bool isSyncSuccess(int status) {
  return status >= 200 && status <= 299;
}

// Busy or failing servers may answer later; 501, 505 and 507 will not change by waiting.
[[nodiscard]] inline bool isRetryableSyncStatus(int status) {
  return status == 429 ||
         (status >= 500 && status <= 599 && status != 501 && status != 505 && status != 507);
}

}  // namespace tolvara
