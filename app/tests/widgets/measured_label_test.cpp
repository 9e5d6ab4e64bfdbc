// A label that remembers its heights must still answer as a plain label would after anything
// that changes how its text wraps.
#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>

#include "widgets/measured_label.h"

namespace tolvara {
namespace {

TEST(MeasuredLabel, AnswersAsAPlainLabelAfterEveryChange) {
  MeasuredLabel measured;
  QLabel plain;
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain}) label->setWordWrap(true);
  const auto same = [&](const char* step) {
    for (const int width : {60, 120, 300, 60}) {
      EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width))
          << step << " at " << width;
    }
  };
  const QString words = QStringLiteral("Text is 25310/500 characters for Mastodon; shorten it");
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain}) label->setText(words);
  same("text");
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain})
    label->setText(words + words + words);
  same("longer text");
  QFont big = measured.font();
  big.setPointSizeF(big.pointSizeF() * 2);
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain}) label->setFont(big);
  same("font");
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain})
    label->setStyleSheet(QStringLiteral("font-size: 30px;"));
  same("style sheet");
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain}) label->setMargin(20);
  same("margin");
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain}) {
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>Bold</b> words<br>") + words);
  }
  same("rich text");
  for (QLabel* label : {static_cast<QLabel*>(&measured), &plain}) label->setWordWrap(false);
  same("no wrapping");
}

}  // namespace
}  // namespace tolvara
