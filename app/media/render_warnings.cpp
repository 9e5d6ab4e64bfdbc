#include "media/render_warnings.h"

#include "platform/app_log.h"

namespace tolvara {

RenderWarnings& RenderWarnings::instance() {
  static RenderWarnings* warnings = new RenderWarnings;
  return *warnings;
}

void reportRenderWarning(const QString& sentence) {
  static const Logger log = appLogger("render");
  log.debug(sentence.toStdString());
  Q_EMIT RenderWarnings::instance().warned(sentence);
}

}  // namespace tolvara
