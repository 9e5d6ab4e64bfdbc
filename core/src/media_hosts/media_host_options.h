// What a media host is built with besides its settings and HTTP client: the clock, the logger
// and the pause between two attempts of an upload. Absent values take the host's defaults.
#pragma once

#include <optional>

#include "media_hosts/guarded_request.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

struct MediaHostOptions {
  std::optional<Clock> clock{};
  std::optional<Logger> log{};
  MediaHostDelay delay = mediaHostDefaultDelay;
};

}  // namespace tolvara
