#include "adapters/video_sites/lbry_daemon.h"

#include "adapters/adapter_context.h"
#include "http/create_scope.h"
#include "http/tolvara_http.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

std::optional<std::string> lbryDaemonUri(const std::string& raw) {
  const std::string text = trimSpace(raw);
  const auto url = Url::parse(text.empty() ? kDefaultLbryDaemon : text);
  if (!url || url->scheme != "http" || !url->hasAuthority || !url->userInfo.empty() ||
      !isLoopbackHost(url->host) || !url->port || url->query || url->fragment ||
      !(url->path.empty() || url->path == "/")) {
    return std::nullopt;
  }
  const std::string host = url->host == "::1" ? "[::1]" : url->host;
  return "http://" + host + ":" + std::to_string(*url->port);
}

std::string lbryDaemonRefusal(const std::string& raw) {
  const auto url = Url::parse(trimSpace(raw));
  if (url && !url->host.empty()) {
    return std::string(
               "The LBRY app's address must be on this computer: http with localhost, 127.0.0.1 "
               "or [::1] and its port, such as ") +
           kDefaultLbryDaemon;
  }
  return std::string("Enter the address as ") + kDefaultLbryDaemon;
}

Json lbryCall(AdapterContext& context, const std::string& address, const std::string& method,
              const Json& parameters, const LbryCallOptions& options) {
  TolvaraResponse response;
  try {
    response = context.http().send("POST", address,
                                   {.jsonBody = Json{{"method", method}, {"params", parameters}},
                                    .throwOnError = false,
                                    .timeout = options.timeout});
  } catch (const std::exception& failure) {
    if (TolvaraHttp::isTransportError(failure) &&
        (!options.creates || TolvaraHttp::neverReachedServer(failure))) {
      throw LbryDaemonUnreachable();
    }
    throw;
  }
  if (response.statusCode < 200 || response.statusCode > 299) {
    throw LbryDaemonError("HTTP " + std::to_string(response.statusCode));
  }
  const auto body = response.json();
  if (!body || !body->is_object()) {
    throw std::runtime_error("The LBRY app sent an answer that is not a JSON object");
  }
  if (const auto error = body->find("error"); error != body->end() && !error->is_null()) {
    // The daemon's JSON-RPC error: it refused the call, so a create made nothing.
    CreateScope::noteRefusedInAnswer();
    if (error->is_object()) {
      const auto message = error->find("message");
      if (message != error->end() && !message->is_null()) {
        throw LbryDaemonError(message->is_string() ? message->get<std::string>() : message->dump());
      }
    }
    throw LbryDaemonError(error->is_string() ? error->get<std::string>() : error->dump());
  }
  const auto result = body->find("result");
  if (result == body->end()) return nullptr;
  if (result->is_object()) {
    if (const auto inner = result->find("error"); inner != result->end() && !inner->is_null()) {
      CreateScope::noteRefusedInAnswer();
      throw LbryDaemonError(inner->is_string() ? inner->get<std::string>() : inner->dump());
    }
  }
  return *result;
}

}  // namespace tolvara
