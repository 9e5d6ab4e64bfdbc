#include "adapters/local_dev_host.h"

#include <string>

#include "util/ascii.h"

namespace tolvara {

bool isLocalDevHost(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string lower = asciiLower(host);
  // Names under "localhost" resolve to this machine only.
  return isLoopbackHost(lower) || (lower.size() > 10 && lower.ends_with(".localhost"));
}

bool isSecureOrLocalDevAddress(const Url& address) {
  return address.scheme == "https" || (address.scheme == "http" && isLocalDevHost(address.host));
}

}  // namespace tolvara
