// The composer's text field as it draws: whatever is typed, pasted or undone, and however little
// of the field a keystroke repaints, the window shows what a fresh field holding the same text
// shows.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/post_text_edit.h"

namespace tolvara {
namespace {

const QString kThreeParagraphs = QStringLiteral(
    "Morning walk along the river with #riverside views, see https://tolvara.app for the map.\n\n"
    "Second paragraph about the walk, with a few more words to wrap it over three lines at "
    "least, ending with @ada.\n\n"
    "Third paragraph closes the post and thanks everyone who came along.");

// The field on an opaque card, as the composer shows it: what the field does not repaint keeps
// the pixels drawn before.
struct FieldOnCard {
  QWidget card;
  PostTextEdit* field;

  FieldOnCard() {
    card.setAutoFillBackground(true);
    QPalette palette = card.palette();
    palette.setColor(QPalette::Window, QColor(0xf4, 0xef, 0xe6));
    card.setPalette(palette);
    auto* layout = new QVBoxLayout(&card);
    layout->setContentsMargins(8, 8, 8, 8);
    field = new PostTextEdit(3, 15);
    field->setFixedWidth(320);
    layout->addWidget(field);
    layout->addStretch();
    card.setFixedSize(336, 420);
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void showFocused() {
    card.show();
    card.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    field->setFocus();
    settle();
  }
  // The window's pixels as painted so far, not painted afresh as grab() would.
  QImage onScreen() { return card.screen()->grabWindow(card.winId()).toImage(); }
  QTextBlock block(int number) const { return field->document()->findBlockByNumber(number); }
  void placeCaret(int blockNumber, int offset) {
    QTextCursor cursor(block(blockNumber));
    cursor.setPosition(block(blockNumber).position() + offset);
    field->setTextCursor(cursor);
  }
  QTextLine line(int blockNumber, int index) const {
    return block(blockNumber).layout()->lineAt(index);
  }
};

// Everything a widget was asked to paint while it watched.
struct PaintedRegion : QObject {
  QRegion painted;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// What a key typed at the end of the third paragraph paints, in a field showing kThreeParagraphs.
QRect repaintedByAKeyAtTheEndOfTheThirdParagraph(FieldOnCard& f) {
  PaintedRegion watch;
  f.placeCaret(2, f.block(2).length() - 1);
  f.settle();
  f.field->viewport()->installEventFilter(&watch);
  QTest::keyClick(f.field, Qt::Key_S);
  f.settle();
  f.field->viewport()->removeEventFilter(&watch);
  EXPECT_FALSE(watch.painted.isEmpty()) << "the key painted nothing";
  return watch.painted.boundingRect();
}

struct EditCase {
  const char* name;
  QString start;
  std::function<void(FieldOnCard&)> edit;
};

// A link whose name breaks over two lines; a letter after its top-level domain unmakes it, and
// the line above loses its colour while its words stay where they are.
const QString kLinkOverTwoLines = QStringLiteral(
    "Map of the walk at the-long-river-walk-past-the-old-mill-and-the-bridge.tolvara.app");

// A hashtag's colour in the first paragraph, as the highlighter set it.
std::optional<QColor> markColour(PostTextEdit& field) {
  for (const auto& range : field.document()->firstBlock().layout()->formats())
    if (range.format.hasProperty(QTextFormat::ForegroundBrush))
      return range.format.foreground().color();
  return std::nullopt;
}

// The marks take the accent of the theme in force after a switch: at once in a field shown, as it
// is shown in one hidden meanwhile. The re-colouring is no edit of the words.
TEST(PostTextEdit, MarksFollowTheThemeWithoutAnEdit) {
  testing_support::applyLightOrDark(false);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* field = new PostTextEdit(3, 15, &window);
  column->addWidget(field);
  field->setPlainText("Spring #release");
  window.resize(520, 200);
  window.show();
  QApplication::processEvents();
  int edits = 0;
  QObject::connect(field, &PostTextEdit::edited, &window, [&edits] { ++edits; });
  // The control: the accent of light.
  ASSERT_EQ(markColour(*field), currentTheme().tl.accent);
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden during the switch");
    field->setVisible(shown);
    const bool dark = !currentTheme().tl.isDark;
    testing_support::applyLightOrDark(dark);
    QApplication::processEvents();
    field->show();
    QApplication::processEvents();
    EXPECT_EQ(markColour(*field), currentTheme().tl.accent);
    EXPECT_EQ(edits, 0);
  }
  testing_support::applyLightOrDark(false);
}

TEST(PostTextEdit, TypedParagraphsDrawAsAFreshFieldDrawsThem) {
  const EditCase cases[] = {
      {"typing past a line end, into a tag and a link, a new paragraph and a correction",
       {},
       [](FieldOnCard& f) {
         QTest::keyClicks(f.field,
                          "Morning walk along the river with #riverside views, see https://tol");
         QTest::keyClicks(f.field, "vara.app for the map");
         QTest::keyClick(f.field, Qt::Key_Return);
         QTest::keyClick(f.field, Qt::Key_Return);
         QTest::keyClicks(f.field, "Second paragraph @ad");
         QTest::keyClick(f.field, Qt::Key_Backspace);
         QTest::keyClicks(f.field, "da");
       }},
      {"typing at the end of the last paragraph", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.field->moveCursor(QTextCursor::End);
         QTest::keyClicks(f.field, " Then home for tea and a long rest by the fire.");
       }},
      {"typing in the middle of a middle paragraph", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, 10);
         QTest::keyClicks(f.field, "long ");
       }},
      {"a space that lets a word move back up to the line before", kThreeParagraphs,
       [](FieldOnCard& f) {
         const int firstLine = f.line(2, 0).textLength();
         f.placeCaret(2, f.line(2, 1).textStart() + 1);
         QTest::keyClick(f.field, Qt::Key_Space);
         f.settle();
         ASSERT_GT(f.line(2, 0).textLength(), firstLine) << "no word moved up";
       }},
      {"a backspace that joins the words on either side of a line break", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, f.line(2, 1).textStart());
         QTest::keyClick(f.field, Qt::Key_Backspace);
       }},
      {"a backspace that joins two paragraphs", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(4, 0);
         QTest::keyClick(f.field, Qt::Key_Backspace);
         QTest::keyClick(f.field, Qt::Key_Backspace);
       }},
      {"deleting a selection over two lines", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, 7);
         for (int i = 0; i < 50; ++i) QTest::keyClick(f.field, Qt::Key_Right, Qt::ShiftModifier);
         QTest::keyClick(f.field, Qt::Key_Delete);
       }},
      {"a newline in a middle paragraph", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, 20);
         QTest::keyClick(f.field, Qt::Key_Return);
       }},
      {"a paste of several paragraphs", kThreeParagraphs,
       [](FieldOnCard& f) {
         QGuiApplication::clipboard()->setText(
             QStringLiteral("Pasted first.\n\nPasted second, long enough to wrap over a line "
                            "#pasted"));
         f.placeCaret(2, 15);
         QTest::keySequence(f.field, QKeySequence::Paste);
         ASSERT_TRUE(f.field->text().contains(QStringLiteral("Pasted second")));
       }},
      {"undo of words typed in a middle paragraph", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, 10);
         QTest::keyClicks(f.field, "undone words ");
         f.settle();
         QTest::keySequence(f.field, QKeySequence::Undo);
         ASSERT_EQ(f.field->text(), kThreeParagraphs);
       }},
      {"a #tag typed in a middle paragraph", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, 7);
         QTest::keyClicks(f.field, "#morning ");
       }},
      {"an @mention typed at the end", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.field->moveCursor(QTextCursor::End);
         QTest::keyClicks(f.field, " Thanks @bea");
       }},
      {"a word composed by an input method, then committed", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, 7);
         QInputMethodEvent composing(QStringLiteral("wor"), {});
         QCoreApplication::sendEvent(f.field, &composing);
         f.settle();
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("word "));
         QCoreApplication::sendEvent(f.field, &commit);
         ASSERT_TRUE(f.field->text().contains(QStringLiteral("Second word paragraph")));
       }},
      {"typing, then the field narrower and wide again", kThreeParagraphs,
       [](FieldOnCard& f) {
         f.placeCaret(2, 10);
         QTest::keyClicks(f.field, "narrow ");
         f.settle();
         f.field->setFixedWidth(260);
         f.settle();
         QTest::keyClicks(f.field, "wide ");
         f.settle();
         f.field->setFixedWidth(320);
       }},
      {"a letter that takes the colour off a link on the line above", kLinkOverTwoLines,
       [](FieldOnCard& f) {
         const QTextLine first = f.line(0, 0);
         const int firstLength = first.textLength();
         ASSERT_GT(f.block(0).layout()->lineCount(), 1);
         ASSERT_FALSE(f.block(0).layout()->formats().isEmpty());
         f.field->moveCursor(QTextCursor::End);
         QTest::keyClick(f.field, Qt::Key_X);
         f.settle();
         ASSERT_TRUE(f.block(0).layout()->formats().isEmpty()) << "still a link";
         ASSERT_EQ(f.line(0, 0).textLength(), firstLength) << "the line above was broken anew";
       }},
  };
  // The caret stays drawn (no blinking), so both windows show it where it is; taking the focus
  // away would repaint the whole field.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FieldOnCard typed;
    typed.field->setTextQuietly(c.start);
    typed.showFocused();
    c.edit(typed);
    typed.settle();
    const QImage drawn = typed.onScreen();
    typed.card.hide();

    FieldOnCard fresh;
    fresh.field->setTextQuietly(typed.field->text());
    fresh.showFocused();
    QTextCursor caret(fresh.field->document());
    caret.setPosition(typed.field->textCursor().position());
    fresh.field->setTextCursor(caret);
    fresh.settle();
    ASSERT_EQ(typed.field->size(), fresh.field->size());
    EXPECT_EQ(drawn, fresh.onScreen());
  }
  QApplication::setCursorFlashTime(flashTime);
}

TEST(PostTextEdit, AKeystrokeInAMiddleParagraphRepaintsNoParagraphBelowIt) {
  FieldOnCard f;
  f.field->setTextQuietly(kThreeParagraphs);
  f.showFocused();
  const QRect repainted = repaintedByAKeyAtTheEndOfTheThirdParagraph(f);
  ASSERT_FALSE(repainted.isEmpty());
  const QRectF paragraph = f.field->document()->documentLayout()->blockBoundingRect(f.block(2));
  EXPECT_LE(repainted.bottom(), qCeil(paragraph.bottom()))
      << "the paragraphs below the edited one were painted again";
  // Only the line typed in (and the caret's move within it), not the paragraph's first lines.
  EXPECT_GE(repainted.top(), qFloor(f.line(2, f.block(2).layout()->lineCount() - 1).y() +
                                    paragraph.top() - f.line(2, 0).height()));
}

// A key typed at the end of a long line draws that line again from a little before the key: the
// words before it stay as they were drawn.
TEST(PostTextEdit, AKeystrokeRepaintsItsLineFromALittleBeforeTheKey) {
  FieldOnCard f;
  f.field->setTextQuietly(kThreeParagraphs);
  f.showFocused();
  const QTextLine last = f.line(2, f.block(2).layout()->lineCount() - 1);
  ASSERT_GT(last.naturalTextWidth(), 120) << "the last line is too short to show the narrowing";
  const qreal lineLeft =
      f.field->document()->documentLayout()->blockBoundingRect(f.block(2)).left() + last.x();
  const QRect repainted = repaintedByAKeyAtTheEndOfTheThirdParagraph(f);
  ASSERT_FALSE(repainted.isEmpty());
  EXPECT_GT(repainted.left(), qCeil(lineLeft) + 40) << "the words before the key were drawn again";
}

// A field told the one opaque colour it lies on paints it itself: a keystroke then repaints no
// widget beneath the field, and the window shows the same pixels as with a see-through field.
TEST(PostTextEdit, OnAnOpaqueColourAKeystrokeRepaintsTheFieldAloneAndLooksTheSame) {
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  const QColor cardColour(0xf4, 0xef, 0xe6);
  struct Case {
    const char* name;
    QColor background;
    bool cardRepainted;
  };
  const Case cases[] = {
      {"see-through", QColor(), true},
      {"on the card's colour", cardColour, false},
      {"on a see-through colour", QColor(0xf4, 0xef, 0xe6, 128), true},
  };
  std::optional<QImage> seeThrough;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldOnCard f;
    f.field->setOpaqueBackground(c.background);
    f.field->setTextQuietly(kThreeParagraphs);
    f.showFocused();
    f.placeCaret(2, f.block(2).length() - 1);
    f.settle();
    PaintCount card, field;
    f.card.installEventFilter(&card);
    f.field->viewport()->installEventFilter(&field);
    QTest::keyClick(f.field, Qt::Key_S);
    f.settle();
    EXPECT_GT(field.paints, 0);
    EXPECT_EQ(card.paints > 0, c.cardRepainted);
    // The caret blinks; the comparison is of the text and what lies under it.
    f.field->setCursorWidth(0);
    f.settle();
    const QImage shown = f.onScreen();
    if (!seeThrough)
      seeThrough = shown;
    else
      EXPECT_TRUE(shown == *seeThrough) << "the window differs from the see-through field's";
  }
}

// The caret stays drawn while keys come faster than it blinks, as in other desktop editors: no
// blink hides it under the typist's eyes or paints its line again between two keys. Once the keys
// stop, it blinks again.
TEST(PostTextEdit, TheCaretStaysDrawnWhileKeysComeAndBlinksOnceTheyStop) {
  // When each paint came, in milliseconds since the last key.
  struct PaintTimes : QObject {
    QElapsedTimer sinceKey;
    std::vector<qint64> times;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) times.push_back(sinceKey.elapsed());
      return false;
    }
  };
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(800);  // drawn for 400 ms, hidden for 400 ms
  FieldOnCard f;
  f.field->setTextQuietly(kThreeParagraphs);
  f.showFocused();
  f.field->moveCursor(QTextCursor::End);
  f.settle();
  PaintTimes watch;
  f.field->viewport()->installEventFilter(&watch);

  watch.sinceKey.start();
  QTest::qWait(900);
  EXPECT_FALSE(watch.times.empty()) << "the caret did not blink in a field left alone";

  // A key every 250 ms: each paints what it typed at once, and nothing more is painted until the
  // next. A paint that a slow turn of the event loop puts off past half a flash after the key is
  // the blink once the keys stopped, not one between them.
  int blinksBetweenKeys = 0;
  for (int i = 0; i < 10; ++i) {
    watch.times.clear();
    watch.sinceKey.start();
    QTest::keyClick(f.field, Qt::Key_S);
    const qint64 typed = watch.sinceKey.elapsed();
    QTest::qWait(250);
    blinksBetweenKeys +=
        static_cast<int>(std::count_if(watch.times.begin(), watch.times.end(),
                                       [typed](qint64 t) { return t >= typed + 60 && t < 400; }));
  }
  EXPECT_EQ(f.field->text(), kThreeParagraphs + QStringLiteral("ssssssssss"));
  EXPECT_EQ(blinksBetweenKeys, 0) << "the caret blinked between keys";

  watch.times.clear();
  QTest::qWait(900);
  EXPECT_FALSE(watch.times.empty()) << "the caret did not blink again after the keys";
  f.field->viewport()->removeEventFilter(&watch);
  QApplication::setCursorFlashTime(flashTime);
}

// A keyboard user must be able to leave the post's text: Tab and Shift+Tab move the focus and
// type nothing; Ctrl+Tab is how a tab is typed.
TEST(PostTextEdit, TabMovesTheFocusAndCtrlTabTypesATab) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* before = new QLineEdit(&form);
  auto* field = new PostTextEdit(3, 15, &form);
  auto* after = new QLineEdit(&form);
  layout->addWidget(before);
  layout->addWidget(field);
  layout->addWidget(after);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QStringList edits;
  QObject::connect(field, &PostTextEdit::edited, [&](const QString& t) { edits << t; });

  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("hi"));
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus());
  EXPECT_EQ(field->text(), QString("hi"));

  field->setFocus();
  QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(before->hasFocus());

  field->setFocus();
  QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), QString("hi\t"));
  ASSERT_FALSE(edits.isEmpty());
  EXPECT_EQ(edits.back(), QString("hi\t"));
}

}  // namespace
}  // namespace tolvara
