// "New post" from the sidebar, the rail, the tray, Ctrl+N and the keyboard on the sidebar's button:
// the composer starts empty, and the toast's "Undo" brings back what was being written.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "main/desktop_actions.h"
#include "platform/app_storage.h"
#include "platform/desktop_integration.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "support/wait_until.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

std::unique_ptr<AppServices> demoServices(std::shared_ptr<AppStorage> storage) {
  std::unique_ptr<AppServices> out;
  QObject context;
  AppServices::Options options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  AppServices::create(
      WorkspaceMode::demo, std::move(storage), &context,
      [&](std::unique_ptr<AppServices> services) { out = std::move(services); },
      [](const QString&) {}, options);
  waitUntil([&] { return out != nullptr; });
  return out;
}

TEST(NewPost, EveryEntryEmptiesTheComposerAndUndoBringsTheWordsBack) {
  enum class Entry { sidebar, rail, tray, ctrlN, returnKey };
  struct Case {
    Entry entry;
    int width;
    const char* what;
  };
  for (const Case c : {Case{Entry::sidebar, 1180, "sidebar"}, Case{Entry::rail, 900, "rail"},
                       Case{Entry::tray, 1180, "tray"}, Case{Entry::ctrlN, 1180, "Ctrl+N"},
                       Case{Entry::returnKey, 1180, "Return on the button"}}) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    auto services =
        demoServices(openAppStorage(std::filesystem::path(folder.filePath("d").toStdString())));
    ASSERT_TRUE(services);
    TolvaraRoot root(std::move(services));
    root.resize(c.width, 800);
    root.show();
    Router* router = root.app()->router();
    router->go(QStringLiteral("/compose"));
    ComposeScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      screen = qobject_cast<ComposeScreen*>(router->currentPage());
      return screen != nullptr;
    }));
    ComposerNotifier& composer = *root.services().composer()->notifier();
    PostTextEdit* field = screen->editor()->textEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Words nobody should lose"));
    ASSERT_TRUE(waitUntil([&] { return composer.state().text == "Words nobody should lose"; }));
    // Elsewhere in the application, "New post" has to bring the composer back as well.
    router->go(QStringLiteral("/queue"));
    QApplication::processEvents();

    DesktopOptions desktopOptions;
    desktopOptions.trayAvailable = [] { return true; };
    desktopOptions.exit = [](int) {};
    desktopOptions.autostartFolder =
        std::filesystem::path(folder.filePath("autostart").toStdString());
    DesktopIntegration desktop(desktopOptions);
    if (c.entry == Entry::tray) {
      desktop.initTray([&](TrayAction action) {
        handleTrayAction(&root.services(), root.app(), action,
                         DesktopActionHooks{.showWindow = [&] { desktop.showWindow(); }});
      });
      QAction* newPost = nullptr;
      for (QAction* action : desktop.trayMenu()->actions())
        if (action->text() == QStringLiteral("New post…")) newPost = action;
      ASSERT_NE(newPost, nullptr);
      newPost->trigger();
    } else {
      QAbstractButton* button = nullptr;
      for (auto* candidate : root.findChildren<QAbstractButton*>(QStringLiteral("shell-new-post")))
        if (candidate->isVisible()) button = candidate;
      ASSERT_NE(button, nullptr);
      if (c.entry == Entry::ctrlN || c.entry == Entry::returnKey) {
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        button->setFocus();
        if (c.entry == Entry::ctrlN)
          QTest::keyClick(button, Qt::Key_N, Qt::ControlModifier);
        else
          QTest::keyClick(button, Qt::Key_Return);
      } else {
        QTest::mouseClick(button, Qt::LeftButton);
      }
    }

    ASSERT_TRUE(waitUntil([&] { return router->location() == QStringLiteral("/compose"); }));
    EXPECT_EQ(composer.state().text, "");
    screen = qobject_cast<ComposeScreen*>(router->currentPage());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->editor()->textEdit()->toPlainText().isEmpty(); }));
    auto* toasts = root.findChild<ToastHost*>();
    ASSERT_NE(toasts, nullptr);
    ASSERT_TRUE(toasts->showing());
    EXPECT_EQ(toasts->message(), QStringLiteral("Cleared what you were writing"));
    ASSERT_EQ(toasts->actionButton()->text(), QStringLiteral("Undo"));
    QTest::mouseClick(toasts->actionButton(), Qt::LeftButton);
    EXPECT_EQ(composer.state().text, "Words nobody should lose");
    EXPECT_TRUE(waitUntil([&] {
      return screen->editor()->textEdit()->toPlainText() ==
             QStringLiteral("Words nobody should lose");
    }));
  }
}

}  // namespace
}  // namespace tolvara
