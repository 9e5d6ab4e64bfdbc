// The failure sentences of the WebDAV host and the Nextcloud share API: answers of the DAV
// server and server outages, with a hint for the statuses users can fix.
#pragma once

#include <optional>
#include <string>

#include "http/tolvara_response.h"

namespace tolvara::webdav_errors {

// A 5xx: the host's failure sentence naming "your server's" side; retryable when transient.
[[noreturn]] void raiseServerError(const std::string& serviceName, const TolvaraResponse& answer,
                                   const std::string& action,
                                   const std::optional<std::string>& detail);
// Any failed DAV answer; `folder` is named in the hints for 403, 404 and 409.
[[noreturn]] void raiseDavError(const std::string& serviceName, const std::string& folder,
                                const TolvaraResponse& answer, const std::string& verb,
                                const std::optional<std::string>& action = std::nullopt);

}  // namespace tolvara::webdav_errors
