// What TOLVARA knows about Lemmy before any account is connected.
#pragma once

#include "model/platform_descriptor.h"

namespace tolvara {

[[nodiscard]] PlatformDescriptor lemmyDescriptor();

}  // namespace tolvara
