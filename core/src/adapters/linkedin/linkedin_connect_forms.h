// The LinkedIn connect forms: the user's own developer app (browser sign-in) and hand-off.
#pragma once

#include <vector>

#include "adapters/linkedin/linkedin_api.h"
#include "adapters/sign_in_form.h"

namespace tolvara {

[[nodiscard]] std::vector<ConnectSpec> linkedInConnectSpecs(const LinkedInHosts& hosts);

}  // namespace tolvara
