#include "main/startup_zoom.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/app_storage.h"
#include "state/app_settings.h"
#include "ui/shell/ui_zoom.h"

namespace tolvara {

namespace {
struct StartupScale {
  std::optional<QByteArray> environment;  // QT_SCALE_FACTOR before we set it; none when unset
  double zoom = 1.0;
  bool applied = false;
};

StartupScale& startupScale() {
  static StartupScale scale;
  return scale;
}
}  // namespace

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

QByteArray scaleFactorWith(const QByteArray& environmentFactor, double zoom) {
  bool ok = false;
  double own = environmentFactor.isEmpty() ? 1.0 : environmentFactor.toDouble(&ok);
  if (!environmentFactor.isEmpty() && (!ok || !std::isfinite(own) || own <= 0)) own = 1.0;
  const double factor = own * validZoom(zoom);
  if (std::abs(factor - 1.0) < 1e-9) return {};
  return QByteArray::number(factor, 'g', 6);
}

void applyStoredZoomBeforeApplication() {
  StartupScale& scale = startupScale();
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) scale.environment = qgetenv("QT_SCALE_FACTOR");
  scale.zoom = storedInterfaceZoom(defaultDataFolder());
  const QByteArray factor = scaleFactorWith(scale.environment.value_or(QByteArray()), scale.zoom);
  if (!factor.isEmpty()) qputenv("QT_SCALE_FACTOR", factor);
  scale.applied = true;
}

void restoreScaleEnvironment() {
  StartupScale& scale = startupScale();
  if (!scale.applied) return;
  if (scale.environment)
    qputenv("QT_SCALE_FACTOR", *scale.environment);
  else
    qunsetenv("QT_SCALE_FACTOR");
  setZoomInForce(scale.zoom);
}

}  // namespace tolvara
