// Hosts of the user's own machine, where a site under development may run without TLS: nothing
// sent there crosses a network, so tokens and keys may go to it over plain http.
#pragma once

#include <string_view>

#include "util/url.h"

namespace tolvara {

// localhost and names under it, 127.0.0.0/8 and ::1 (bracketed or not). Not LAN names such as
// *.local or *.test: any machine on the network can answer for those.
[[nodiscard]] bool isLocalDevHost(std::string_view host);

// Whether an address may carry sign-in codes, tokens and API keys: https, or http to this
// machine only.
[[nodiscard]] bool isSecureOrLocalDevAddress(const Url& address);

}  // namespace tolvara
