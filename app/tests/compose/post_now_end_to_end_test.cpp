// "Post" from the compose screen through the real application services to the local fake
// Mastodon server, followed on the progress sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "support/fake_mastodon_server.h"
#include "support/wait_until.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

class PostNowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    auto storage =
        std::make_shared<AppStorage>(openAppStorage()->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        WorkspaceMode::real, storage, &guard_,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
        options);
    ASSERT_TRUE(waitUntil([&] { return services != nullptr; }));
    ConnectedAccount account{.id = "m", .platformId = "mastodon", .displayName = "Alice"};
    account.config =
        Json{{"instance", server.base()},  {"domain", "mastodon.test"}, {"software", "mastodon"},
             {"softwareVersion", "4.3.2"}, {"maxCharacters", 500},      {"apiVersion", 2}};
    services->accountRepository()->upsert(account);
    services->secrets()->write("m", {{"access_token", "token-A"}});
    services->accounts()->reload();
    ASSERT_TRUE(waitUntil([&] { return services->accounts()->byId("m").has_value(); }));
    window.resize(1180, 900);
    ComposeScreenHooks hooks;
    hooks.confirm = [](QWidget*, const QString&, const QString&, const QString&) { return true; };
    screen = new ComposeScreen(*services, std::nullopt, std::move(hooks), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    toasts = new ToastHost(&window);
    window.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    delete screen;
    QThreadPool::globalInstance()->waitForDone();
    services.reset();
    qputenv("XDG_DATA_HOME", previous_);
  }

  // Types the post, chooses the account and presses Post; answers the sheet.
  QDialog* post(const QString& text) {
    screen->editor()->textEdit()->insertPlainText(text);
    services->composer()->notifier()->selectAccounts({"m"});
    EXPECT_TRUE(
        waitUntil([&] { return services->composer()->previews()->readiness().ready == 1; }, 5000));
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

  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;
  testing::FakeMastodonServer server;
  std::unique_ptr<AppServices> services;
  QWidget window;
  ComposeScreen* screen = nullptr;
  ToastHost* toasts = nullptr;
};

TEST_F(PostNowEndToEnd, PostsOnceAndTheSheetSaysPostedEverywhere) {
  server.grantToken("token-A");
  QDialog* dialog = post("Hello from the compose screen");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return title(dialog) == "Posted everywhere"; }, 30000))
      << title(dialog).toStdString();
  ASSERT_EQ(server.statuses().size(), 1U);
  EXPECT_EQ(server.statuses()[0].field("status"), "Hello from the compose screen");
  auto* row = dialog->findChild<QWidget*>("publish-row-m");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->findChild<StatusPill*>("publish-row-status")->label(), "Live");
  EXPECT_NE(row->findChild<QPushButton*>("open"), nullptr);
  EXPECT_TRUE(services->composer()->notifier()->state().text.empty());
  QTest::mouseClick(dialog->findChild<QPushButton*>("publish-done"), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !services->publishRun()->state().has_value(); }, 3000));
  EXPECT_EQ(services->publishSheetOpen()->state(), 0);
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
  EXPECT_TRUE(server.statuses().empty());
  server.grantToken("token-A");
  auto* retry = dialog->findChild<QPushButton*>("publish-retry");
  ASSERT_NE(retry, nullptr) << advice.toStdString();
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return title(dialog) == "Posted everywhere"; }, 30000))
      << title(dialog).toStdString();
  EXPECT_EQ(server.statuses().size(), 1U);
}

}  // namespace
}  // namespace tolvara
