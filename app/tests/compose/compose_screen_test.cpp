// The compose screen in the demo workspace, offscreen: typing reaches the composer with its
// counts and colours, the flows of Save draft (and its failures), Post and Schedule, layouts
// by width, and screenshots for a person to look at.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "publish/post_run_claims.h"
#include "state/app_settings.h"
#include "support/screenshots.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/compose/composer_action_bar.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/schedule_sheet.h"
#include "ui/compose/target_picker.h"
#include "ui/compose/thread_part_editors.h"
#include "ui/shell/tolvara_app.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "widgets/buttons.h"
#include "widgets/composer_budget.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

TEST(ComposeScreen, TypingReachesTheComposerWithCountsAndHighlighting) {
  ComposeFixture f;
  auto* text = f.find<PostTextEdit>("editor-text");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(f.find<QWidget>("compose-starters")->isVisible());
  text->setFocus();
  QTest::keyClicks(text, "Hello #tolvara see https://example.org");
  EXPECT_EQ(f.composer().state().text, "Hello #tolvara see https://example.org");
  EXPECT_FALSE(f.find<QWidget>("compose-starters")->isVisible());
  ASSERT_TRUE(waitUntil([&] { return f.screen->editor()->budget()->view().used > 0; }));
  const auto formats = text->document()->firstBlock().layout()->formats();
  EXPECT_EQ(formats.size(), 2);
  // The ring follows the fullest network of the selected accounts.
  const auto& view = f.screen->editor()->budget()->view();
  EXPECT_GT(view.used, 0);
  EXPECT_GT(view.maximum, 0);
  // A replaced post (reset) is copied into the field; typing is never echoed back.
  f.composer().reset();
  f.settle();
  EXPECT_EQ(text->text(), "");
}

// What a network will leave out is said on the readiness line before posting, with the
// sentences in its tooltip; a post it takes whole (the control) shows no such item.
TEST(ComposeScreen, TheReadinessLineSaysWhatANetworkLeavesOut) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 800);
  const ConnectedAccount blog = testing_support::ghostBlogAccount();
  ASSERT_TRUE(f.addAccounts({blog}));
  f.composer().selectAccounts({blog.id});
  f.composer().setText("Which day suits you for the pruning?");
  auto* leftOut = f.find<QPushButton>("readiness-left-out");
  ASSERT_NE(leftOut, nullptr);
  ASSERT_TRUE(waitUntil([&] { return f.previews().current(); }));
  f.settle();
  EXPECT_FALSE(leftOut->isVisible());
  f.composer().setPoll(PostPoll{.options = {"Saturday", "Sunday"}});
  ASSERT_TRUE(waitUntil([&] { return leftOut->isVisible(); }));
  EXPECT_EQ(leftOut->text(), QString("\u25CF 1 leaves part out"));
  EXPECT_EQ(leftOut->toolTip(), QString("Ghost has no polls; it gets the post without the poll"));
}

// The readiness line is read whole at every width of the window: with a photo for every demo
// account, some ready, some handed off and one needing attention, no item ("1 need attention") is
// cut at its end, and each stays inside the bar.
TEST(ComposeScreen, TheReadinessLineIsWholeAtEveryWidth) {
  ComposeFixture f(ComposeScreenHooks{}, 1600, 900);
  std::vector<std::string> all;
  for (const auto& a : f.services->accounts()->state().items) all.push_back(a.id);
  f.composer().selectAccounts(all);
  f.composer().addMedia({testing_support::importPicture(*f.services, "readiness.png")});
  ASSERT_TRUE(waitUntil([&] {
    const auto counts = f.previews().readiness();
    return f.previews().current() && counts.blocked > 0 && counts.ready > 0 && counts.handoff > 0;
  }));
  f.settle();
  auto* bar = f.find<ComposerActionBar>("composer-action-bar");
  auto* attention = f.find<QPushButton>("readiness-attention");
  ASSERT_TRUE(bar && attention);
  int seen = 0;
  for (int width = 1600; width >= 600; width -= 10) {
    f.window.resize(width, 900);
    f.settle();
    if (!attention->isVisible()) continue;
    ++seen;
    for (const char* name : {"readiness-ready", "readiness-handoff", "readiness-attention"}) {
      auto* item = f.find<QWidget>(name);
      if (!item || !item->isVisible()) continue;
      SCOPED_TRACE(QString("%1 at a window %2 wide, the bar %3 wide (%4)")
                       .arg(name)
                       .arg(width)
                       .arg(bar->width())
                       .arg(static_cast<int>(bar->form()))
                       .toStdString());
      EXPECT_GE(item->width(), item->sizeHint().width()) << "cut at its end";
      const QRect placed(item->mapTo(bar, QPoint(0, 0)), item->size());
      EXPECT_TRUE(bar->rect().contains(placed)) << "outside the bar";
    }
    if (HasFailure()) {
      testing_support::saveScreenshot(bar->grab().toImage(), "compose-readiness-cut",
                                      {false, width, 1.0});
      break;
    }
  }
  EXPECT_GT(seen, 10) << "the readiness line shows in the bar at most widths";
  EXPECT_EQ(attention->text(),
            QString("\u25CF %1 need attention").arg(f.previews().readiness().blocked));
  f.window.resize(1180, 900);
  f.settle();
  testing_support::saveScreenshot(bar->grab().toImage(), "compose-readiness", {false, 1180, 1.0});
}

// A keystroke changes counts, not the arrangement of the bars around the field: the action bar
// keeps its row and the budget keeps its style (either would lay the window out again on every
// key), while the counts still follow once the event loop has turned.
TEST(ComposeScreen, TypingUpdatesCountsWithoutRearrangingTheBars) {
  ComposeFixture f;
  auto* text = f.find<PostTextEdit>("editor-text");
  auto* bar = f.find<ComposerActionBar>("composer-action-bar");
  auto* summary = f.find<QLabel>("budget-summary");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(summary, nullptr);
  text->setFocus();
  QTest::keyClicks(text, "Warm up");
  ASSERT_TRUE(waitUntil([&] { return f.screen->editor()->budget()->view().used == 7; }));
  f.settle();

  struct Watch : QObject {
    int layouts = 0;
    int styles = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::LayoutRequest) ++layouts;
      if (event->type() == QEvent::StyleChange) ++styles;
      return false;
    }
  } watch;
  bar->installEventFilter(&watch);
  summary->installEventFilter(&watch);
  auto* budget = f.screen->editor()->budget();
  const int updatesBefore = budget->updates();
  QTest::keyClicks(text, " and more");
  // Counted after the loop turns, not inside the key event.
  ASSERT_TRUE(waitUntil([&] { return budget->view().used == 16; }));
  f.settle();
  EXPECT_GT(budget->updates(), updatesBefore);
  EXPECT_EQ(watch.layouts, 0) << "the action bar took its row apart on a keystroke";
  EXPECT_EQ(watch.styles, 0) << "the budget was styled again on a keystroke";

  // What does change the row still does.
  f.composer().setSchedule(Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(48))));
  f.settle();
  EXPECT_TRUE(f.find<QWidget>("composer-schedule-chip")->isVisible());
  EXPECT_GT(watch.layouts, 0);
}

// The field grows rather than scrolls: the page around it has to follow the caret, line after
// line, once the event loop has settled each keystroke.
TEST(ComposeScreen, TheCaretStaysInViewWhileTypingAtTheEndOfALongPost) {
  ComposeFixture f({}, 720, 560);
  auto* text = f.find<PostTextEdit>("editor-text");
  ASSERT_NE(text, nullptr);
  QString paragraphs;
  for (int i = 0; i < 30; ++i) paragraphs += QStringLiteral("A paragraph of the long post.\n\n");
  f.composer().setText(paragraphs.toStdString());
  f.settle();
  auto* page = qobject_cast<QScrollArea*>(
      f.find<QWidget>("page-body-content")->parentWidget()->parentWidget()->parentWidget());
  ASSERT_NE(page, nullptr);
  // Text set from the composer leaves the page where it was.
  EXPECT_EQ(page->verticalScrollBar()->value(), 0);
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  text->setFocus();
  text->moveCursor(QTextCursor::End);
  const auto caretInView = [&] {
    const QRect caret = text->cursorRect();
    const QRect onPage(text->viewport()->mapTo(page->viewport(), caret.topLeft()), caret.size());
    return page->viewport()->rect().contains(onPage);
  };
  for (int line = 0; line < 12; ++line) {
    QTest::keyClicks(text, "typed at the end");
    QTest::keyClick(text, Qt::Key_Return);
    f.settle();
    EXPECT_TRUE(caretInView()) << "after line " << line;
  }
  EXPECT_GT(page->verticalScrollBar()->value(), 0);
}

TEST(ComposeScreen, SaveDraftFailureKeepsThePostAndSaysWhyWithoutSecrets) {
  ComposeScreenHooks hooks;
  int calls = 0;
  hooks.saveDraft = [&](PostActions::Done done) {
    ++calls;
    if (calls == 1)
      done(std::nullopt, std::make_exception_ptr(std::runtime_error(
                             "write failed for https://files.example/upload?token=s3cr3t")));
    else
      throw std::runtime_error("disk full");
  };
  ComposeFixture f(std::move(hooks));
  f.composer().setText("Words I must not lose");
  f.settle();
  QTest::mouseClick(f.find<QPushButton>("composer-save-draft"), Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(f.toasts->message().startsWith("Could not save the draft: "))
      << f.toasts->message().toStdString();
  EXPECT_FALSE(f.toasts->message().contains("s3cr3t"));
  EXPECT_EQ(f.composer().state().text, "Words I must not lose");
  // A failure thrown at once (not through the callback) is caught the same way.
  QTest::keyClick(f.screen->editor()->textEdit(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(f.toasts->message(), "Could not save the draft: disk full");
  EXPECT_EQ(f.composer().state().text, "Words I must not lose");
}

TEST(ComposeScreen, SaveDraftStoresResetsAndOffersTheQueue) {
  ComposeFixture f;
  QTest::mouseClick(f.find<QPushButton>("composer-save-draft"), Qt::LeftButton);
  EXPECT_EQ(f.toasts->message(), "Nothing to save yet");
  f.composer().setText("A draft for later");
  f.settle();
  QTest::mouseClick(f.find<QPushButton>("composer-save-draft"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.toasts->message() == "Saved to drafts"; }));
  EXPECT_TRUE(f.composer().state().text.empty());
  QTest::mouseClick(f.toasts->actionButton(), Qt::LeftButton);
  ASSERT_FALSE(f.locations.empty());
  EXPECT_EQ(f.locations.back(), "/queue");
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& p : f.services->posts()->state().items)
      if (p.text == "A draft for later" && p.status == PostStatus::draft) return true;
    return false;
  }));
}

TEST(ComposeScreen, PostIsRefusedSilentlyAndConfirmsWhenAsked) {
  ComposeScreenHooks hooks;
  int started = 0;
  QString asked;
  hooks.publishNow = [&](std::function<void(std::exception_ptr)> done) {
    ++started;
    done(nullptr);
  };
  hooks.showPublishProgress = [](QWidget*) {};
  hooks.confirm = [&](QWidget*, const QString& title, const QString&, const QString&) {
    asked = title;
    return true;
  };
  ComposeFixture f(std::move(hooks));
  // Empty composer: nothing happens, nothing is said.
  QTest::keyClick(f.screen->editor()->textEdit(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(started, 0);
  EXPECT_FALSE(f.toasts->showing());
  f.composer().selectAccounts({});
  f.composer().setText("Hello");
  f.settle();
  f.screen->post();
  EXPECT_EQ(started, 0);
  const auto& accounts = f.services->accounts()->state().items;
  f.composer().selectAccounts({accounts.front().id});
  f.settle();
  const auto readiness = f.previews().readiness();
  ASSERT_EQ(readiness.blocked, 0);
  f.services->settingsNotifier()->update([](const AppSettings& s) {
    AppSettings next = s;
    next.confirmBeforePosting = true;
    return next;
  });
  ASSERT_TRUE(waitUntil([&] { return f.services->settings().confirmBeforePosting; }));
  f.screen->post();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(asked, "Post to 1 network?");
  EXPECT_FALSE(f.screen->busy());
}

TEST(ComposeScreen, PostFailureKeepsThePostAndSaysWhyWithoutSecrets) {
  ComposeScreenHooks hooks;
  int calls = 0;
  int sheets = 0;
  hooks.publishNow = [&](std::function<void(std::exception_ptr)> done) {
    ++calls;
    if (calls == 1)
      done(std::make_exception_ptr(
          std::runtime_error("refused by https://social.example/api/v1/statuses?token=s3cr3t")));
    else
      throw std::runtime_error("disk full");
  };
  hooks.showPublishProgress = [&](QWidget*) { ++sheets; };
  ComposeFixture f(std::move(hooks));
  f.composer().setText("Words I must not lose");
  f.settle();
  f.screen->post();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(f.toasts->message().startsWith("Could not publish: "))
      << f.toasts->message().toStdString();
  EXPECT_FALSE(f.toasts->message().contains("s3cr3t"));
  EXPECT_EQ(f.composer().state().text, "Words I must not lose");
  EXPECT_FALSE(f.screen->busy());
  EXPECT_EQ(sheets, 1);  // the run had started; the sheet shows how it ended
  // A failure thrown at once is caught the same way, and no sheet opens for a run never begun.
  f.screen->post();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(f.toasts->message(), "Could not publish: disk full");
  EXPECT_EQ(f.composer().state().text, "Words I must not lose");
  EXPECT_FALSE(f.screen->busy());
  EXPECT_EQ(sheets, 1);
}

// Post now while another run is publishing the post: nothing is sent, no sheet of its own opens,
// the words stay, and the toast leads to that run's progress.
TEST(ComposeScreen, PostNowWhileThePostIsBeingPublishedKeepsTheWordsAndLeadsToThatRun) {
  ComposeScreenHooks hooks;
  int sheets = 0;
  hooks.publishNow = [](std::function<void(std::exception_ptr)> done) {
    done(std::make_exception_ptr(PublishRunInProgress("p-running")));
  };
  hooks.showPublishProgress = [&](QWidget*) { ++sheets; };
  ComposeFixture f(std::move(hooks));
  f.composer().setText("An edit made while it went out");
  f.settle();
  f.screen->post();
  EXPECT_EQ(f.toasts->message(),
            "This post is being published now, so it was not sent again. Your changes stay here.");
  EXPECT_EQ(f.composer().state().text, "An edit made while it went out");
  EXPECT_FALSE(f.screen->busy());
  EXPECT_EQ(sheets, 0);
  ASSERT_NE(f.toasts->actionButton(), nullptr);
  EXPECT_EQ(f.toasts->actionButton()->text(), "Show progress");
  f.settle();
  testing_support::saveScreenshot(f.window.grab().toImage(), "compose-post-being-published",
                                  {.width = f.window.width()});
  QTest::mouseClick(f.toasts->actionButton(), Qt::LeftButton);
  ASSERT_FALSE(f.locations.empty());
  EXPECT_EQ(f.locations.back(), "/activity/post/p-running");
}

// "Schedule for …" in the sheet queues the post at the sheet's time, with no second press.
TEST(ComposeScreen, TheSheetsScheduleQueuesThePostAtOnce) {
  ComposeFixture f;
  ASSERT_TRUE(waitUntil([&] { return f.services->posts()->state().loaded; }));
  const auto before = scheduledPosts(f.services->posts()->state().items).size();
  f.composer().setText("See you tomorrow");
  f.settle();
  QDateTime chosen;
  QString label;
  testing_support::whenModal<QDialog>([&](QDialog* frame) {
    auto* sheet = frame->findChild<ScheduleSheet*>("schedule-sheet");
    ASSERT_NE(sheet, nullptr);
    chosen = sheet->picked();
    label = sheet->confirmButton()->text();
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  });
  QTest::mouseClick(f.find<QAbstractButton>("composer-schedule"), Qt::LeftButton);
  ASSERT_TRUE(chosen.isValid());
  EXPECT_TRUE(label.startsWith("Schedule for ")) << label.toStdString();
  ASSERT_TRUE(waitUntil(
      [&] { return scheduledPosts(f.services->posts()->state().items).size() == before + 1; }));
  std::optional<Post> queued;
  for (const auto& post : scheduledPosts(f.services->posts()->state().items))
    if (post.text == "See you tomorrow") queued = post;
  ASSERT_TRUE(queued.has_value());
  ASSERT_TRUE(queued->scheduledAt.has_value());
  EXPECT_EQ(toDateTime(*queued->scheduledAt).toSecsSinceEpoch(), chosen.toSecsSinceEpoch());
  // The composer starts a new post and says where the old one went.
  EXPECT_TRUE(waitUntil([&] { return f.composer().state().isEmpty(); }));
  EXPECT_FALSE(f.composer().state().scheduledAt.has_value());
  EXPECT_TRUE(f.toasts->message().startsWith("Scheduled for "))
      << f.toasts->message().toStdString();
}

// A post that cannot go yet (nothing written) keeps the chosen time until it can.
TEST(ComposeScreen, ScheduleSetsAndClearsTheComposerTime) {
  ComposeScreenHooks hooks;
  ScheduleChoice answer;
  answer.kind = ScheduleChoice::Kind::moment;
  answer.moment = QDateTime::currentDateTime().addDays(2);
  hooks.askSchedule = [&](QWidget*, const ScheduleSheetSetup&) { return answer; };
  int stored = 0;
  hooks.schedule = [&](PostActions::Done) { ++stored; };
  ComposeFixture f(std::move(hooks));
  f.settle();
  QTest::mouseClick(f.find<QAbstractButton>("composer-schedule"), Qt::LeftButton);
  EXPECT_EQ(stored, 0);
  ASSERT_TRUE(f.composer().state().scheduledAt.has_value());
  f.settle();
  EXPECT_TRUE(f.find<QWidget>("composer-schedule-chip")->isVisible());
  answer = ScheduleChoice{};
  answer.kind = ScheduleChoice::Kind::cleared;
  QTest::mouseClick(f.find<QAbstractButton>("composer-schedule-chip-open"), Qt::LeftButton);
  EXPECT_FALSE(f.composer().state().scheduledAt.has_value());
}

TEST(ComposeScreen, ClearPostOffersUndoUntilTheNextEdit) {
  ComposeFixture f;
  f.composer().setText("Something");
  f.settle();
  QTest::mouseClick(f.find<QAbstractButton>("editor-clear"), Qt::LeftButton);
  EXPECT_TRUE(f.composer().state().text.empty());
  EXPECT_EQ(f.toasts->message(), "Post cleared");
  QTest::mouseClick(f.toasts->actionButton(), Qt::LeftButton);
  EXPECT_EQ(f.composer().state().text, "Something");
  QTest::mouseClick(f.find<QAbstractButton>("editor-clear"), Qt::LeftButton);
  f.composer().setText("x");
  f.settle();
  EXPECT_FALSE(f.toasts->showing());
}

TEST(ComposeScreen, ThreadPartsAddMoveAndRemoveWithUndo) {
  ComposeFixture f;
  f.composer().setText("First");
  f.settle();
  QTest::mouseClick(f.find<QPushButton>("thread-add-part"), Qt::LeftButton);
  QTest::mouseClick(f.find<QPushButton>("thread-add-part"), Qt::LeftButton);
  f.settle();
  auto* parts = f.find<ThreadPartEditors>("thread-part-editors");
  ASSERT_EQ(parts->partCount(), 2);
  QTest::keyClicks(parts->field(1), "Second");
  EXPECT_EQ(f.composer().state().additionalParts.at(0), "Second");
  EXPECT_EQ(f.find<QWidget>("part-move-down-2"), nullptr) << "the last part cannot move down";
  QTest::mouseClick(f.find<QAbstractButton>("part-move-up-1"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.composer().state().text, "Second");
  QTest::mouseClick(f.find<QAbstractButton>("part-remove-1"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.toasts->message(), "Part 2 removed");
  QTest::mouseClick(f.toasts->actionButton(), Qt::LeftButton);
  f.settle();
  ASSERT_EQ(f.composer().state().additionalParts.size(), 2u);
  EXPECT_EQ(f.composer().state().additionalParts.at(0), "First");
}

TEST(ComposeScreen, ControlCharactersNeverEnterTheTextFields) {
  ComposeFixture f;
  QTest::mouseClick(f.find<QPushButton>("thread-add-part"), Qt::LeftButton);
  f.settle();
  auto* parts = f.find<ThreadPartEditors>("thread-part-editors");
  ASSERT_EQ(parts->partCount(), 1);
  auto* text = f.find<PostTextEdit>("editor-text");
  auto* title = f.find<QLineEdit>("editor-title");
  auto* warning = f.find<QLineEdit>("editor-content-warning");
  ASSERT_TRUE(text && title && warning);
  const auto& state = [&]() -> const ComposerState& { return f.composer().state(); };
  struct Field {
    const char* name;
    QWidget* widget;
    std::function<void()> paste;
    std::function<QString()> shown;
    std::function<std::string()> kept;
  } fields[] = {
      {"post text", text, [&] { text->paste(); }, [&] { return text->text(); },
       [&] { return state().text; }},
      {"thread part", parts->field(1), [&] { parts->field(1)->paste(); },
       [&] { return parts->field(1)->text(); }, [&] { return state().additionalParts.at(0); }},
      {"title", title, [&] { title->paste(); }, [&] { return title->text(); },
       [&] { return state().title.value_or(""); }},
      {"content warning", warning, [&] { warning->paste(); }, [&] { return warning->text(); },
       [&] { return state().contentWarning.value_or(""); }},
  };
  for (const auto& field : fields) {
    field.widget->setFocus();
    QTest::keyClicks(field.widget, "a");
    QKeyEvent control(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(1)));
    QApplication::sendEvent(field.widget, &control);
    QTest::keyClicks(field.widget, "b");
    QGuiApplication::clipboard()->setText(QStringLiteral("c") + QChar(0x1b) + QStringLiteral("d") +
                                          QChar(0) + QStringLiteral("e"));
    field.paste();
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("f") + QChar(2) + QStringLiteral("g"));
    QApplication::sendEvent(field.widget, &composed);
    f.settle();
    EXPECT_EQ(field.shown(), "abcdefg") << field.name;
    EXPECT_EQ(field.kept(), "abcdefg") << field.name;
  }
}

TEST(ComposeScreen, LayoutFollowsTheWindowWidth) {
  ComposeFixture f({}, 1180, 900);
  EXPECT_TRUE(f.screen->wide());
  EXPECT_TRUE(f.find<QWidget>("compose-preview-panel")->isVisible());
  EXPECT_EQ(f.find<QWidget>("compose-preview-panel")->width(), 401);
  EXPECT_FALSE(f.screen->targetPicker()->grid());
  f.window.resize(1179, 900);
  f.settle();
  EXPECT_FALSE(f.screen->wide());
  EXPECT_TRUE(f.find<QWidget>("compose-segments")->isVisible());
  EXPECT_FALSE(f.find<QWidget>("compose-preview-panel")->isVisible());
  f.window.resize(700, 900);
  f.settle();
  EXPECT_TRUE(f.screen->targetPicker()->grid());
  EXPECT_NE(f.find<QWidget>("target-picker-grid"), nullptr);
  EXPECT_EQ(f.screen->actionBar()->form(), ComposerActionBar::Form::compact);
}

TEST(ComposeScreen, TargetChipsToggleAndQuickChoices) {
  ComposeFixture f;
  const auto& accounts = f.services->accounts()->state().items;
  ASSERT_GE(accounts.size(), 2u);
  QTest::mouseClick(f.find<QPushButton>("target-picker-none"), Qt::LeftButton);
  EXPECT_TRUE(f.composer().state().selected.empty());
  f.settle();
  auto* chip = f.find<QWidget>(QString("target-chip-") + QString::fromStdString(accounts[0].id));
  ASSERT_NE(chip, nullptr);
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(f.composer().state().selected, std::vector<std::string>{accounts[0].id});
  QTest::mouseClick(f.find<QPushButton>("target-picker-all"), Qt::LeftButton);
  EXPECT_GE(f.composer().state().selected.size(), 2u);
}

// Space on an account chip or on "All" changes the selection and leaves the focus where it was,
// though the picker is built again: the next Space must not reach the Post/Article switch.
TEST(ComposeScreen, SpaceOnAChipOrOnAllKeepsTheFocusThere) {
  ComposeFixture f;
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  const auto& accounts = f.services->accounts()->state().items;
  ASSERT_GE(accounts.size(), 2u);
  const QString chip = QString("target-chip-") + QString::fromStdString(accounts[0].id);
  for (const QString& name : {chip, QStringLiteral("target-picker-all")}) {
    SCOPED_TRACE(name.toStdString());
    QTest::mouseClick(f.find<QPushButton>("target-picker-none"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.composer().state().selected.empty(); }));
    QPointer<QWidget> control = f.find<QWidget>(name);
    ASSERT_FALSE(control.isNull());
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_FALSE(f.composer().state().selected.empty());
    // The picker follows the selection once the previews have: its pieces are new then.
    ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>(name) != control.data(); }));
    f.settle();
    QWidget* rebuilt = f.find<QWidget>(name);
    EXPECT_EQ(QApplication::focusWidget(), rebuilt)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    f.settle();
    EXPECT_FALSE(f.composer().state().article) << "the next Space turned the post into an article";
  }
}

TEST(ComposeScreen, ScheduledPostsAskAboutSignInRisksFirst) {
  for (const bool scheduledPost : {true, false}) {
    int asked = 0;
    int scheduled = 0;
    int published = 0;
    bool answer = false;
    ComposeScreenHooks hooks;
    hooks.confirmSignInRisks = [&](QWidget*, const std::vector<SignInRisk>&) {
      ++asked;
      return answer;
    };
    hooks.schedule = [&](PostActions::Done) { ++scheduled; };
    hooks.publishNow = [&](std::function<void(std::exception_ptr)>) { ++published; };
    hooks.showPublishProgress = [](QWidget*) {};
    ComposeFixture f(std::move(hooks));
    f.composer().setText("Later");
    if (scheduledPost)
      f.composer().setSchedule(Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(30))));
    f.settle();
    if (!scheduledPost) {
      // Posting now asks nothing about sign-ins.
      f.screen->post();
      EXPECT_EQ(asked, 0);
      EXPECT_EQ(published, 1);
      continue;
    }
    // "Go back" stops before anything is stored; "Schedule anyway" goes on.
    f.screen->post();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(scheduled, 0);
    EXPECT_FALSE(f.screen->busy());
    answer = true;
    f.screen->post();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(scheduled, 1);
  }
}

TEST(ComposeScreen, APublishedPostOpenedByTheRouteIsACopyAndSavingLeavesItAlone) {
  ComposeFixture f;
  ASSERT_TRUE(waitUntil([&] { return f.services->posts()->state().loaded; }));
  std::optional<Post> published;
  for (const auto& post : f.services->posts()->items())
    if (post.status == PostStatus::published && !post.text.empty()) published = post;
  ASSERT_TRUE(published.has_value()) << "the demo workspace has a published post";
  f.composer().setText("Something unsaved");
  f.settle();
  ComposeScreenHooks hooks;
  hooks.go = [&](const QString& to) { f.locations.push_back(to); };
  ComposeScreen opened(*f.services, QString::fromStdString(published->id), std::move(hooks),
                       &f.window);
  ASSERT_TRUE(waitUntil([&] { return !f.locations.empty(); }));
  EXPECT_EQ(f.locations.back(), "/compose");
  EXPECT_EQ(f.composer().state().text, published->text);
  EXPECT_NE(f.composer().state().editingPostId, std::optional<std::string>(published->id));
  EXPECT_EQ(f.toasts->message(), "Replaced what you were writing");
  opened.saveDraft();
  ASSERT_TRUE(waitUntil([&] { return f.toasts->message() == "Saved to drafts"; }));
  const auto after = f.services->posts()->byId(published->id);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->status, PostStatus::published);
  EXPECT_EQ(after->text, published->text);
  EXPECT_EQ(after->targets.size(), published->targets.size());
}

TEST(ComposeScreen, CopiesANetworkStillHoldsOpenTheirDialogFromSaveAndPost) {
  for (const bool fromPost : {false, true}) {
    ComposeScreenHooks hooks;
    const auto held = [] {
      return std::make_exception_ptr(HeldCopiesException({"Mastodon"}, "still in its queue"));
    };
    hooks.saveDraft = [&](PostActions::Done done) { done(std::nullopt, held()); };
    hooks.publishNow = [&](std::function<void(std::exception_ptr)> done) { done(held()); };
    hooks.showPublishProgress = [](QWidget*) {};
    ComposeFixture f(std::move(hooks));
    f.composer().setText("Kept");
    f.settle();
    if (fromPost)
      f.screen->post();
    else
      f.screen->saveDraft();
    f.settle();
    auto* dialog = f.window.findChild<QDialog*>("held-copies-dialog");
    ASSERT_NE(dialog, nullptr) << fromPost;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(f.composer().state().text, "Kept");
    EXPECT_FALSE(f.screen->busy());
    dialog->close();
  }
}

TEST(ComposeScreen, TheSignInWarningSitsAboveTheActionBarAndOpensSignIns) {
  ComposeFixture f;
  auto* warning = f.screen->signInWarning();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->objectName(), "composer-sign-in-warning");
  EXPECT_FALSE(warning->isVisible());  // the demo's accounts are all signed in
  warning->setRisks({SignInRisk{"Mastodon", SignInRiskKind::endsFirst,
                                "Mastodon's sign-in ends before this post goes out."}});
  f.settle();
  ASSERT_TRUE(warning->isVisible());
  EXPECT_EQ(warning->width(), f.screen->actionBar()->width());
  EXPECT_EQ(warning->mapTo(f.screen, QPoint(0, warning->height())).y(),
            f.screen->actionBar()->mapTo(f.screen, QPoint(0, 0)).y());
  QTest::mouseClick(warning, Qt::LeftButton);
  ASSERT_FALSE(f.locations.empty());
  EXPECT_EQ(f.locations.back(), "/accounts/sign-ins");
}

// Screenshots of the compose screen with text, a picture and targets.
TEST(ComposeScreen, Screenshots) {
  QImage picture(800, 600, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 800, 600);
  sky.setColorAt(0, QColor("#7D00FF"));
  sky.setColorAt(1, QColor("#FFB02E"));
  painter.fillRect(picture.rect(), sky);
  painter.end();
  QTemporaryDir files;
  const QString photo = files.filePath("sunset.png");
  picture.save(photo);
  testing_support::forEachScreenshotSetting([&](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    ComposeScreenHooks hooks;
    hooks.pickMedia = [&](QWidget*) { return std::optional<QStringList>(QStringList{photo}); };
    ComposeFixture f(std::move(hooks), width, 900);
    f.screen->editor()->textEdit()->insertPlainText(
        "Spring release is out! 🎉 Threads, scheduling and per-network versions in one place. "
        "Read more at https://tolvara.app/blog/spring #release #opensource, thanks "
        "@ada@social.example\n\nThe sunset photo goes with this paragraph.");
    f.composer().setTags({"release"});
    f.composer().setPoll(PostPoll{{"Threads", "Scheduling", "Versions"}});
    QTest::mouseClick(f.find<QAbstractButton>("editor-add-media"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return f.composer().state().media.size() == 1; }));
    // Waits for the signal of the rebuilt previews (reading them here would swallow it).
    waitUntil([&] { return f.screen->editor()->budget()->view().used > 100; });
    QTest::qWait(300);  // the length ring's arc animates in
    const QImage shot = renderZoomed(&f.window, QSize(width, 900), zoom);
    EXPECT_EQ(f.window.width(), qRound(width / zoom));
    testing_support::saveScreenshot(shot, "compose", setting);
  });
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {
// How a network will take the post (a thread, for one) is a note, not a warning.
TEST(ComposeScreen, PreviewNotesReadAsPlainTextAndWarningsStandOut) {
  testing_support::ComposeFixture f;
  QString words;
  for (int i = 0; i < 120; ++i) words += QStringLiteral("Long words for a thread here. ");
  f.composer().setText(words.toStdString());
  QLabel* note = nullptr;
  ASSERT_TRUE(testing_support::waitUntil([&] {
    for (auto* label : f.window.findChildren<QLabel*>(QStringLiteral("preview-issue")))
      if (label->text().contains(QStringLiteral("Published as a "))) note = label;
    return note != nullptr;
  }));
  const TlColors& tl = currentTheme().tl;
  EXPECT_TRUE(note->styleSheet().contains(hexColor(tl.textMuted)))
      << note->styleSheet().toStdString();
  EXPECT_FALSE(note->styleSheet().contains(hexColor(tl.warning)))
      << note->styleSheet().toStdString();
}
}  // namespace
}  // namespace tolvara
