// The demo workspace with a window holding the compose screen and a toast host, offscreen.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "support/wait_until.h"
#include "ui/compose/compose_screen.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

// A Ghost blog signed in with its own key: the account the tests use where a blog, and so an
// article preview, is wanted.
inline ConnectedAccount ghostBlogAccount() {
  ConnectedAccount blog;
  blog.id = "ghost-1";
  blog.platformId = "ghost";
  blog.tier = PlatformTier::openApi;
  blog.displayName = "Rin's notes";
  return blog;
}

class ComposeFixture {
 public:
  // `configure` changes the workspace's options before it starts (another video engine, say).
  explicit ComposeFixture(ComposeScreenHooks hooks = {}, int width = 1180, int height = 900,
                          const std::function<void(AppServicesOptions&)>& configure = {}) {
    previous_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    if (configure) configure(options);
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        WorkspaceMode::demo, storage, &guard_,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
        options);
    waitUntil([&] { return services != nullptr; });
    waitUntil([&] { return services->accounts()->state().loaded; });
    waitUntil([&] { return !composer().state().selected.empty(); });
    window.resize(width, height);
    hooks.go = [this](const QString& location) { locations.push_back(location); };
    screen = new ComposeScreen(*services, std::nullopt, std::move(hooks), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    toasts = new ToastHost(&window);
    window.show();
    QApplication::processEvents();
  }
  ~ComposeFixture() {
    delete screen;
    qputenv("XDG_DATA_HOME", previous_);
  }
  ComposerNotifier& composer() { return *services->composer()->notifier(); }
  ComposerPreviews& previews() { return *services->composer()->previews(); }
  template <typename T>
  T* find(const QString& name) {
    return window.findChild<T*>(name);
  }
  // The id of the workspace's first account on this network, or empty.
  [[nodiscard]] std::string accountOn(const std::string& platform) const {
    for (const auto& a : services->accounts()->state().items)
      if (a.platformId == platform) return a.id;
    return {};
  }
  // More accounts for the demo workspace; true once the account list holds them.
  [[nodiscard]] bool addAccounts(const std::vector<ConnectedAccount>& accounts) {
    const auto before = services->accounts()->state().items.size();
    for (const auto& a : accounts) services->accountRepository()->upsert(a);
    services->accounts()->reload();
    const bool added = waitUntil(
        [&] { return services->accounts()->state().items.size() == before + accounts.size(); });
    settle();
    return added;
  }
  // In the narrow layout, opens the Preview page: the pane makes its cards once it shows.
  void openPreviews() {
    if (!screen->wide())
      QTest::mouseClick(find<QPushButton>(QStringLiteral("compose-segment-preview")),
                        Qt::LeftButton);
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // Events, then the widgets a rebuild let go of, so lookups by name find the new ones.
  void settleRebuilt() {
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;
  std::unique_ptr<AppServices> services;
  QWidget window;
  ComposeScreen* screen = nullptr;
  ToastHost* toasts = nullptr;
  std::vector<QString> locations;
};

}  // namespace tolvara::testing_support
