// The real workspace with one Mastodon account on the local fake server, a window with a toast
// host, and the composer's actions to schedule and publish posts as a person would.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "support/fake_mastodon_server.h"
#include "support/wait_until.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

class MastodonWorkspaceFixture {
 public:
  MastodonWorkspaceFixture() {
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
    waitUntil([&] { return services != nullptr; });
    ConnectedAccount account{.id = "m", .platformId = "mastodon", .displayName = "Alice"};
    account.config =
        Json{{"instance", server.base()},  {"domain", "mastodon.test"}, {"software", "mastodon"},
             {"softwareVersion", "4.3.2"}, {"maxCharacters", 500},      {"apiVersion", 2}};
    services->accountRepository()->upsert(account);
    services->secrets()->write("m", {{"access_token", "token-A"}});
    server.grantToken("token-A");
    services->accounts()->reload();
    waitUntil([&] { return services->accounts()->byId("m").has_value(); });
    window.resize(1180, 900);
    layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    toasts = new ToastHost(&window);
  }
  ~MastodonWorkspaceFixture() {
    delete page;
    QThreadPool::globalInstance()->waitForDone();
    services.reset();
    qputenv("XDG_DATA_HOME", previous_);
  }

  void show(QWidget* shown) {
    page = shown;
    layout->addWidget(page);
    window.show();
    settle();
  }
  ComposerNotifier& composer() { return *services->composer()->notifier(); }
  PostActions& actions() { return *services->composer()->actions(); }
  // Writes the post for the account, as the compose page would.
  void write(const std::string& text) {
    composer().setText(text);
    composer().selectAccounts({"m"});
    waitUntil([&] { return services->composer()->previews()->readiness().ready == 1; }, 5000);
  }
  // Answers the stored post, or nothing when the action failed.
  std::optional<Post> await(const std::function<void(PostActions::Done)>& action) {
    std::optional<Post> stored;
    bool done = false;
    action([&](std::optional<Post> post, std::exception_ptr error) {
      if (!error) stored = std::move(post);
      done = true;
    });
    waitUntil([&] { return done; }, 30000);
    return stored;
  }
  QString toast() const { return toasts->showing() ? toasts->message() : QString(); }
  // Waits for what the page shows, dropping rebuilt widgets on the way.
  bool waitShown(const std::function<bool()>& condition, int timeoutMs = 10000) {
    return waitUntil(
        [&] {
          QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return condition();
        },
        timeoutMs);
  }
  template <typename T>
  T* find(const QString& name) {
    return window.findChild<T*>(name);
  }
  // Also deletes the widgets of rebuilt lists, so finding by name sees only what is shown.
  void settle() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;
  testing::FakeMastodonServer server;
  std::unique_ptr<AppServices> services;
  QWidget window;
  QVBoxLayout* layout = nullptr;
  QWidget* page = nullptr;
  ToastHost* toasts = nullptr;
};

}  // namespace tolvara::testing_support
