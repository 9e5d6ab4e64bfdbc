// JSON-RPC with the LBRY daemon (lbrynet) that the LBRY desktop app runs on this computer. The
// daemon holds the wallet and answers anyone who can reach it, so TOLVARA talks to it only on
// the loopback interface.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/json.h"

namespace tolvara {

class AdapterContext;

inline constexpr const char* kDefaultLbryDaemon = "http://localhost:5279";

// The daemon answered with an error.
class LbryDaemonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The daemon could not be reached (the LBRY app is not running).
class LbryDaemonUnreachable : public std::runtime_error {
 public:
  LbryDaemonUnreachable() : std::runtime_error("The LBRY daemon could not be reached") {}
};

// The daemon address in normal form ("http://localhost:5279"), the default for an empty text;
// nothing unless it is plain HTTP to localhost, 127.0.0.1 or [::1] with a port and no path.
[[nodiscard]] std::optional<std::string> lbryDaemonUri(const std::string& raw);

// What the sign-in form says about an address lbryDaemonUri refuses.
[[nodiscard]] std::string lbryDaemonRefusal(const std::string& raw);

struct LbryCallOptions {
  bool creates = false;  // a transport failure after sending may have made something
  std::chrono::milliseconds timeout = std::chrono::seconds(20);
};

// One call: the answer's "result" (object, list, text or null). Throws LbryDaemonError for an
// error answer or a status outside 2xx, LbryDaemonUnreachable when the daemon cannot be reached
// (for a create: only when the request never reached it); other failures pass unchanged.
[[nodiscard]] Json lbryCall(AdapterContext& context, const std::string& address,
                            const std::string& method, const Json& parameters,
                            const LbryCallOptions& options = {});

}  // namespace tolvara
