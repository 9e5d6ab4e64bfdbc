// Which part of a host name one owner registered, by the Public Suffix List: the one place that
// decides whether two hosts belong to the same site. Never a count of labels, because
// "mysite.azurewebsites.net" and "evil.azurewebsites.net" belong to different customers while
// "xyz.de" and "www.xyz.de" belong to one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// The registrable domain of a host name ("blog.example.co.uk" gives "example.co.uk"), in lower
// case; nothing for an IP address, a public suffix itself ("co.uk", "azurewebsites.net") or a
// single label such as "localhost".
[[nodiscard]] std::optional<std::string> registrableDomain(std::string_view host);

// Whether two hosts belong to the same owner: the same host (letter case and one final dot
// aside), or the same registrable domain. IP addresses match only themselves.
[[nodiscard]] bool sameSite(std::string_view a, std::string_view b);

}  // namespace tolvara
