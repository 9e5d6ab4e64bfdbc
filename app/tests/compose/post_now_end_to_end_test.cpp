// "Post" from the compose screen through the real application services to the local fake
// Mastodon server, followed on the progress sheet.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "support/mastodon_workspace.h"
#include "support/wait_until.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "widgets/status_pill.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

class PostNowEndToEnd : public ::testing::Test {
 protected:
  // The account's token is refused until a test grants it.
  PostNowEndToEnd() : workspace(false) {}
  void SetUp() override {
    ComposeScreenHooks hooks;
    hooks.confirm = [](QWidget*, const QString&, const QString&, const QString&) { return true; };
    hooks.pickMedia = [this](QWidget*) { return picked; };
    screen = new ComposeScreen(*workspace.services, std::nullopt, std::move(hooks));
    workspace.show(screen);
  }

  // Types the post, chooses the account and presses Post; answers the sheet.
  QDialog* post(const QString& text) {
    screen->editor()->textEdit()->insertPlainText(text);
    workspace.services->composer()->notifier()->selectAccounts({"m"});
    EXPECT_TRUE(waitUntil(
        [&] { return workspace.services->composer()->previews()->readiness().ready == 1; }));
    QTest::keyClick(screen->editor()->textEdit(), Qt::Key_Return, Qt::ControlModifier);
    QDialog* dialog = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      dialog = screen->findChild<QDialog*>("publish-progress-dialog");
      return dialog != nullptr;
    }));
    return dialog;
  }
  QString title(QDialog* dialog) {
    auto* label = dialog->findChild<QLabel*>("publish-title");
    return label ? label->text() : QString();
  }

  testing_support::MastodonWorkspace workspace;
  ComposeScreen* screen = nullptr;
  std::optional<QStringList> picked;  // what the media picker answers
};

TEST_F(PostNowEndToEnd, PostsOnceAndTheSheetSaysPostedEverywhere) {
  workspace.server.grantToken(testing_support::kFakeMastodonToken);
  QDialog* dialog = post("Hello from the compose screen");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return title(dialog) == "Posted everywhere"; }, 30000))
      << title(dialog).toStdString();
  ASSERT_EQ(workspace.server.statuses().size(), 1U);
  EXPECT_EQ(workspace.server.statuses()[0].field("status"), "Hello from the compose screen");
  auto* row = dialog->findChild<QWidget*>("publish-row-m");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<StatusPill*>("publish-row-status")->label(), "Live");
  EXPECT_NE(row->findChild<QPushButton*>("open"), nullptr);
  EXPECT_TRUE(workspace.services->composer()->notifier()->state().text.empty());
  QTest::mouseClick(dialog->findChild<QPushButton*>("publish-done"), Qt::LeftButton);
  EXPECT_TRUE(
      waitUntil([&] { return !workspace.services->publishRun()->state().has_value(); }));
  EXPECT_EQ(workspace.services->publishSheetOpen()->state(), 0);
}

TEST_F(PostNowEndToEnd, RefusedSignInFailsWithAdviceAndRetryPostsOnceAccepted) {
  QDialog* dialog = post("Second try works");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return title(dialog) == "Posted to 0 of 1"; }, 30000))
      << title(dialog).toStdString();
  auto* row = dialog->findChild<QWidget*>("publish-row-m");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<StatusPill*>("publish-row-status")->label(), "Failed");
  const QString advice = row->findChild<QLabel*>("publish-row-line")->text();
  EXPECT_FALSE(advice.isEmpty());
  EXPECT_FALSE(advice.contains("token-A"));
  EXPECT_TRUE(workspace.server.statuses().empty());
  workspace.server.grantToken(testing_support::kFakeMastodonToken);
  auto* retry = dialog->findChild<QPushButton*>("publish-retry");
  ASSERT_NE(retry, nullptr) << advice.toStdString();
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return title(dialog) == "Posted everywhere"; }, 30000))
      << title(dialog).toStdString();
  EXPECT_EQ(workspace.server.statuses().size(), 1U);
}

TEST_F(PostNowEndToEnd, AServerThatIsDownSendsThePostToTheQueueAndTheSheetSaysSo) {
  workspace.server.grantToken(testing_support::kFakeMastodonToken);
  workspace.server.configure([](testing::FakeMastodonConfig& c) {
    for (int i = 0; i < 3; ++i)
      c.statusAnswers.push_back(testing::FakeAnswer{503, Json{{"error", "Down for maintenance"}}});
  });
  QDialog* dialog = post("Goes out once the server is back");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return title(dialog) == "Will retry"; }, 30000))
      << title(dialog).toStdString();
  EXPECT_TRUE(dialog->findChild<QLabel*>("publish-sentence")->text().contains("in the Queue"));
  auto* row = dialog->findChild<QWidget*>("publish-row-m");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<StatusPill*>("publish-row-status")->label(), "Will retry");
  EXPECT_EQ(dialog->findChild<QPushButton*>("publish-retry"), nullptr);
  EXPECT_NE(dialog->findChild<QPushButton*>("publish-done"), nullptr);
  EXPECT_TRUE(workspace.server.statuses().empty());
  const auto& run = workspace.services->publishRun()->state();
  ASSERT_TRUE(run && run->result);
  const auto stored = workspace.services->posts()->byId(run->result->id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->status, PostStatus::scheduled);  // what the Queue lists
}

TEST_F(PostNowEndToEnd, ALinkAnEmojiAndAPictureChosenAsAPersonWouldGoOutOnce) {
  workspace.server.grantToken(testing_support::kFakeMastodonToken);
  QTemporaryDir files;
  QImage picture(96, 64, QImage::Format_RGB32);
  picture.fill(QColor("#1677FF"));
  const QString photo = files.filePath("harbour.png");
  ASSERT_TRUE(picture.save(photo));
  picked = QStringList{photo};

  const QString text = QString::fromUtf8("Harbour lights 🌅 tonight https://example.com/harbour");
  screen->editor()->textEdit()->insertPlainText(text);
  QTest::mouseClick(workspace.find<QAbstractButton>("editor-add-media"), Qt::LeftButton);
  auto& composer = *workspace.services->composer()->notifier();
  ASSERT_TRUE(waitUntil([&] { return composer.state().media.size() == 1; }));
  // The one account starts chosen; the picker takes it out and puts it back, as a chip or as a
  // cell of the grid.
  const auto pick = [&] {
    workspace.settle();
    QWidget* account = workspace.find<QWidget>("target-chip-m");
    if (!account) account = workspace.find<QWidget>("account-cell-box-m");
    if (account) QTest::mouseClick(account, Qt::LeftButton);
    return account != nullptr;
  };
  ASSERT_EQ(composer.state().selected, std::vector<std::string>{"m"});
  ASSERT_TRUE(pick());
  ASSERT_TRUE(waitUntil([&] { return composer.state().selected.empty(); }));
  ASSERT_TRUE(pick());
  ASSERT_TRUE(
      waitUntil([&] { return composer.state().selected == std::vector<std::string>{"m"}; }));
  ASSERT_TRUE(waitUntil(
      [&] { return workspace.services->composer()->previews()->readiness().ready == 1; }));
  QTest::keyClick(screen->editor()->textEdit(), Qt::Key_Return, Qt::ControlModifier);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = screen->findChild<QDialog*>("publish-progress-dialog");
    return dialog != nullptr;
  }));
  ASSERT_TRUE(waitUntil([&] { return title(dialog) == "Posted everywhere"; }, 30000))
      << title(dialog).toStdString();

  const auto statuses = workspace.server.statuses();
  ASSERT_EQ(statuses.size(), 1U);
  EXPECT_EQ(QString::fromStdString(statuses[0].field("status")), text);
  const auto media = workspace.server.media();
  ASSERT_EQ(media.size(), 1U);
  EXPECT_TRUE(media[0].attached);
  EXPECT_EQ(statuses[0].field("media_ids[]"), media[0].id);
}

}  // namespace
}  // namespace tolvara
