// Sending one media-host request so that every failure becomes a MediaHostException with a
// finished sentence, and an upload that meets server trouble is tried once more.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "http/tolvara_response.h"
#include "util/cancellation_signal.h"
#include "util/logger.h"

namespace tolvara {

// Sends one request; non-2xx answers are returned (or raised as HttpFailure, which is caught).
using HostRequest = std::function<TolvaraResponse()>;
// The pause between the two attempts of an upload; ends early when the signal fires.
using MediaHostDelay =
    std::function<void(std::chrono::milliseconds wait, const CancellationSignal* cancellation)>;

// A timed wait that a cancellation ends.
void mediaHostDefaultDelay(std::chrono::milliseconds wait, const CancellationSignal* cancellation);

inline constexpr std::chrono::seconds kUploadRetryPause{3};

// The answer whatever its status; time-outs and transport failures become retryable
// MediaHostExceptions ("Timed out while trying to <action>", "Could not <action>: ...").
TolvaraResponse guardedCall(const std::string& hostId, const std::string& action,
                            const HostRequest& request);

// `guardedCall`, repeated once after a 3-second pause when the first attempt met a transient
// status or a retryable failure.
TolvaraResponse guardedUpload(const std::string& hostId, const std::string& action,
                              const HostRequest& request, const CancellationSignal* cancellation,
                              const Logger& log,
                              const MediaHostDelay& delay = mediaHostDefaultDelay);

}  // namespace tolvara
