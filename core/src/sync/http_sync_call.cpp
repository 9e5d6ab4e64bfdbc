#include "sync/http_sync_call.h"

#include "http/tolvara_http.h"
#include "sync/sync_backend.h"

namespace tolvara {

TolvaraResponse syncHttpCall(const std::string& host, const std::string& action,
                             const std::function<TolvaraResponse()>& request) {
  try {
    return request();
  } catch (const std::exception& failure) {
    if (!TolvaraHttp::isTransportError(failure)) throw;
    throw SyncBackendException(
        "Could not reach " + host + " to " + action + ": " + TolvaraHttp::transportMessage(failure),
        true);
  }
}

}  // namespace tolvara
