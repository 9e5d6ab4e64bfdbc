// A real workspace (in-memory keychain) with the built-in networks and a probe network whose
// sign-in, plans and plan reads a test scripts; an offscreen window with a toast host for the
// accounts pages.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account_screens/application_look.h"
#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "adapters/builtin/builtin_adapters.h"
#include "adapters/platform_adapter.h"
#include "auth/auth_broker.h"
#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/secret_store.h"
#include "support/wait_until.h"
#include "ui/accounts/accounts_page_parts.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

// A network the tests script: one form per tier, plans with a network read, and connect and
// plan-read behaviour set per test.
class ProbeAdapter : public PlatformAdapter {
 public:
  PlatformDescriptor info;
  std::vector<ConnectSpec> specs;
  std::function<ConnectResult(PlatformTier, const FormValues&)> onConnect;
  std::function<std::optional<std::string>()> onReadPlan;
  std::optional<SubscriptionPlans> plans;
  std::vector<FormValues> connects;

  ProbeAdapter() {
    info.id = "probe";
    info.displayName = "Probe";
    info.homepage = "https://probe.example/";
    info.tiers = {PlatformTier::openApi, PlatformTier::byokApi};
    info.defaultTier = PlatformTier::openApi;
    info.requirements = "Any probe account.";
    ConnectSpec browser{.tier = PlatformTier::openApi,
                        .usesBrowser = true,
                        .intro = "Sign in with your **probe** account."};
    browser.fields = {
        ConnectField{.key = "server", .label = "Server (optional)", .kind = FieldKind::url},
        ConnectField{.key = "access_token",
                     .label = "Access token",
                     .kind = FieldKind::password,
                     .secret = true},
    };
    browser.loopbackRedirect = true;
    ConnectSpec keys{.tier = PlatformTier::byokApi};
    keys.fields = {
        ConnectField{.key = "site", .label = "Site", .kind = FieldKind::url, .required = true},
        ConnectField{.key = "api_key",
                     .label = "API key",
                     .kind = FieldKind::text,
                     .required = true,
                     .secret = true},
        ConnectField{.key = "visibility",
                     .label = "Visibility",
                     .kind = FieldKind::select,
                     .options = std::vector<std::string>{"public", "unlisted"}},
        ConnectField{.key = "sensitive",
                     .label = "Sensitive",
                     .kind = FieldKind::boolean,
                     .defaultValue = "true"},
    };
    specs = {browser, keys};
    plans = SubscriptionPlans{
        .tiers = {{.id = "free", .label = "Free"}, {.id = "plus", .label = "Plus"}},
        .fieldLabel = "Plan",
        .readFrom = "Probe",
        .defaultTierId = "free"};
  }

  const PlatformDescriptor& descriptor() const override { return info; }
  std::vector<ConnectSpec> connectSpecs() const override { return specs; }
  ConnectResult connect(PlatformTier tier, const FormValues& values, AdapterContext&) override {
    connects.push_back(values);
    return onConnect(tier, values);
  }
  std::optional<SubscriptionPlans> subscriptionPlansFor(PlatformTier tier) const override {
    if (tier != PlatformTier::openApi) return std::nullopt;
    return plans;
  }
  std::optional<std::string> readSubscriptionTier(const ConnectedAccount&, const AccountSecrets&,
                                                  AdapterContext&) override {
    return onReadPlan ? onReadPlan() : std::nullopt;
  }

 protected:
  PublishResult publishPost(const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext&) override {
    return {};
  }
};

class AccountScreensFixture {
 public:
  struct Options {
    std::shared_ptr<AdapterRegistry> registry{};
    std::shared_ptr<AuthBroker> authBroker{};
    int width = 1180;
    int height = 900;
  };

  AccountScreensFixture() : AccountScreensFixture(Options{}) {}
  explicit AccountScreensFixture(Options options) {
    useApplicationLook();
    previous_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    probe = std::make_shared<ProbeAdapter>();
    auto registry = options.registry;
    if (!registry) {
      registry = builtinRegistry();
      registry->add(probe);
    }
    AppServicesOptions services_options;
    services_options.keychain = std::make_shared<InMemoryKeychainBackend>();
    services_options.registry = registry;
    services_options.authBroker = options.authBroker;
    auto storage =
        std::make_shared<AppStorage>(openAppStorage()->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        WorkspaceMode::real, storage, &guard_,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
        services_options);
    waitUntil([&] { return services != nullptr; });
    waitUntil([&] { return services->accounts()->state().loaded; });
    window.resize(options.width, options.height);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    toasts = new ToastHost(&window);
    hooks.go = [this](const QString& location) { locations.push_back(location); };
    hooks.stepBackTo = [this](const QString& location) { backs.push_back(location); };
    hooks.replaceNext = [this] { ++replaced; };
    hooks.confirm = [this](QWidget*, const QString& title, const QString& message, const QString&) {
      questions.push_back(title + "|" + message);
      return answer;
    };
    hooks.copyText = [this](const QString& text) { copied.push_back(text); };
  }
  ~AccountScreensFixture() {
    delete page;
    QThreadPool::globalInstance()->waitForDone();
    services.reset();
    qputenv("XDG_DATA_HOME", previous_);
  }

  // Puts the page in the window and shows it.
  template <typename Page>
  Page* show(Page* built) {
    page = built;
    window.layout()->addWidget(built);
    window.show();
    settle();
    return built;
  }

  void addAccounts(const std::vector<ConnectedAccount>& accounts) {
    for (const auto& a : accounts) services->accountRepository()->upsert(a);
    services->accounts()->reload();
    waitUntil([&] {
      return std::all_of(accounts.begin(), accounts.end(), [&](const ConnectedAccount& a) {
        return services->accounts()->byId(a.id).has_value();
      });
    });
    settle();
  }

  // The shown widget of that name, else any: pages rebuilt from state hide the old ones at once
  // and delete them later.
  template <typename T>
  T* find(const QString& name) {
    const auto all = window.findChildren<T*>(name);
    for (T* w : all) {
      if constexpr (std::is_base_of_v<QWidget, T>) {
        if (w->isVisibleTo(&window)) return w;
      }
    }
    return all.isEmpty() ? nullptr : all.front();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  QString toast() const { return toasts->message(); }

  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;
  std::shared_ptr<ProbeAdapter> probe;
  std::unique_ptr<AppServices> services;
  QWidget window;
  QWidget* page = nullptr;
  ToastHost* toasts = nullptr;
  AccountScreensHooks hooks;
  std::vector<QString> locations;
  std::vector<QString> backs;
  std::vector<QString> questions;
  std::vector<QString> copied;
  bool answer = true;
  int replaced = 0;
};

inline ConnectedAccount testAccount(const std::string& id, const std::string& platform,
                                    PlatformTier tier, const std::string& name,
                                    std::optional<std::string> handle = std::nullopt) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platform;
  a.tier = tier;
  a.displayName = name;
  a.handle = std::move(handle);
  return a;
}

}  // namespace tolvara::testing_support
