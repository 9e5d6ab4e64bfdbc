// What a screen reader hears and where Tab goes in the composer's sheets and the article editor:
// each field is named for what it holds (a label's buddy or a name of its own, never only a
// placeholder), the quiz circles and block menus say which answer or block they belong to, and
// the article bar's emoji and add-block buttons are reached with Tab.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "compose/compose_fixture.h"
#include "ui/compose/article_editor.h"
#include "ui/compose/customize_sheet.h"
#include "ui/compose/poll_sheet.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

// What a screen reader says for the control: its name and the labels that label it (a choice
// box on Linux is named by its current text and labelled through the relation).
QString heardAs(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (!face) return {};
  QString heard = face->text(QAccessible::Name);
  for (const auto& [other, relation] : face->relations(QAccessible::Label))
    heard += QStringLiteral(" | ") + other->text(QAccessible::Name);
  return heard;
}

struct Named {
  QString object;  // the control's object name
  QString says;    // words its accessible name must hold
};

void expectNamed(QWidget* root, const std::vector<Named>& rows) {
  for (const auto& row : rows) {
    auto* widget = root->findChild<QWidget*>(row.object);
    ASSERT_NE(widget, nullptr) << row.object.toStdString();
    const QString name = heardAs(widget);
    EXPECT_TRUE(name.contains(row.says, Qt::CaseInsensitive))
        << row.object.toStdString() << " is named \"" << name.toStdString() << "\"";
  }
}

TEST(FieldNames, PollAndCustomizeFieldsAreNamedForWhatTheyHold) {
  // The quiz: each circle names its answer, the explanation its label.
  PollEditorRequest request;
  request.current = PostPoll{{"Paris", "Rome", "Oslo"}, PollKind::quiz, 1, std::nullopt, false};
  request.rules.quizzes = true;
  request.networks = QStringLiteral("Telegram");
  PollSheet poll(request);
  poll.resize(560, 760);
  poll.show();
  QApplication::processEvents();
  expectNamed(&poll, {{"poll-correct-0", "Answer 1"},
                      {"poll-correct-2", "Answer 3"},
                      {"poll-explanation", "Explanation"},
                      {"poll-option-1", "Answer 2"}});

  // The customize sheet of an account that takes a title or content warning.
  ComposeFixture f;
  waitUntil([&] { return !f.previews().previews().empty(); });
  std::optional<TargetPreview> target;
  for (const auto& p : f.previews().previews())
    if (p.descriptor.text.contentWarnings) target = p;
  ASSERT_TRUE(target.has_value());
  CustomizeSheet sheet(*f.services, *target);
  sheet.resize(620, 820);
  sheet.show();
  f.settle();
  expectNamed(&sheet, {{"customize-text", "Text"},
                       {"customize-content-warning", "Content warning"},
                       {"customize-visibility", "Visibility"}});
  // The network's own options are named by their labels too.
  for (auto* field : sheet.findChildren<QWidget*>()) {
    const QString object = field->objectName();
    if (object.startsWith("text-") || object.startsWith("choice-")) {
      EXPECT_FALSE(heardAs(field).isEmpty()) << object.toStdString();
    }
  }
}

struct ArticleScreen {
  ArticleScreen() : f(hooks()) {
    f.composer().setText("Hello");
    f.settle();
    f.composer().enterArticleMode();
    f.settle();
    QApplication::setActiveWindow(&f.window);
    waitUntil([&] { return QApplication::activeWindow() == &f.window; });
  }
  ComposeScreenHooks hooks() {
    ComposeScreenHooks h;
    h.sheets.openEmojiPanel = [](QWidget*, QWidget*) {};
    h.sheets.articleEditor = [this](QWidget* parent, const ComposerSheetHooks& sheets,
                                    MediaFilePicker pick) -> QWidget* {
      return new ArticleEditor(*f.services, std::move(pick), sheets, parent);
    };
    return h;
  }
  ComposeFixture f;
};

TEST(FieldNames, ArticleFieldsAreNamedAndItsBarIsReachedWithTab) {
  ArticleScreen a;
  auto* editor = a.f.find<ArticleEditor>("article-editor");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(a.f.composer().state().article.has_value());
  const std::string block = a.f.composer().state().article->blocks.at(0).id();
  expectNamed(
      editor,
      {{"article-title", "title"},
       {"article-subtitle", "Subtitle"},
       {"article-excerpt", "Excerpt"},
       {"article-slug", "slug"},
       {"article-canonical", "Canonical"},
       {QStringLiteral("article-block-menu-") + QString::fromStdString(block), "paragraph 1"},
       // A block's text is named for the block, not by its hint.
       {QStringLiteral("article-text-") + QString::fromStdString(block), "Paragraph 1 of 1"}});

  // Tab from the button before each one lands on it, and a click does not pull the focus out
  // of the text the emoji or block is for.
  for (const QString& object :
       {QStringLiteral("article-emoji"), QStringLiteral("article-add-block-bar")}) {
    auto* button = editor->findChild<QWidget*>(object);
    ASSERT_NE(button, nullptr) << object.toStdString();
    ASSERT_TRUE(button->isVisible()) << object.toStdString();
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << object.toStdString();
    QWidget* before = button->previousInFocusChain();
    while (before != button &&
           !(before->focusPolicy() & Qt::TabFocus && before->isVisible() && before->isEnabled()))
      before = before->previousInFocusChain();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus())
        << object.toStdString() << " after Tab from " << before->objectName().toStdString();
  }
}

}  // namespace
}  // namespace tolvara
