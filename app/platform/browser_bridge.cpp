#include "platform/browser_bridge.h"

namespace tolvara {

std::shared_ptr<BrowserBridge> createBrowserBridge(std::shared_ptr<SecretStore>, bool) {
  return std::make_shared<InertBrowserBridge>();
}

}  // namespace tolvara
