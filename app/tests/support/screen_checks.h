// What a picture test checks of the screen it saves, so that it fails when the screen goes
// wrong: the words it shows, the controls lying within the picture, and the theme's brightness.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include "support/shown_text.h"

namespace tolvara::testing_support {

// The words a control shows (a label as a person reads it, a button's text, a field's text).
inline QString wordsOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return shownText(label);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) return edit->toPlainText();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return plain->toPlainText();
  return {};
}

// Some control shown under `root` has `text` among its words, and lies within the picture's
// width.
inline void expectShowsText(QWidget* root, const QString& text) {
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(root) || !wordsOf(widget).contains(text)) continue;
    const QRect placed(widget->mapTo(root, QPoint(0, 0)), widget->size());
    EXPECT_GE(placed.left(), 0) << text.toStdString();
    EXPECT_LE(placed.right(), root->width()) << text.toStdString() << " runs off the right";
    return;
  }
  ADD_FAILURE() << "nothing shows \"" << text.toStdString() << "\"";
}

// The control is shown and lies wholly across the picture's width.
inline void expectShownWithin(QWidget* root, const QString& name) {
  QWidget* found = nullptr;
  for (QWidget* widget : root->findChildren<QWidget*>(name))
    if (widget->isVisibleTo(root)) found = widget;
  if (!found && root->objectName() == name) found = root;
  ASSERT_NE(found, nullptr) << name.toStdString() << " is not shown";
  const QRect placed(found->mapTo(root, QPoint(0, 0)), found->size());
  EXPECT_GE(placed.left(), 0) << name.toStdString();
  EXPECT_LE(placed.right(), root->width()) << name.toStdString() << " runs off the right";
  EXPECT_GT(found->width(), 0) << name.toStdString();
  EXPECT_GT(found->height(), 0) << name.toStdString();
}

// No control with words reaches past the right edge of `root`.
inline void expectNothingPastTheRightEdge(QWidget* root) {
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(root) || wordsOf(widget).isEmpty()) continue;
    const QRect placed(widget->mapTo(root, QPoint(0, 0)), widget->size());
    EXPECT_LE(placed.right(), root->width() + 1)
        << wordsOf(widget).left(40).toStdString() << " (" << widget->objectName().toStdString()
        << ") runs off the right";
  }
}

// The picture is drawn in the theme asked for: mostly light, or mostly dark.
inline void expectThemeBrightness(const QImage& shot, bool dark) {
  ASSERT_FALSE(shot.isNull());
  const QImage small = shot.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < small.height(); ++y)
    for (int x = 0; x < small.width(); ++x) sum += qGray(small.pixel(x, y));
  const double mean = sum / (small.width() * small.height());
  if (dark) {
    EXPECT_LT(mean, 110) << "a dark picture";
  } else {
    EXPECT_GT(mean, 150) << "a light picture";
  }
}

}  // namespace tolvara::testing_support
