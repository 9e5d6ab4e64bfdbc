// The poll sheet driven as a user would: typing answers, choosing the kind and the correct
// circle, adding and removing answers; "Done" follows validity and the answer is what the
// composer would store. Screenshots to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "compose/compose_fixture.h"
#include "compose/emoji_pick.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_workspace.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/compose/poll_sheet.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

PollRules quizAndImageRules() {
  PollRules rules;
  rules.quizzes = true;
  rules.imagePolls = true;
  rules.maxImageCaptionLength = 30;
  return rules;
}

struct Sheet {
  explicit Sheet(std::optional<PostPoll> current = std::nullopt, int photos = 0,
                 PollRules rules = quizAndImageRules()) {
    PollEditorRequest request;
    request.current = std::move(current);
    request.rules = std::move(rules);
    request.networks = QStringLiteral("Telegram");
    request.photos = photos;
    sheet = std::make_unique<PollSheet>(request);
    sheet->resize(560, 760);
    sheet->show();
    QObject::connect(sheet.get(), &PollSheet::answered,
                     [this](const PostPoll& poll) { answer = poll; });
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return sheet->findChild<T*>(name);
  }
  QLineEdit* option(int i) { return find<QLineEdit>(QStringLiteral("poll-option-%1").arg(i)); }
  void type(int i, const QString& text) {
    auto* field = option(i);
    ASSERT_NE(field, nullptr) << i;
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }
  bool shown(const QString& name) {
    auto* widget = find(name);
    return widget && widget->isVisible();
  }
  bool doneEnabled() { return find<QPushButton>("poll-done")->isEnabled(); }

  std::unique_ptr<PollSheet> sheet;
  std::optional<PostPoll> answer;
};

TEST(PollSheet, NewPollNeedsTwoAnswersAndKeepsEmptyOnesInOrder) {
  Sheet s;
  EXPECT_TRUE(s.find<QPushButton>("poll-kind-poll")->isChecked());
  EXPECT_NE(s.option(0), nullptr);
  EXPECT_NE(s.option(1), nullptr);
  EXPECT_EQ(s.option(2), nullptr);
  EXPECT_FALSE(s.shown("poll-remove"));  // only for an existing poll
  EXPECT_FALSE(s.doneEnabled());
  s.type(0, "Yes");
  EXPECT_FALSE(s.doneEnabled());
  s.click("poll-add");
  s.type(2, "  No ");
  EXPECT_TRUE(s.doneEnabled());
  EXPECT_EQ(s.find<QLabel>("poll-count-2")->text(), "5/65");  // the field as typed
  s.click("poll-done");
  ASSERT_TRUE(s.answer);
  EXPECT_EQ(s.answer->options, (std::vector<std::string>{"Yes", "", "No"}));
  EXPECT_EQ(s.answer->kind, PollKind::poll);
  EXPECT_FALSE(s.answer->correctIndex);
  EXPECT_FALSE(s.answer->imageOptions);
}

TEST(PollSheet, WithoutAPollNetworkTextPollsAndQuizzesAreTheRules) {
  EXPECT_EQ(pollRulesWithoutPollNetwork(),
            (PollRules{2, 4, 65, true, 80, 500, false, std::nullopt, std::nullopt}));
}

TEST(PollSheet, AddAndRemoveStopAtFourAndTwo) {
  Sheet s;
  EXPECT_FALSE(s.shown("poll-remove-0"));
  s.click("poll-add");
  EXPECT_TRUE(s.shown("poll-remove-0"));
  s.click("poll-add");
  EXPECT_NE(s.option(3), nullptr);
  EXPECT_FALSE(s.shown("poll-add"));
  s.type(3, "last");
  s.click("poll-remove-1");
  EXPECT_EQ(s.sheet->options(), (QStringList{"", "", "last"}));
  EXPECT_TRUE(s.shown("poll-add"));
}

TEST(PollSheet, QuizNeedsAChosenAnswerThatFollowsRemoval) {
  Sheet s;
  s.click("poll-kind-quiz");
  EXPECT_TRUE(s.shown("poll-explanation"));
  s.type(0, "Paris");
  s.type(1, "Rome");
  s.click("poll-add");
  s.type(2, "Oslo");
  EXPECT_FALSE(s.doneEnabled());  // no circle chosen
  s.click("poll-correct-1");
  EXPECT_TRUE(s.doneEnabled());
  s.click("poll-remove-0");
  EXPECT_EQ(s.sheet->correctIndex(), 0);
  EXPECT_TRUE(s.find<QRadioButton>("poll-correct-0")->isChecked());
  EXPECT_EQ(s.find<QLabel>("poll-count-0")->text(), "4/80");

  auto* explanation = s.find<QPlainTextEdit>("poll-explanation");
  explanation->setPlainText(QString(501, QLatin1Char('x')));
  EXPECT_FALSE(s.doneEnabled());
  explanation->setPlainText("  Rome is the capital. ");
  EXPECT_TRUE(s.doneEnabled());
  s.click("poll-done");
  ASSERT_TRUE(s.answer);
  EXPECT_EQ(s.answer->options, (std::vector<std::string>{"Rome", "Oslo"}));
  EXPECT_EQ(s.answer->kind, PollKind::quiz);
  EXPECT_EQ(s.answer->correctIndex, 0);
  EXPECT_EQ(s.answer->explanation, "Rome is the capital.");
}

TEST(PollSheet, RemovingTheChosenAnswerClearsTheChoice) {
  Sheet s(PostPoll{{"a", "b", "c"}, PollKind::quiz, 1, std::string("why"), false});
  EXPECT_TRUE(s.find<QPushButton>("poll-kind-quiz")->isChecked());
  EXPECT_TRUE(s.doneEnabled());
  s.click("poll-remove-1");
  EXPECT_FALSE(s.sheet->correctIndex());
  EXPECT_FALSE(s.doneEnabled());
}

TEST(PollSheet, LeavingAQuizDropsItsAnswerAndTooLongAnswersBlockDone) {
  Sheet s(PostPoll{
      {"short", QString(70, 'q').toStdString()}, PollKind::quiz, 0, std::string("because"), false});
  EXPECT_TRUE(s.doneEnabled());
  s.click("poll-kind-poll");
  EXPECT_FALSE(s.doneEnabled());  // 70 over the poll's 65
  // The long answer may shrink but not grow.
  auto* field = s.option(1);
  field->setFocus();
  field->end(false);
  QTest::keyClicks(field, "z");
  EXPECT_EQ(field->text().size(), 70);
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text().size(), 69);
  s.type(1, "fits now");
  EXPECT_TRUE(s.doneEnabled());
  s.click("poll-done");
  ASSERT_TRUE(s.answer);
  EXPECT_EQ(s.answer->kind, PollKind::poll);
  EXPECT_FALSE(s.answer->correctIndex);
  EXPECT_FALSE(s.answer->explanation);
  // Back in the sheet the quiz choice was kept.
  s.click("poll-kind-quiz");
  EXPECT_EQ(s.sheet->correctIndex(), 0);
}

TEST(PollSheet, ImagePollFollowsThePhotos) {
  {
    Sheet s(std::nullopt, 1);
    auto* image = s.find<QPushButton>("poll-kind-image");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->isEnabled());
    EXPECT_EQ(image->toolTip(), "Attach 2 to 4 images to the post first");
  }
  {
    PollRules noImages = quizAndImageRules();
    noImages.imagePolls = false;
    Sheet s(std::nullopt, 5, noImages);
    EXPECT_EQ(s.find("poll-kind-image"), nullptr);
  }
  Sheet s(std::nullopt, 5);
  s.click("poll-kind-image");
  EXPECT_EQ(s.sheet->kind(), PollSheetKind::imagePoll);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(s.option(i), nullptr);
    EXPECT_EQ(s.option(i)->placeholderText(), QStringLiteral("Caption for image %1").arg(i + 1));
    EXPECT_FALSE(s.shown(QStringLiteral("poll-remove-%1").arg(i)));
  }
  EXPECT_EQ(s.option(4), nullptr);
  EXPECT_FALSE(s.shown("poll-add"));
  EXPECT_EQ(s.find<QLabel>("poll-count-0")->text(), "0/30");
  s.type(0, "Sunrise");
  s.type(1, "Sunset");
  s.click("poll-done");
  ASSERT_TRUE(s.answer);
  EXPECT_TRUE(s.answer->imageOptions);
  EXPECT_EQ(s.answer->options.size(), 4u);
}

TEST(PollSheet, EditorAnswersTheEmptyPollToRemoveAndNothingWhenDismissed) {
  const PostPoll existing{{"Tea", "Coffee"}, PollKind::poll, std::nullopt, std::nullopt, false};
  Sheet s(existing);
  EXPECT_TRUE(s.shown("poll-remove"));
  EXPECT_EQ(s.option(1)->text(), "Coffee");
  s.click("poll-remove");
  ASSERT_TRUE(s.answer);
  EXPECT_EQ(*s.answer, PostPoll{});

  QWidget parent;
  parent.resize(1180, 800);
  PollEditorRequest request;
  request.current = existing;
  request.rules = quizAndImageRules();
  request.networks = "Telegram";
  // Escape answers nothing.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(showPollEditor(&parent, request));
  // Typing and "Done" answers the edited poll.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("poll-option-1");
    field->setFocus();
    QTest::keyClicks(field, " or juice");
    QTest::mouseClick(dialog->findChild<QPushButton*>("poll-done"), Qt::LeftButton);
  });
  const auto answer = showPollEditor(&parent, request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->options, (std::vector<std::string>{"Tea", "Coffee or juice"}));
}

// The sheet's emoji button opens the character panel, and what is picked goes into the answer
// being written, at its cursor, and counts as typed.
TEST(PollSheet, EmojiButtonPutsThePickIntoTheAnswerBeingWritten) {
  testing_support::ComposeFixture f;
  f.services->composer()->characters()->load();
  ASSERT_TRUE(testing_support::waitUntil(
      [&] { return f.services->composer()->characters()->loaded(); }, 60000));
  EXPECT_EQ(Sheet().find("poll-emoji-button"), nullptr) << "no panel, no button";

  PollEditorRequest request;
  request.rules = quizAndImageRules();
  request.networks = QStringLiteral("Telegram");
  request.openEmojiPanel = emojiPanelHook(*f.services);
  PollSheet sheet(request);
  sheet.resize(560, 760);
  sheet.show();
  QApplication::setActiveWindow(&sheet);
  auto* field = sheet.findChild<QLineEdit*>(QStringLiteral("poll-option-1"));
  ASSERT_NE(field, nullptr);
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("Yes please"));
  field->setCursorPosition(3);
  auto* button = sheet.findChild<QAbstractButton*>(QStringLiteral("poll-emoji-button"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->accessibleName().isEmpty());
  EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << "reached by keyboard";
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_NE(openEmojiPanel(), nullptr);
  EXPECT_EQ(openEmojiPanel()->window(), &sheet) << "the panel opens over the sheet";
  ASSERT_TRUE(testing_support::pickEmoji(QStringLiteral("grinning face"), QStringLiteral("1F600")));
  EXPECT_EQ(field->text(), QStringLiteral("Yes\U0001F600 please"));
  EXPECT_EQ(sheet.options().at(1), QStringLiteral("Yes\U0001F600 please"));
  closeEmojiPanel();
}

TEST(PollSheet, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    PollRules rules = quizAndImageRules();
    rules.note = "Telegram shows quizzes to people who answer once.";
    Sheet s(PostPoll{{"Paris", "Rome", "Oslo"}, PollKind::quiz, 1, std::nullopt, false}, 3, rules);
    const QImage shot = renderZoomed(s.sheet.get(), QSize(std::min(width, 560), 640), zoom);
    testing_support::saveScreenshot(shot, "poll", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    for (const char* words : {"Paris", "Rome", "Oslo", "Telegram shows quizzes"})
      testing_support::expectShowsText(s.sheet.get(), QString::fromUtf8(words));
    testing_support::expectShownWithin(s.sheet.get(), QStringLiteral("poll-done"));
    testing_support::expectNothingPastTheRightEdge(s.sheet.get());
  });
}

}  // namespace
}  // namespace tolvara
