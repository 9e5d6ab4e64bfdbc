// The redirect address a browser sign-in registers and sends: one choice for every adapter and
// for the application, so that what the connect form shows, what the network is told and what
// a reconnect compares are always the same address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// The application's own scheme, for platforms where a web-authentication session receives it.
inline constexpr std::string_view kCustomSchemeRedirect = "tolvara://callback";
// The loopback relay's address.
inline constexpr std::string_view kLoopbackRedirect = "http://127.0.0.1:52771/callback";
// The redirect address of a sign-in in which the user pastes the code the network shows.
inline constexpr std::string_view kOutOfBandRedirect = "urn:ietf:wg:oauth:2.0:oob";

// Whether anything on this platform receives the custom scheme. Linux has no in-app
// web-authentication session and TOLVARA registers no scheme handler, so a browser sent to
// "tolvara://" goes nowhere; the loopback relay receives sign-ins here instead.
inline constexpr bool kCustomSchemeReceivable = false;

// The fixed address when the form names one; else the custom scheme where it is received and
// accepted; else the loopback relay when the network accepts loopback; else out-of-band.
[[nodiscard]] std::string chooseRedirectUri(bool acceptsCustomScheme, bool acceptsLoopback,
                                            const std::optional<std::string>& fixed = {});

}  // namespace tolvara
