#include "main/startup_zoom.h"

#include <fstream>
#include <sstream>

#include "platform/app_storage.h"
#include "state/app_settings.h"
#include "widgets/live_window_scale.h"
#include "widgets/ui_zoom.h"

namespace tolvara {

double storedInterfaceZoom(const std::filesystem::path& dataFolder) {
  std::ifstream in(dataFolder / "settings.json", std::ios::binary);
  if (!in) return 1.0;
  std::ostringstream text;
  text << in.rdbuf();
  try {
    const Json json = Json::parse(text.str());
    if (!json.is_object()) return 1.0;
    return validZoom(AppSettings::fromJson(json).uiZoom);
  } catch (const std::exception&) {
    // The services report an unreadable settings file; the zoom just stays at 100 %.
    return 1.0;
  }
}

void applyStoredInterfaceZoom() {
  setLiveWindowScale(zoomInForce(storedInterfaceZoom(defaultDataFolder())));
}

}  // namespace tolvara
