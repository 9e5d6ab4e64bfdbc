#include "adapters/local_dev_host.h"

namespace tolvara {

bool isLocalDevHost(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1" ||
         host.ends_with(".localhost") || host.ends_with(".test") || host.ends_with(".local");
}

}  // namespace tolvara
