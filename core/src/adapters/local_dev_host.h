// Hosts of the user's own machine and development network, where a site may run without TLS.
#pragma once

#include <string_view>

namespace tolvara {

// localhost, loopback addresses and the .localhost, .test and .local names.
[[nodiscard]] bool isLocalDevHost(std::string_view host);

}  // namespace tolvara
