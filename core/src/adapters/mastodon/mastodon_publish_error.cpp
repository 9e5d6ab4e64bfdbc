#include "adapters/mastodon/mastodon_publish_error.h"

#include "adapters/adapter_exception.h"
#include "adapters/mastodon/mastodon_api.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "http/transport_failures.h"

namespace tolvara {

PublishError mastodonPublishError(const std::exception& failure,
                                  const std::optional<std::string>& label, std::int64_t live,
                                  Timestamp now) {
  if (const auto* adapterFailure = dynamic_cast<const AdapterException*>(&failure)) {
    return adapterFailure->error();
  }
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return MastodonApi::mapFailure(*answered, label, now);
  }
  const std::string prefix = label ? *label + ": " : std::string();

  std::optional<UploadTrace> trace;
  if (const auto* interrupted = dynamic_cast<const UploadInterrupted*>(&failure)) {
    trace = interrupted->trace();
  } else if (const auto* timedOut = dynamic_cast<const RequestTimedOut*>(&failure)) {
    trace = timedOut->trace();
  }
  if (trace) {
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
  if (TolvaraHttp::isTransportError(failure)) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = prefix + TolvaraHttp::transportMessage(failure),
                        .retryable = true,
                        .raw = TolvaraHttp::transportDetails(failure)};
  }
  const std::string text = failure.what();
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = prefix + "Unexpected error: " + text,
                      .retryable = false,
                      .raw = text};
}

}  // namespace tolvara
