#include "media/font_draw_check.h"

#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <atomic>
#include <string_view>
#include <vector>

#include "fonts/font_files.h"
#include "fonts/font_samples.h"
#include "media/font_registration.h"

namespace tolvara {

QString nextFontCheckFamily() {
  static std::atomic<int> counter{0};
  return QStringLiteral("TOLVARA font check ") + QString::number(++counter);
}

bool fontFileDraws(const QByteArray& bytes) {
  const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
  const std::vector<char32_t> samples = fontSampleCodePoints(view);
  if (samples.empty() || !isWholeFontFile(view)) return false;

  const QString family = nextFontCheckFamily();
  addFontUnderFamily(bytes, family);
  QFont font(family);
  font.setPixelSize(48);
  // Without this Qt would draw a character the font lacks from another font, and that ink would
  // prove nothing about this one.
  font.setStyleStrategy(QFont::NoFontMerging);
  if (QFontInfo(font).family() != family)
    throw FontLoadFailure("the font engine did not offer the font");

  const int rows = int((samples.size() + kFontSampleColumns - 1) / kFontSampleColumns);
  QImage picture(kFontSampleCell * kFontSampleColumns, kFontSampleCell * rows,
                 QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const char32_t code = samples[i];
      QTextLayout layout(QString::fromUcs4(&code, 1), font);
      layout.setTextOption(QTextOption(Qt::AlignLeft | Qt::AlignTop));
      layout.beginLayout();
      QTextLine line = layout.createLine();
      if (line.isValid()) line.setLineWidth(kFontSampleCell);
      layout.endLayout();
      const QPointF cell(double(i % kFontSampleColumns) * kFontSampleCell,
                         double(i / kFontSampleColumns) * kFontSampleCell);
      layout.draw(&painter, cell);
    }
  }
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) return false;
  const int inked = inkedFontSampleCells(rgba.constBits(), rgba.width(), rgba.height(),
                                         std::size_t(rgba.bytesPerLine()), samples.size());
  return fontSamplesDraw(inked, samples.size());
}

}  // namespace tolvara
