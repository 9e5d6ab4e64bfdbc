// The composer's text field as it draws: a paragraph typed into, coloured on the way, looks as the
// same words put into a fresh field look.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "ui/compose/post_text_edit.h"

namespace tolvara {
namespace {

TEST(PostTextEdit, TypedParagraphsDrawAsAFreshFieldDrawsThem) {
  PostTextEdit typed(3, 15);
  typed.setFixedWidth(320);
  typed.show();
  // Typing past a line end, into a tag and a link that change colour as they grow, a new
  // paragraph and a correction.
  QTest::keyClicks(&typed, "Morning walk along the river with #riverside views, see https://tol");
  QTest::keyClicks(&typed, "vara.app for the map");
  QTest::keyClick(&typed, Qt::Key_Return);
  QTest::keyClick(&typed, Qt::Key_Return);
  QTest::keyClicks(&typed, "Second paragraph @ad");
  QTest::keyClick(&typed, Qt::Key_Backspace);
  QTest::keyClicks(&typed, "da");
  typed.clearFocus();

  PostTextEdit fresh(3, 15);
  fresh.setFixedWidth(320);
  fresh.setTextQuietly(typed.text());
  fresh.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(typed.text(), QStringLiteral("Morning walk along the river with #riverside views, see "
                                         "https://tolvara.app for the map\n\nSecond paragraph "
                                         "@ada"));
  ASSERT_EQ(typed.size(), fresh.size());
  EXPECT_EQ(typed.grab().toImage(), fresh.grab().toImage());
}

}  // namespace
}  // namespace tolvara
