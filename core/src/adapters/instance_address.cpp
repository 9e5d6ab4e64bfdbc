#include "adapters/instance_address.h"

#include <regex>

#include "adapters/adapter_exception.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

bool isLocalInstanceHost(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host.ends_with(".localhost") ||
         host.ends_with(".test");
}

}  // namespace

std::string parseInstanceAddress(const std::string& input, const std::string& emptyMessage) {
  std::string text = trimSpace(input);
  if (text.empty()) throw ConnectException(emptyMessage, "instance");
  static const std::regex kHandle(R"(^@?[A-Za-z0-9_.-]+@([A-Za-z0-9.-]+(?::\d+)?)$)");
  if (std::smatch match; std::regex_match(text, match, kHandle)) text = match[1].str();
  if (text.find("://") == std::string::npos) text = "https://" + text;

  const ConnectException invalid("\"" + input + "\" is not a valid instance address", "instance");
  const auto address = Url::parse(text);
  if (!address || address->host.empty() ||
      (address->scheme != "https" && address->scheme != "http")) {
    throw invalid;
  }
  // A single word ("lemmy") is a typo or a name, never a server on the internet.
  const bool local = isLocalInstanceHost(address->host);
  if (!local && address->host.find('.') == std::string::npos) throw invalid;
  // Tokens and passwords travel to this address: never in clear across the network.
  if (address->scheme == "http" && !local) {
    throw ConnectException("Use an https:// address for your instance", "instance");
  }
  Url result;
  result.scheme = address->scheme;
  result.hasAuthority = true;
  result.host = address->host;
  result.port = address->port;
  return result.toString();
}

}  // namespace tolvara
