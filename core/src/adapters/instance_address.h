// The address of a fediverse server as a person types it on a sign-in form: a host, a handle
// ("@user@host") or a web address, reduced to scheme, host and port.
#pragma once

#include <string>

namespace tolvara {

// "https://host[:port]", or "http://" for a server on this machine. Throws ConnectException on
// the field "instance"; `emptyMessage` is what an empty field says (each network names its own
// example server).
[[nodiscard]] std::string parseInstanceAddress(const std::string& input,
                                               const std::string& emptyMessage);

}  // namespace tolvara
