// The Matrix network as the rest of the system sees it: limits (the upload limit read from the
// homeserver), the sign-in form.
#pragma once

#include <vector>

#include "adapters/sign_in_form.h"
#include "model/connected_account.h"
#include "model/platform_descriptor.h"

namespace tolvara {

inline constexpr std::int64_t kMatrixUploadBytes = 52428800;
inline constexpr std::size_t kMatrixFilesPerPost = 10;

[[nodiscard]] PlatformDescriptor matrixDescriptor();
// With the account's "maxUploadBytes" as every file limit, when the homeserver reported one.
[[nodiscard]] PlatformDescriptor matrixDescriptorFor(const ConnectedAccount& account);
[[nodiscard]] std::vector<ConnectSpec> matrixConnectSpecs();

}  // namespace tolvara
