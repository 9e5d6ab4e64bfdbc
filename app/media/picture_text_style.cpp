#include "media/picture_text_style.h"

#include <QPen>
#include <algorithm>
#include <cmath>

namespace tolvara {

QFont PictureTextStyle::font() const {
  QFont f;
  if (!families.isEmpty()) {
    f.setFamily(families.front());
    f.setFamilies(families);
  }
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  f.setItalic(italic);
  if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

QTextCharFormat PictureTextStyle::charFormat() const {
  QTextCharFormat format;
  format.setFont(font(), QTextCharFormat::FontPropertiesAll);
  if (outlineWidth > 0) {
    format.setForeground(Qt::transparent);
    format.setTextOutline(QPen(color, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  } else {
    format.setForeground(color);
  }
  return format;
}

PictureTextStyle PictureTextStyle::withExtraSpacing(double extra) const {
  if (extra == 0) return *this;
  PictureTextStyle out = *this;
  out.letterSpacing = letterSpacing.value_or(0) + extra;
  return out;
}

QString joinedText(const PictureTextRuns& runs) {
  QString out;
  for (const auto& run : runs) out += run.text;
  return out;
}

}  // namespace tolvara
