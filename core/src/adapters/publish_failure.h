// How a failure while publishing becomes the error the user sees. Every adapter shares these
// rules: a cancelled run is reported as cancelled, a classified failure keeps its error, a
// broken transfer says whether anything was posted, and the rest is sorted into file, answer
// and unexpected failures.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "model/publish_result.h"
#include "util/logger.h"

namespace tolvara {

[[nodiscard]] PublishError cancelledBeforeError();  // "Cancelled before it was posted"
[[nodiscard]] PublishError cancelledError();        // a sign-in the user closed

// Cancellations and classified failures (AdapterException): the same for every network.
// Nothing for any other failure.
[[nodiscard]] std::optional<PublishError> settledPublishError(const std::exception& failure);

// The answer never arrived: time-outs, broken connections, TLS and protocol failures, and a
// lost answer that the context already reported as unconfirmed.
[[nodiscard]] bool answerNeverArrived(const std::exception& failure);
// An upload that was cut off, or timed out after its body had started to go out.
[[nodiscard]] bool isBrokenUpload(const std::exception& failure);

// A transport failure of the HTTP client as a retryable network error whose message is
// `prefix` + the client's message; a broken upload adds whether anything was posted, `live`
// being the posts of the target already up. Nothing for a failure that is not a transport one.
[[nodiscard]] std::optional<PublishError> transportPublishError(const std::exception& failure,
                                                                const std::string& prefix,
                                                                std::int64_t live);

// A failure no rule above knows: an unreadable media file, an answer of a shape that was not
// understood, or an unexpected error (logged with the network's name).
[[nodiscard]] PublishError unexpectedPublishError(const std::exception& failure,
                                                  const std::string& networkName,
                                                  const Logger& log);

}  // namespace tolvara
