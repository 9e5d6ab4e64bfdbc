// Which symbols of the composer's character panel this device can draw at all: drawn together
// offscreen once, each compared with what the device draws for a character it lacks.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "media/picture_text_style.h"

namespace tolvara {

// Process-wide; used on the UI thread.
class GlyphSupport {
 public:
  // Every given symbol mapped to whether the device draws it; symbols not known yet are drawn
  // in one picture (cached afterwards).
  [[nodiscard]] static std::map<QString, bool> probe(const QStringList& symbols,
                                                     const PictureTextStyle& style);
  [[nodiscard]] static std::optional<bool> known(const QString& symbol);
};

}  // namespace tolvara
