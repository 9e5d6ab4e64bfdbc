// What a media host is built with besides its settings and HTTP client: the logger (always
// given by whoever builds the host), the clock and the pause between two attempts of an upload.
// An absent clock or pause takes the host's default.
#pragma once

#include <optional>

#include "media_hosts/guarded_request.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

struct MediaHostOptions {
  std::optional<Clock> clock{};
  Logger log;
  MediaHostDelay delay = mediaHostDefaultDelay;
};

}  // namespace tolvara
