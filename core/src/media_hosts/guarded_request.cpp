#include "media_hosts/guarded_request.h"

#include <condition_variable>
#include <mutex>

#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "http/transport_error.h"
#include "media_hosts/media_host_exception.h"
#include "media_hosts/media_host_support.h"

namespace tolvara {

void mediaHostDefaultDelay(std::chrono::milliseconds wait, const CancellationSignal* cancellation) {
  if (cancellation) {
    (void)cancellation->waitFor(wait);
    return;
  }
  // Nothing can end this wait early; a condition wait keeps it a timed wait all the same.
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  (void)never.wait_for(lock, wait, [] { return false; });
}

TolvaraResponse guardedCall(const std::string& hostId, const std::string& action,
                            const HostRequest& request) {
  try {
    return request();
  } catch (const HttpFailure& failure) {
    return failure.response();
  } catch (const MediaHostException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const TimeoutFailure&) {
    throw MediaHostException("Timed out while trying to " + action, hostId, std::nullopt, true);
  } catch (const std::exception& failure) {
    const bool transport = TolvaraHttp::isTransportError(failure);
    const std::string text = transport ? TolvaraHttp::transportMessage(failure) : failure.what();
    throw MediaHostException("Could not " + action + ": " + text, hostId,
                             TolvaraHttp::transportDetails(failure), transport);
  }
}

TolvaraResponse guardedUpload(const std::string& hostId, const std::string& action,
                              const HostRequest& request, const CancellationSignal* cancellation,
                              const Logger& log, const MediaHostDelay& delay) {
  const std::string pauseNote =
      "; trying once more in " + std::to_string(kUploadRetryPause.count()) + "s";
  try {
    TolvaraResponse first = guardedCall(hostId, action, request);
    if (!isTransientStatus(first.statusCode)) return first;
    log.warn("HTTP " + std::to_string(first.statusCode) + " from " + urlHost(first.url) +
             pauseNote);
  } catch (const MediaHostException& failure) {
    if (!failure.retryable()) throw;
    log.warn(failure.message() + pauseNote);
  }

  delay(kUploadRetryPause, cancellation);
  if (cancellation) cancellation->throwIfCancelled();

  try {
    return guardedCall(hostId, action, request);
  } catch (const MediaHostException& failure) {
    if (!failure.retryable()) throw;
    throw MediaHostException(failure.message() +
                                 " (tried twice). Check your internet connection, then try again "
                                 "later or choose another media host in Settings.",
                             hostId, failure.detail(), true);
  }
}

}  // namespace tolvara
