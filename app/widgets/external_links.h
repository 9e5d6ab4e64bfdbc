// Addresses that come from networks or documents are opened in the browser only when they are
// web addresses (http or https); anything else (file:, javascript:, custom schemes) is refused.
#pragma once

#include <QString>

// The site link lived here first; callers that include this header still find it.
#include "widgets/platform_site_link.h"

namespace tolvara {

bool isOpenableWebAddress(const QString& address);
// False when refused or when the desktop could not open it.
bool openWebAddress(const QString& address);

}  // namespace tolvara
