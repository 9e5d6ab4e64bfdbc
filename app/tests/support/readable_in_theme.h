// What a person reads of a sheet in the theme in force, from the pixels it draws: every text
// stands out from what lies behind it, every icon of a button shows, and the dividing lines are
// the theme's. A colour left over from the other theme reads near 1:1 or 2:1 and fails.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cmath>

#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara::testing_support {

// The colour most pixels of `picture` have.
inline QColor mostPixels(const QImage& picture) {
  QHash<QRgb, int> counts;
  QRgb best = 0;
  int most = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int n = ++counts[picture.pixel(x, y)];
      if (n > most) {
        most = n;
        best = picture.pixel(x, y);
      }
    }
  return QColor::fromRgb(best);
}

// The ink of a text control: its palette's text colour for the role it draws with.
inline QColor inkOf(QWidget* widget) {
  const QPalette::ColorRole role =
      qobject_cast<QAbstractButton*>(widget) ? QPalette::ButtonText : widget->foregroundRole();
  return widget->palette().color(role);
}

// The ink that stands out most from `ground` in the colours of `icon`.
inline double iconContrast(const QIcon& icon, const QColor& ground) {
  const QImage picture =
      icon.pixmap(QSize(18, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
  double best = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      best = std::max(best, contrastRatio(c, ground));
    }
  return best;
}

// Checks what `root` shows (a sheet, drawn whole by grabbing it) in the theme in force: texts at
// `ratio` against their ground, button icons at 3:1, one-pixel lines in the theme's divider colour.
inline void expectReadableInTheme(QWidget* root, const char* when, double ratio = 4.5) {
  SCOPED_TRACE(when);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QImage shot = root->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const qreal scale = root->devicePixelRatioF();
  // The part of the widget a person sees: a scrolled page clips what lies past its edge.
  const auto areaOf = [&](QWidget* w) {
    const QRect seen = w->visibleRegion().boundingRect();
    const QRect placed(w->mapTo(root, seen.topLeft()), seen.size());
    return QRect((placed.topLeft() * scale), placed.size() * scale).intersected(shot.rect());
  };
  const TlColors& tl = currentTheme().tl;
  int texts = 0;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || !w->isEnabled() || w->width() < 4 || w->height() < 4) continue;
    const QRect area = areaOf(w);
    // A control scrolled mostly out of sight is read once it is scrolled to.
    if (area.height() * 2 < w->height() * scale || area.width() < 4) continue;
    const QImage picture = shot.copy(area);
    const QColor ground = mostPixels(picture);
    // Texts drawn with the palette: labels and plain push buttons (a control that paints itself
    // reads the theme in force as it paints).
    QString words;
    if (auto* label = qobject_cast<QLabel*>(w)) words = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (button->metaObject() == &QPushButton::staticMetaObject) words = button->text();
      if (!button->icon().isNull()) {
        EXPECT_GE(iconContrast(button->icon(), ground), 3.0)
            << "icon of " << w->objectName().toStdString() << " \"" << button->text().toStdString()
            << "\" on " << hexColor(ground).toStdString();
      }
    }
    if (words.trimmed().isEmpty()) continue;
    ++texts;
    // The palette's ink when the text is drawn with it; else (a state the style sheet colours
    // apart, such as a chosen segment) the ink that stands out most.
    const QColor palette = inkOf(w);
    QColor ink = layerOver(palette, palette.alphaF(), ground);
    bool drawnWithPalette = false;
    QColor strongest = ground;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                std::abs(c.blue() - ink.blue()) <
            24)
          drawnWithPalette = true;
        if (contrastRatio(c, ground) > contrastRatio(strongest, ground)) strongest = c;
      }
    // A chosen button's face and ink come from its style sheet's checked state, not the palette.
    auto* checkable = qobject_cast<QAbstractButton*>(w);
    if (!drawnWithPalette || (checkable && checkable->isChecked())) ink = strongest;
    EXPECT_GE(contrastRatio(ink, ground), ratio)
        << w->metaObject()->className() << " " << w->objectName().toStdString() << " \""
        << words.left(40).toStdString() << "\" in " << hexColor(ink).toStdString() << " on "
        << hexColor(ground).toStdString();
  }
  EXPECT_GT(texts, 0) << "no text shown";
  for (QFrame* line : root->findChildren<QFrame*>()) {
    if (!line->isVisibleTo(root) || line->height() > 2 || line->width() < 20) continue;
    const QRect area = areaOf(line);
    if (area.isEmpty()) continue;
    const QColor drawn = shot.pixelColor(area.center());
    const int off = std::abs(drawn.red() - tl.divider.red()) +
                    std::abs(drawn.green() - tl.divider.green()) +
                    std::abs(drawn.blue() - tl.divider.blue());
    EXPECT_LE(off, 12) << "line " << line->objectName().toStdString() << " in "
                       << hexColor(drawn).toStdString() << ", the divider is "
                       << hexColor(tl.divider).toStdString();
  }
}

}  // namespace tolvara::testing_support
