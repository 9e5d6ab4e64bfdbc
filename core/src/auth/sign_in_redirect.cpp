#include "auth/sign_in_redirect.h"

namespace tolvara {

std::string chooseRedirectUri(bool acceptsCustomScheme, bool acceptsLoopback,
                              const std::optional<std::string>& fixed) {
  if (fixed) return *fixed;
  if (acceptsCustomScheme && kCustomSchemeReceivable) return std::string(kCustomSchemeRedirect);
  if (acceptsLoopback) return std::string(kLoopbackRedirect);
  return std::string(kOutOfBandRedirect);
}

}  // namespace tolvara
