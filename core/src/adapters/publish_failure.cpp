#include "adapters/publish_failure.h"

#include <filesystem>

#include "adapters/adapter_exception.h"
#include "auth/oauth_exception.h"
#include "http/tolvara_http.h"
#include "http/transport_failures.h"
#include "util/cancellation_signal.h"
#include "util/json.h"

namespace tolvara {
namespace {

std::optional<UploadTrace> brokenUploadTrace(const std::exception& failure) {
  if (const auto* interrupted = dynamic_cast<const UploadInterrupted*>(&failure)) {
    return interrupted->trace();
  }
  if (const auto* timedOut = dynamic_cast<const RequestTimedOut*>(&failure)) {
    return timedOut->trace();
  }
  return std::nullopt;
}

}  // namespace

PublishError cancelledBeforeError() {
  return PublishError{.kind = PublishErrorKind::cancelled,
                      .message = "Cancelled before it was posted"};
}

PublishError cancelledError() {
  return PublishError{.kind = PublishErrorKind::cancelled, .message = "Cancelled"};
}

std::optional<PublishError> settledPublishError(const std::exception& failure) {
  if (const auto* classified = dynamic_cast<const AdapterException*>(&failure)) {
    return classified->error();
  }
  if (dynamic_cast<const OperationCancelledException*>(&failure) != nullptr) {
    return cancelledBeforeError();
  }
  if (dynamic_cast<const AuthCancelled*>(&failure) != nullptr) return cancelledError();
  return std::nullopt;
}

bool answerNeverArrived(const std::exception& failure) {
  if (const auto* classified = dynamic_cast<const AdapterException*>(&failure)) {
    return classified->error().outcomeUnknown;
  }
  return TolvaraHttp::isTransportError(failure);
}

bool isBrokenUpload(const std::exception& failure) {
  if (dynamic_cast<const UploadInterrupted*>(&failure) != nullptr) return true;
  const auto* timedOut = dynamic_cast<const RequestTimedOut*>(&failure);
  return timedOut != nullptr && timedOut->trace().has_value() && timedOut->trace()->sent > 0;
}

std::optional<PublishError> transportPublishError(const std::exception& failure,
                                                  const std::string& prefix, std::int64_t live) {
  if (const auto trace = brokenUploadTrace(failure)) {
    std::string outcome;
    if (live > 0) {
      outcome = "Nothing more was posted.";
    } else if (trace->total > 0 && trace->sent >= trace->total) {
      outcome = "The file may have arrived, but nothing was posted.";
    } else {
      outcome = "Nothing was posted.";
    }
    return PublishError{.kind = PublishErrorKind::network,
                        .message = prefix + TolvaraHttp::transportMessage(failure) + " " + outcome,
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(failure),
                        .uploadInterrupted = true};
  }
  if (!TolvaraHttp::isTransportError(failure)) return std::nullopt;
  return PublishError{.kind = PublishErrorKind::network,
                      .message = prefix + TolvaraHttp::transportMessage(failure),
                      .retryable = true,
                      .raw = TolvaraHttp::transportDetails(failure)};
}

PublishError unexpectedPublishError(const std::exception& failure, const std::string& networkName,
                                    const Logger& log) {
  const std::string text = failure.what();
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure) != nullptr ||
      text.find("Media not found") != std::string::npos) {
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message =
                            "A media file for this post is missing or unreadable. "
                            "Re-attach it and try again.",
                        .raw = text};
  }
  PublishError error{.kind = PublishErrorKind::platform};
  if (dynamic_cast<const JsonReadError*>(&failure) != nullptr ||
      dynamic_cast<const Json::exception*>(&failure) != nullptr) {
    error.message = networkName + " sent a response TOLVARA did not understand: " + text;
  } else {
    error.message = "Unexpected error: " + text;
  }
  log.error("Unexpected error publishing to " + networkName, failure);
  log.debug(text);
  return error;
}

}  // namespace tolvara
