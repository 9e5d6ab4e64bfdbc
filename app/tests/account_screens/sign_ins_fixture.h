// A workspace (real over a temporary data folder with an in-memory keychain, or the demo) with an
// offscreen window and a toast host, a fixed sign-in clock, and helpers that store accounts,
// their keys and their sign-in statuses as the application would.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "account_screens/application_look.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "state/sign_in_state.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "storage/sign_in_status_store.h"
#include "support/wait_until.h"
#include "ui/sign_ins/navigate.h"
#include "util/timestamp.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

inline const Timestamp kSignInsNow = fromLocalCivil(2026, 3, 5, 10, 0, 0);

class SignInsFixture {
 public:
  explicit SignInsFixture(WorkspaceMode mode = WorkspaceMode::real, int width = 1180,
                          int height = 900) {
    useApplicationLook();
    previous_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    AppServicesOptions options;
    options.keychain = keychain;
    options.clock = [] { return kSignInsNow; };
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        mode, storage, &guard_, [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
        [](const QString&) {}, options);
    waitUntil([&] { return services != nullptr; });
    waitUntil([&] { return services->accounts()->state().loaded; });
    waitUntil([&] { return providers().statuses()->state().loaded; });
    window.resize(width, height);
    layout_ = new QVBoxLayout(&window);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    toasts = new ToastHost(&window);
    window.show();
  }
  ~SignInsFixture() {
    delete content_;
    services.reset();
    qputenv("XDG_DATA_HOME", previous_);
  }

  SignInProviders& providers() { return SignInProviders::of(*services); }
  Navigate go() {
    return [this](const QString& location) { locations.push_back(location); };
  }
  void show(QWidget* content) {
    content_ = content;
    layout_->addWidget(content);
    settle();
  }
  // Rebuilt views leave their old widgets hidden until deleted: the shown one is the one meant.
  template <typename T>
  T* find(const QString& name) {
    settle();
    for (T* widget : window.findChildren<T*>(name))
      if (widget->isVisible()) return widget;
    return window.findChild<T*>(name);
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  ConnectedAccount addAccount(const std::string& id, const std::string& platform,
                              const std::string& name, bool enabled = true,
                              PlatformTier tier = PlatformTier::openApi) {
    ConnectedAccount a;
    a.id = id;
    a.platformId = platform;
    a.tier = tier;
    a.displayName = name;
    a.handle = "@" + id + "@example.social";
    a.createdAt = kSignInsNow - std::chrono::hours(24 * 40);
    a.enabled = enabled;
    services->accountRepository()->upsert(a);
    waitUntil([&] { return services->accounts()->byId(id).has_value(); });
    return a;
  }
  void putStatus(const SignInStatus& status) {
    services->signInStatus()->change(status.accountId,
                                     [&](const std::optional<SignInStatus>&) { return status; });
    waitUntil([&] {
      const auto all = providers().statuses()->byAccount();
      auto it = all.find(status.accountId);
      return it != all.end() && it->second == status;
    });
  }
  // Written below the status tracking, so storing keys does not record a sign-in.
  void putSecrets(const std::string& id, const SecretMap& secrets) {
    services->core()->accountSecretStore->write(id, secrets);
  }

  std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;
  std::unique_ptr<AppServices> services;
  QWidget window;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  ToastHost* toasts = nullptr;
  std::vector<QString> locations;
};

inline SignInStatus signInsStatus(const std::string& id, std::optional<Timestamp> end,
                                  SignInLimit limit = SignInLimit::date) {
  SignInStatus s;
  s.accountId = id;
  s.expiresAt = end;
  s.state = end ? SignInState::endsOn : SignInState::noDate;
  s.limit = limit;
  s.source = SignInDateSource::serverReported;
  return s;
}

}  // namespace tolvara::testing_support
